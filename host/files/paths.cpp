/*
 * Keeps path texts behind handles the library can hold, and carries out its path, folder and
 * delete calls on the machine's file system. makePath puts a record in the registry, pathOf reads
 * it back after checking the handle, and releasePath removes it; the fs functions that take paths
 * build on these and on checkFileSys. Failed system calls become HostErrors through throwErrno.
 * The temporary folder is shared state: tempFolder makes it when first needed, and stopFiles
 * removes it with its contents.
 */
#include "paths.h"

#include "file.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/handles.h"
#include "host/core/memory.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/text/text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

// Known by its address alone: checkFileSys compares pointers and reads no field.
struct _t_LSFileSys {
  int unused;
};

namespace host {
namespace files {

namespace {

// Answers -1 for a character that is no hex digit, which pathOfFileAddress takes as "not an
// escape".
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::string fileAddress(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string pathOfFileAddress(const std::string& address) {
  const std::string scheme = "file://";
  if (address.compare(0, scheme.size(), scheme) != 0) return "";
  std::string out;
  for (std::size_t i = scheme.size(); i < address.size(); ++i) {
    int hi, lo;
    if (address[i] == '%' && i + 2 < address.size() && (hi = hexValue(address[i + 1])) >= 0 &&
        (lo = hexValue(address[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(address[i]);
    }
  }
  return out;
}

std::string fileURL(const std::string& path) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).string();
  // When the path cannot be made absolute, the address is built from the path as given instead of
  // raising.
  return fileAddress(ec ? path : full);
}

namespace {

_t_LSFileSys gFileSys{0};
// Empty until tempFolder has made the folder; stopFiles empties it again.
std::string gTempFolder;
unsigned gTempCounter = 0;

HandleRegistry<_t_LSPathName>& live() {
  static HandleRegistry<_t_LSPathName> s;
  return s;
}

// Trailing slashes are dropped first, so "/a/b/" gives "b". The root "/" keeps its slash and gives
// an empty name.
std::string lastName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

[[noreturn]] void throwErrno(const std::string& what, const std::string& path) {
  // Saved before any text is built, since taking memory may change errno.
  int e = errno;
  LSErrorCode code = e == ENOENT ? LSErrFileNotFound : LSErrFileOpen;
  throw HostError(code, what + " " + path + ": " + std::strerror(e));
}

} // namespace

LSFileSys defaultFileSys() {
  return &gFileSys;
}

void checkFileSys(LSFileSys fs) {
  if (fs && fs != &gFileSys)
    throw HostError(LSErrBadHandle, "a file system this host does not have");
}

LSPathName makePath(const std::string& path) {
  auto owned = std::make_unique<_t_LSPathName>(_t_LSPathName{path});
  return live().add(std::move(owned));
}

// Null is ignored, but releasing the same handle twice raises, because the first release took it
// out of the registry.
void releasePath(LSPathName p) {
  if (!p) return;
  if (live().erase(p) == 0)
    throw HostError(LSErrBadHandle, "a path name that does not exist was released");
}

// The reference points into the handle's record, so it must not be used after releasePath.
const std::string& pathOf(LSPathName p) {
  if (!p || !live().has(p)) throw HostError(LSErrBadHandle, "a path name that does not exist");
  return p->path;
}

std::size_t livePaths() {
  return live().size();
}

const std::string& tempFolder() {
  if (gTempFolder.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ludo-XXXXXX";
    // mkdtemp writes the final name over the X's in tmpl. The name is stored only on success, so a
    // failed attempt is tried again at the next call.
    if (!mkdtemp(tmpl.data())) throwErrno("cannot make the temporary folder", tmpl);
    gTempFolder = tmpl;
  }
  return gTempFolder;
}

} // namespace files

void stopFiles() {
  // Files are closed before the folder that may hold them is removed.
  files::closeOpenedFiles();
  if (!files::gTempFolder.empty()) {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing while the host stops.
    std::filesystem::remove_all(files::gTempFolder, ec);
    files::gTempFolder.clear();
  }
}

namespace {
using namespace files;

LSFileSys fsDefault(void) {
  return defaultFileSys();
}

// The copy is a record of its own: it outlives the release of the original and needs its own
// release.
LSPathName fsPathCopy(LSFileSys fs, LSPathName path) {
  checkFileSys(fs);
  return makePath(pathOf(path));
}

void fsPathRelease(LSFileSys fs, LSPathName path) {
  checkFileSys(fs);
  releasePath(path);
}

void fsFileDelete(LSFileSys fs, LSPathName path) {
  checkFileSys(fs);
  const std::string& p = pathOf(path);
  // A file that is already gone counts as deleted; other failures raise.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) throwErrno("cannot delete", p);
}

// The type decides how the two pointers are read: a folder handle and a text handle for
// "FolderPathNameWithLSText", or one C string in data, with data2 ignored, for "Cstring" and
// "DIPath".
LSPathName fsPathFromData(LSFileSys fs, LSAtom pathType, const void* data, const void* data2) {
  checkFileSys(fs);
  const char* type = atomText(pathType);
  if (!type) throw HostError(LSErrBadParameter, "a path of an unknown type");
  if (std::strcmp(type, "FolderPathNameWithLSText") == 0) {
    const std::string& folder = pathOf(static_cast<LSPathName>(const_cast<void*>(data)));
    std::string name = text::toUtf8(static_cast<LSText>(const_cast<void*>(data2)));
    // The name is one entry of the folder: it may not climb out of it or name the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      throw HostError(LSErrBadParameter, "\"" + name + "\" is not a file name");
    // A slash is added only where the folder lacks one: "/a" and "b" give "/a/b", while "/" and
    // "b" give "/b".
    return makePath(folder + (folder.empty() || folder.back() != '/' ? "/" : "") + name);
  }
  if (std::strcmp(type, "Cstring") == 0 || std::strcmp(type, "DIPath") == 0) {
    const char* s = static_cast<const char*>(data);
    if (!s || !*s) throw HostError(LSErrBadParameter, "an empty path");
    return makePath(s);
  }
  throw HostError(LSErrBadParameter,
                  std::string("a path of type ") + type + " this host does not know");
}

// Works on the text alone, without asking the disk: "/a/b/" gives "/a", "/a" gives "/", a bare "b"
// gives ".", and "/" raises. The result is a new handle to be released.
LSPathName fsPathParent(LSFileSys fs, LSPathName path) {
  checkFileSys(fs);
  std::string p = pathOf(path);
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return makePath(".");
  if (slash == 0) {
    if (p.size() == 1) throw HostError(LSErrBadParameter, "the root folder has no parent");
    return makePath("/");
  }
  return makePath(p.substr(0, slash));
}

LSPathName fsTempPath(LSFileSys fs, LSPathName) {
  checkFileSys(fs);
  std::string folder = tempFolder();
  // Only a name is made, no file. The counter goes up first, so the first name ends in "tmp1" and
  // later calls in this process get other numbers.
  return makePath(folder + "/tmp" + std::to_string(++gTempCounter));
}

void fsFolderCreate(LSFileSys fs, LSPathName folder) {
  checkFileSys(fs);
  const std::string& p = pathOf(folder);
  // Mode 0700 leaves the folder to its owner alone. A folder that already exists is an error here,
  // as is a missing parent.
  if (::mkdir(p.c_str(), 0700) != 0) throwErrno("cannot make the folder", p);
}

void fsFolderDelete(LSFileSys fs, LSPathName folder) {
  checkFileSys(fs);
  const std::string& p = pathOf(folder);
  // rmdir takes only an empty folder and, unlike fsFileDelete, a missing one raises.
  if (::rmdir(p.c_str()) != 0) throwErrno("cannot delete the folder", p);
}

// A copy in host memory (LudoSupport 3 frees it).
char* hostCopy(const std::string& s) {
  // One byte more than the text, for the closing zero that the memcpy below brings along from
  // c_str().
  char* out = static_cast<char*>(memAlloc(static_cast<uint32_t>(s.size() + 1)));
  if (!out) throw HostError(LSErrNoMemory, "no memory for a path text");
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

char* fsFileURL(LSFile file) {
  _t_LSFile& f = fileOf(file);
  // A file without a path has no address, so the caller must expect null.
  if (f.path.empty()) return nullptr;
  return hostCopy(fileURL(f.path));
}

void fsPathLastName(LSFileSys fs, LSPathName path, LSText out) {
  checkFileSys(fs);
  // Replaces whatever the caller's text held, converted from the UTF-8 of the path to UTF-16.
  text::get(out).units = text::utf8ToUtf16(lastName(pathOf(path)));
}

} // namespace

void fillFileTables(HostTable& t) {
  HOST_FILL(t, LudoSupport, DefaultFileSys, fsDefault);
  HOST_FILL(t, LudoSupport, PathCopy, fsPathCopy);
  HOST_FILL(t, LudoSupport, PathRelease, fsPathRelease);
  HOST_FILL(t, LudoSupport, FileDelete, fsFileDelete);
  HOST_FILL(t, LudoSupport, PathFromData, fsPathFromData);
  HOST_FILL(t, LudoSupport, PathParent, fsPathParent);
  HOST_FILL(t, LudoSupport, TempPath, fsTempPath);
  HOST_FILL(t, LudoSupport, FolderCreate, fsFolderCreate);
  HOST_FILL(t, LudoSupport, FolderDelete, fsFolderDelete);
  HOST_FILL(t, LudoSupport, PathLastName, fsPathLastName);
  HOST_FILL(t, LudoSupport, FileURL, fsFileURL);
}

} // namespace host
