#include "temporaries.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {
namespace files {
namespace {

// Fixed places, so that the signal handler reads them without taking memory or a lock. A
// place is read only while `used` is set, and set only once its path is complete.
struct Place {
  volatile std::sig_atomic_t used;
  bool folder;
  char path[PATH_MAX];
};

constexpr int kPlaces = 32;
Place gPlaces[kPlaces];

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes the files of a folder (not its sub-folders), with the system's calls alone.
void emptyFolder(const char* path) {
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buf[4096];
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const LinuxDirent64* e = reinterpret_cast<const LinuxDirent64*>(buf + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      ::unlinkat(fd, name, 0);
    }
  }
  ::close(fd);
}

} // namespace

int makeTemporaryBeside(const std::string& path, const char* prefix, mode_t mode,
                        std::string* temp) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (folder.empty()) folder = "/";
  std::string tmpl = folder + (folder.back() == '/' ? "" : "/") + prefix + "XXXXXX";
  int fd = ::mkostemp(&tmpl[0], O_CLOEXEC);
  if (fd < 0) return -1;
  ::fchmod(fd, mode);
  noteTemporary(tmpl, false);
  *temp = tmpl;
  return fd;
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool noteTemporary(const std::string& path, bool folder) {
  if (path.empty() || path.size() >= PATH_MAX) return false;
  for (Place& p : gPlaces) {
    if (p.used) continue;
    std::memcpy(p.path, path.c_str(), path.size() + 1);
    p.folder = folder;
    p.used = 1;
    return true;
  }
  return false;
}

void forgetTemporary(const std::string& path) {
  for (Place& p : gPlaces)
    if (p.used && path == p.path) p.used = 0;
}

void removeTemporaries() noexcept {
  // Files first: a noted file may lie in a noted folder.
  for (Place& p : gPlaces)
    if (p.used && !p.folder) ::unlink(p.path);
  for (Place& p : gPlaces)
    if (p.used && p.folder) {
      emptyFolder(p.path);
      ::rmdir(p.path);
    }
  for (Place& p : gPlaces)
    p.used = 0;
}

} // namespace files
} // namespace host
