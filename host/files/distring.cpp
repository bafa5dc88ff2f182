// A path's device-independent form as a C string (LudoSupport 22). On this machine it is the
// path itself: absolute, '/'-separated.
#include "paths.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"

#include <cstring>

namespace host {
namespace {

char* supPathToDIString(LSFileSys fs, LSPathName path, LSPathName) {
  files::checkFileSys(fs);
  if (!path) throw HostError(LSErrBadParameter, "no path");
  const std::string& p = files::pathOf(path);
  char* out = static_cast<char*>(memAlloc(static_cast<uint32_t>(p.size() + 1)));
  if (!out) throw HostError(LSErrNoMemory, "no memory for a path's text");
  std::memcpy(out, p.c_str(), p.size() + 1);
  return out;
}

} // namespace

void fillPathStringTables(HostTable& support) {
  HOST_FILL(support, LudoSupport, PathToDIString, supPathToDIString);
}

} // namespace host
