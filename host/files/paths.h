// Path names and the one file system of this host (the machine's own).
#ifndef HOST_FILES_PATHS_H
#define HOST_FILES_PATHS_H

#include "hostapi/types.h"

#include <string>

struct _t_LSPathName {
  std::string path;
};

namespace host {
namespace files {

LSFileSys defaultFileSys();
// Refuses a file system this host does not have (null stands for the default one).
void checkFileSys(LSFileSys fs);
LSPathName makePath(const std::string& path);
// The "file://" address of a path (LudoSupport 70): every byte but letters, digits, "-", ".",
// "_", "~" and "/" percent-encoded (so '"', '<', '>', space, '#', '%' and '$' are).
std::string fileAddress(const std::string& path);
// The path of a "file://" address (percent escapes decoded), or "" for another address.
std::string pathOfFileAddress(const std::string& address);
// The "file://" address of the path made absolute.
std::string fileURL(const std::string& path);
void releasePath(LSPathName p);
// The path behind a handle; throws HostError for a handle that names no live path.
const std::string& pathOf(LSPathName p);
std::size_t livePaths();

// The host's private temporary folder, made with mkdtemp on first use.
const std::string& tempFolder();

} // namespace files

// Removes the temporary folder (the host stops).
void stopFiles();

} // namespace host

#endif
