#include "file.h"

#include "paths.h"
#include "temporaries.h"

#include "host/core/error.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace files {

const char kWriteTemporaryPrefix[] = ".ludo-write-";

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

// Why a file of this kind cannot be opened, nor replaced through a temporary; "" for a regular
// file.
std::string notReplaceable(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  return "it is not a regular file";
}

WriteFailure gWriteFailure;
std::multiset<std::string> gStagedPaths; // the paths of the files written through temporaries

// Opens a file that exists for reading (and writing): a regular file only, so that a FIFO or a
// device named in its place can never hold the caller up.
int openRegular(const std::string& p, int flags, std::string* why) {
  int fd = ::open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0)
    *why = std::strerror(errno);
  else
    *why = notReplaceable(st);
  if (!why->empty()) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Answers an error code rather than raising when the file cannot be opened: the caller decides.
LSErrorCode fileOpen(LSFileSys fs, LSPathName path, uint16_t mode, LSFile* out) {
  checkFileSys(fs);
  const std::string& p = pathOf(path);
  if (!out) throw HostError(LSErrBadParameter, "an open without a place for the file");
  *out = nullptr;
  int fd = -1;
  std::string why, temp;
  switch (mode) {
  case LSFileModeRead:
    fd = openRegular(p, O_RDONLY, &why);
    break;
  case LSFileModeWrite:
  case LSFileModeRead | LSFileModeWrite:
    fd = openRegular(p, O_RDWR, &why);
    break;
  case LSFileModeWrite | LSFileModeCreate: {
    struct stat st;
    bool exists = ::lstat(p.c_str(), &st) == 0;
    if (exists) why = notReplaceable(st);
    if (why.empty())
      fd = makeTemporaryBeside(p, kWriteTemporaryPrefix, exists ? st.st_mode & 0777 : newFileMode(),
                               &temp);
    break;
  }
  case LSFileModeRead | LSFileModeWrite | LSFileModeCreate:
    fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    break;
  default:
    noteErrorMessage(LSErrBadParameter,
                     p + ": open mode " + std::to_string(mode) + " is not one this host knows");
    return LSErrBadParameter;
  }
  if (fd < 0) {
    LSErrorCode code = why.empty() ? openErrorCode(errno) : LSErrFileOpen;
    noteErrorMessage(code, "cannot open " + p + ": " + (why.empty() ? std::strerror(errno) : why));
    return code;
  }
  auto owned = std::make_unique<_t_LSFile>();
  owned->fd = fd;
  owned->path = p;
  owned->writable = mode != LSFileModeRead;
  owned->temp = temp;
  if (!temp.empty()) gStagedPaths.insert(p);
  *out = live().add(std::move(owned));
  return 0;
}

// A file written through a temporary takes its path's place when it was written whole and
// the path holds no file of another kind; otherwise the temporary goes and the path is left
// as it was. Answers the system's reason when it did not take the place.
std::string finishStaged(_t_LSFile& f) {
  std::string why = f.writeError ? std::strerror(f.writeError) : "";
  if (why.empty() && ::fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS)
    why = std::strerror(errno);
  if (::close(f.fd) != 0 && errno != EINTR && why.empty()) why = std::strerror(errno);
  f.fd = -1;
  if (why.empty()) why = whyNotReplaceable(f.path);
  if (why.empty() && ::rename(f.temp.c_str(), f.path.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) ::unlink(f.temp.c_str());
  forgetTemporary(f.temp);
  auto at = gStagedPaths.find(f.path);
  if (at != gStagedPaths.end()) gStagedPaths.erase(at);
  if (!why.empty()) gWriteFailure = WriteFailure{f.path, why};
  return why;
}

// A document's file stays open while the document does: closing it answers success and
// leaves it to the document. A file the library opened is closed and its handle ends.
int32_t fileClose(LSFile file) {
  _t_LSFile& f = fileOf(file);
  if (f.ownedByDocument) return 0;
  std::string path = f.path;
  if (!f.temp.empty()) {
    std::string why = finishStaged(f);
    live().erase(file);
    if (why.empty()) return 0;
    noteErrorMessage(LSErrFileWrite, path + ": " + why);
    return static_cast<int32_t>(LSErrFileWrite);
  }
  int r = ::close(f.fd);
  int e = errno;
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
  int failed = 0;
  if (gWriteLimit >= 0) {
    if (static_cast<std::size_t>(gWriteLimit) < n) failed = ENOSPC; // as a full disk does
    n = std::min<std::size_t>(n, static_cast<std::size_t>(gWriteLimit));
    gWriteLimit = -1;
  }
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(f.fd, buffer + done, n - done, static_cast<off_t>(f.pos + int64_t(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      failed = errno;
      break;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  f.pos += static_cast<int64_t>(done);
  if (failed) {
    // The first failure is the one that says why: a file written through a temporary that
    // met one is never put in its path's place.
    if (!f.writeError) f.writeError = failed;
    noteErrorMessage(LSErrFileWrite, f.path + ": " + std::strerror(failed));
    if (done == 0 && failed != ENOSPC && failed != EDQUOT)
      throw HostError(LSErrFileWrite, f.path + ": " + std::strerror(failed));
  }
  return static_cast<int32_t>(done);
}

// Called after a file was opened with the create bit. This host keeps nothing more about new
// files; it answers whether the path names a file and never raises.
int32_t fileNoteOpened(LSFileSys fs, LSPathName path, uint32_t, uint32_t) {
  try {
    checkFileSys(fs);
    struct stat st;
    const std::string& p = pathOf(path);
    if (::stat(p.c_str(), &st) != 0 && !gStagedPaths.count(p))
      return static_cast<int32_t>(LSErrFileNotFound);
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
    // A file left open was never finished: it takes no file's place.
    if (!f.temp.empty()) {
      ::unlink(f.temp.c_str());
      forgetTemporary(f.temp);
    }
    return true;
  });
  gStagedPaths.clear();
  gWriteLimit = -1;
}

std::string whyNotReplaceable(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? notReplaceable(st) : "";
}

const WriteFailure& lastWriteFailure() {
  return gWriteFailure;
}

void clearWriteFailure() {
  gWriteFailure = WriteFailure{};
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
