// Open host files (LSFile). The host hands out files for the documents it keeps (PDModel 79):
// those read the bytes the document was opened from and stay open as long as the document.
// LudoSupport 26 opens files of the library's own, which it closes with LudoSupport 29.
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
