#include "file.h"

#include "paths.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace host {
namespace files {
namespace {

std::unordered_map<LSFile, std::unique_ptr<_t_LSFile>>& live() {
  static std::unordered_map<LSFile, std::unique_ptr<_t_LSFile>> m;
  return m;
}

// A document's file stays open while the document does: closing it answers success and
// leaves it to the document.
int32_t fileClose(LSFile file) {
  _t_LSFile& f = fileOf(file);
  (void)f;
  return 0;
}

void fileSetPos(LSFile file, int32_t pos) {
  _t_LSFile& f = fileOf(file);
  if (pos < 0) throw HostError(LSErrBadParameter, f.path + ": a negative file position");
  f.pos = pos;
}

int32_t fileGetEOF(LSFile file) {
  _t_LSFile& f = fileOf(file);
  int64_t size = sizeOf(f.fd, f.path);
  if (size > INT32_MAX) throw HostError(LSErrFileRead, f.path + ": the file is larger than 2 GB");
  return static_cast<int32_t>(size);
}

int32_t fileRead(LSFile file, char* buffer, int32_t count) {
  _t_LSFile& f = fileOf(file);
  if (count < 0) throw HostError(LSErrBadParameter, f.path + ": a read of a negative size");
  if (count == 0) return 0;
  if (!buffer) throw HostError(LSErrBadParameter, f.path + ": a read into no buffer");
  std::size_t got = readAt(f.fd, f.pos, buffer, static_cast<std::size_t>(count), f.path);
  f.pos += static_cast<int64_t>(got);
  return static_cast<int32_t>(got);
}

LSPathName fileGetPath(LSFile file) {
  return makePath(fileOf(file).path);
}

LSFileSys fileGetFileSys(LSFile file) {
  fileOf(file);
  return defaultFileSys();
}

} // namespace

LSFile makeDocumentFile(int fd, const std::string& path) {
  auto owned = std::make_unique<_t_LSFile>();
  owned->fd = fd;
  owned->path = path;
  owned->ownedByDocument = true;
  LSFile f = owned.get();
  live().emplace(f, std::move(owned));
  return f;
}

void releaseDocumentFile(LSFile file) {
  live().erase(file);
}

_t_LSFile& fileOf(LSFile file) {
  auto it = live().find(file);
  if (!file || it == live().end()) throw HostError(LSErrBadHandle, "a file that is not open");
  return *it->second;
}

std::size_t liveFiles() {
  return live().size();
}

std::size_t readAt(int fd, int64_t offset, char* buffer, std::size_t n, const std::string& path) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buffer + got, n - got, static_cast<off_t>(offset + int64_t(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw HostError(LSErrFileRead, path + ": " + std::strerror(errno));
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

int64_t sizeOf(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw HostError(LSErrFileRead, path + ": " + std::strerror(errno));
  return static_cast<int64_t>(st.st_size);
}

} // namespace files

void fillOpenFileTables(HostTable& t) {
  HOST_FILL(t, LudoSupport, FileClose, files::fileClose);
  HOST_FILL(t, LudoSupport, FileSetPos, files::fileSetPos);
  HOST_FILL(t, LudoSupport, FileGetEOF, files::fileGetEOF);
  HOST_FILL(t, LudoSupport, FileRead, files::fileRead);
  HOST_FILL(t, LudoSupport, FileGetPath, files::fileGetPath);
  HOST_FILL(t, LudoSupport, FileGetFileSys, files::fileGetFileSys);
}

} // namespace host
