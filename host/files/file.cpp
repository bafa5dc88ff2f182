#include "file.h"

#include "paths.h"

#include "host/core/error.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace files {
namespace {

HandleRegistry<_t_LSFile>& live() {
  static HandleRegistry<_t_LSFile> m;
  return m;
}

int32_t gWriteLimit = -1;

LSErrorCode openErrorCode(int e) {
  switch (e) {
  case ENOENT:
  case ENOTDIR:
    return LSErrFileNotFound;
  default:
    return LSErrFileOpen;
  }
}

// Answers an error code rather than raising when the file cannot be opened: the caller decides.
LSErrorCode fileOpen(LSFileSys fs, LSPathName path, uint16_t mode, LSFile* out) {
  checkFileSys(fs);
  const std::string& p = pathOf(path);
  if (!out) throw HostError(LSErrBadParameter, "an open without a place for the file");
  *out = nullptr;
  int flags;
  mode_t permissions = 0666;
  switch (mode) {
  case LSFileModeRead:
    flags = O_RDONLY;
    break;
  case LSFileModeWrite:
  case LSFileModeRead | LSFileModeWrite:
    flags = O_RDWR;
    break;
  case LSFileModeWrite | LSFileModeCreate:
    flags = O_RDWR | O_CREAT | O_TRUNC;
    break;
  case LSFileModeRead | LSFileModeWrite | LSFileModeCreate:
    flags = O_RDWR | O_CREAT | O_EXCL;
    permissions = 0600;
    break;
  default:
    noteErrorMessage(LSErrBadParameter,
                     p + ": open mode " + std::to_string(mode) + " is not one this host knows");
    return LSErrBadParameter;
  }
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, permissions);
  if (fd < 0) {
    LSErrorCode code = openErrorCode(errno);
    noteErrorMessage(code, "cannot open " + p + ": " + std::strerror(errno));
    return code;
  }
  auto owned = std::make_unique<_t_LSFile>();
  owned->fd = fd;
  owned->path = p;
  owned->writable = mode != LSFileModeRead;
  *out = live().add(std::move(owned));
  return 0;
}

// A document's file stays open while the document does: closing it answers success and
// leaves it to the document. A file the library opened is closed and its handle ends.
int32_t fileClose(LSFile file) {
  _t_LSFile& f = fileOf(file);
  if (f.ownedByDocument) return 0;
  int r = ::close(f.fd);
  int e = errno;
  std::string path = f.path;
  live().erase(file);
  if (r != 0 && e != EINTR) {
    noteErrorMessage(LSErrFileWrite, "closing " + path + ": " + std::strerror(e));
    return static_cast<int32_t>(LSErrFileWrite);
  }
  return 0;
}

_t_LSFile& writableFile(LSFile file) {
  _t_LSFile& f = fileOf(file);
  if (!f.writable) throw HostError(LSErrFileWrite, f.path + ": the file is open for reading only");
  return f;
}

void fileSetEOF(LSFile file, int32_t length) {
  _t_LSFile& f = writableFile(file);
  if (length < 0) throw HostError(LSErrBadParameter, f.path + ": a negative file length");
  if (::ftruncate(f.fd, length) != 0)
    throw HostError(LSErrFileWrite, f.path + ": " + std::strerror(errno));
}

// Answers the bytes written; fewer than asked only when the disk took no more.
int32_t fileWrite(LSFile file, const char* buffer, int32_t count) {
  _t_LSFile& f = writableFile(file);
  if (count < 0) throw HostError(LSErrBadParameter, f.path + ": a write of a negative size");
  if (count == 0) return 0;
  if (!buffer) throw HostError(LSErrBadParameter, f.path + ": a write from no buffer");
  if (f.pos > INT32_MAX - int64_t(count))
    throw HostError(LSErrFileWrite, f.path + ": the file would grow beyond 2 GB");
  std::size_t n = static_cast<std::size_t>(count);
  if (gWriteLimit >= 0) {
    n = std::min<std::size_t>(n, static_cast<std::size_t>(gWriteLimit));
    gWriteLimit = -1;
  }
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(f.fd, buffer + done, n - done, static_cast<off_t>(f.pos + int64_t(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (done > 0 || errno == ENOSPC || errno == EDQUOT) break;
      throw HostError(LSErrFileWrite, f.path + ": " + std::strerror(errno));
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  f.pos += static_cast<int64_t>(done);
  return static_cast<int32_t>(done);
}

// Called after a file was opened with the create bit. This host keeps nothing more about new
// files; it answers whether the path names a file and never raises.
int32_t fileNoteOpened(LSFileSys fs, LSPathName path, uint32_t, uint32_t) {
  try {
    checkFileSys(fs);
    struct stat st;
    if (::stat(pathOf(path).c_str(), &st) != 0) return static_cast<int32_t>(LSErrFileNotFound);
    return 0;
  } catch (...) {
    return static_cast<int32_t>(LSErrBadParameter);
  }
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

int32_t readFile(LSFile file, char* buffer, int32_t count) {
  return fileRead(file, buffer, count);
}

int32_t writeFile(LSFile file, const char* buffer, int32_t count) {
  return fileWrite(file, buffer, count);
}

LSFile makeDocumentFile(int fd, const std::string& path) {
  auto owned = std::make_unique<_t_LSFile>();
  owned->fd = fd;
  owned->path = path;
  owned->ownedByDocument = true;
  return live().add(std::move(owned));
}

void releaseDocumentFile(LSFile file) {
  live().erase(file);
}

_t_LSFile& fileOf(LSFile file) {
  _t_LSFile* record = file ? live().find(file) : nullptr;
  if (!record) throw HostError(LSErrBadHandle, "a file that is not open");
  return *record;
}

std::size_t liveFiles() {
  return live().size();
}

void closeOpenedFiles() {
  live().eraseIf([](_t_LSFile& f) {
    if (f.ownedByDocument) return false;
    ::close(f.fd);
    return true;
  });
  gWriteLimit = -1;
}

void limitNextWrite(int32_t bytes) {
  gWriteLimit = bytes;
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
  HOST_FILL(t, LudoSupport, FileOpen, files::fileOpen);
  HOST_FILL(t, LudoSupport, FileClose, files::fileClose);
  HOST_FILL(t, LudoSupport, FileSetPos, files::fileSetPos);
  HOST_FILL(t, LudoSupport, FileSetEOF, files::fileSetEOF);
  HOST_FILL(t, LudoSupport, FileGetEOF, files::fileGetEOF);
  HOST_FILL(t, LudoSupport, FileRead, files::fileRead);
  HOST_FILL(t, LudoSupport, FileWrite, files::fileWrite);
  // Called by the library outside any frame: it must never raise, so it is not wrapped.
  HOST_FILL_RAW(t, LudoSupport, FileNoteOpened, files::fileNoteOpened);
  HOST_FILL(t, LudoSupport, FileGetPath, files::fileGetPath);
  HOST_FILL(t, LudoSupport, FileGetFileSys, files::fileGetFileSys);
}

} // namespace host
