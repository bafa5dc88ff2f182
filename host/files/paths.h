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
// The "file://" URL of a path, made absolute; every byte but letters, digits, "-", ".", "_",
// "~" and "/" is percent-encoded (so '"', '<', '>', space, '#', '%' and '$' are).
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
