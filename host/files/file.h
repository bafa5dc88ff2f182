// Open host files (LSFile). The host hands out files for the documents it keeps (PDModel 79):
// those read the bytes the document was opened from and stay open as long as the document.
// LudoSupport 26 opens files of the library's own, which it closes with LudoSupport 29. Only
// regular files are opened; a file created for writing replaces its path only once it is
// closed whole (docs/files.md).
#ifndef HOST_FILES_FILE_H
#define HOST_FILES_FILE_H

#include "hostapi/types.h"

#include <cstdint>
#include <string>

struct _t_LSFile {
  int fd = -1;
  std::string path;
  int64_t pos = 0;
  bool ownedByDocument = false;
  bool writable = false;
  // A file created for writing is written as a temporary beside its path and takes the
  // path's place when it is closed: `temp` is that temporary, empty for every other file.
  std::string temp;
  int writeError = 0;        // the system's error of the first write that failed
  int32_t bufferSize = 4096; // LudoSupport 54: kept and answered, nothing else
};

namespace host {
namespace files {

// A read-only file over fd (not taken over: the document closes it) for the document's path.
LSFile makeDocumentFile(int fd, const std::string& path);
void releaseDocumentFile(LSFile file);
// The file behind a live handle; throws HostError otherwise.
_t_LSFile& fileOf(LSFile file);
std::size_t liveFiles();
// Closes the files the library opened and left open (at host stop).
void closeOpenedFiles();

// The last file written through a temporary that did not take its path's place (the path, and
// why in the system's words), so that an application can say why a file it asked for is not
// there. Empty when there was none since clearWriteFailure().
struct WriteFailure {
  std::string path;
  std::string reason;
};
const WriteFailure& lastWriteFailure();
void clearWriteFailure();

// Why a file renamed over `path` would take the place of something that is not a regular
// file ("it is a symbolic link", "it is a folder", "it is not a regular file"); "" when the
// path is free or a regular file.
std::string whyNotReplaceable(const std::string& path);

// The name of the temporary a file created for writing is written to, beside its path, begins
// with this.
extern const char kWriteTemporaryPrefix[];

// For tests: the next write through LudoSupport 35 writes at most `bytes` bytes, as a full disk
// would. A negative value ends the limit.
void limitNextWrite(int32_t bytes);

// LudoSupport 34 and 35 on a live handle: read and write at the file's position, moving it.
int32_t readFile(LSFile file, char* buffer, int32_t count);
int32_t writeFile(LSFile file, const char* buffer, int32_t count);

// Reads up to n bytes at offset; answers the count (0 at the end). Throws on a read error.
std::size_t readAt(int fd, int64_t offset, char* buffer, std::size_t n, const std::string& path);
int64_t sizeOf(int fd, const std::string& path);

} // namespace files
} // namespace host

#endif
