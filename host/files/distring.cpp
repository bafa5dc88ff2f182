// A path's device-independent form as a C string (LudoSupport 22) and back (23), and its
// address form (70). On this machine the device-independent form is the path itself:
// absolute, '/'-separated.
#include "paths.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"

#include <cstring>

namespace host {
namespace {

// Turns path handles into C strings and C strings back into path handles, checking the file system
// handle before anything else. Both text forms leave as memAlloc copies that the caller owns, and
// supDIStringRelease gives such a copy back through memFree. Bad input and failed allocation raise
// HostError.
void supDIStringRelease(LSFileSys fs, char* text) {
  files::checkFileSys(fs);
  memFree(text);
}

// The unnamed third path is ignored, so the result is the whole path, never one shortened against
// a base.
char* supPathToDIString(LSFileSys fs, LSPathName path, LSPathName) {
  files::checkFileSys(fs);
  if (!path) throw HostError(LSErrBadParameter, "no path");
  const std::string& p = files::pathOf(path);
  char* out = static_cast<char*>(memAlloc(static_cast<uint32_t>(p.size() + 1)));
  if (!out) throw HostError(LSErrNoMemory, "no memory for a path's text");
  // The extra byte copies the terminating NUL, which size() leaves out.
  std::memcpy(out, p.c_str(), p.size() + 1);
  return out;
}

char* copyOut(const std::string& p, const char* what) {
  char* out = static_cast<char*>(memAlloc(static_cast<uint32_t>(p.size() + 1)));
  if (!out) throw HostError(LSErrNoMemory, std::string("no memory for ") + what);
  std::memcpy(out, p.c_str(), p.size() + 1);
  return out;
}

LSPathName supPathFromDIString(LSFileSys fs, const char* di, LSPathName relative) {
  files::checkFileSys(fs);
  if (!di || !*di) throw HostError(LSErrBadParameter, "no device-independent path");
  std::string p = di;
  if (p[0] != '/' && relative) {
    std::string base = files::pathOf(relative);
    std::size_t slash = base.rfind('/');
    // Keeps the base up to its last slash: "c.pdf" against "/a/b.pdf" gives "/a/c.pdf". A base
    // without a slash adds nothing.
    p = (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + p;
  }
  return files::makePath(p);
}

char* supPathToURLString(LSFileSys fs, LSPathName path) {
  files::checkFileSys(fs);
  if (!path) throw HostError(LSErrBadParameter, "no path");
  return copyOut(files::fileAddress(files::pathOf(path)), "a path's address");
}

} // namespace

// These functions can throw, so they are entered through the wrapping HOST_FILL.
void fillPathStringTables(HostTable& support) {
  HOST_FILL(support, LudoSupport, PathToDIString, supPathToDIString);
  HOST_FILL(support, LudoSupport, DIStringRelease, supDIStringRelease);
  HOST_FILL(support, LudoSupport, PathFromDIString, supPathFromDIString);
  HOST_FILL(support, LudoSupport, PathToURLString, supPathToURLString);
}

} // namespace host
