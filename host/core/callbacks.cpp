#include "callbacks.h"

#include "error.h"

#include <memory>
#include <unordered_map>

struct _t_LSCallback {
  uint32_t extension;
  LSProc proc;
};

namespace host {
namespace {
// The host owns every callback it made; they go with the host.
std::unordered_map<LSCallback, std::unique_ptr<_t_LSCallback>>& live() {
  static std::unordered_map<LSCallback, std::unique_ptr<_t_LSCallback>> s;
  return s;
}
} // namespace

LSCallback makeCallback(uint32_t extensionID, LSProc proc) {
  if (!proc) throw HostError(LSErrBadParameter, "a callback of a null procedure");
  auto owned = std::make_unique<_t_LSCallback>(_t_LSCallback{extensionID, proc});
  LSCallback cb = owned.get();
  live().emplace(cb, std::move(owned));
  return cb;
}

void destroyCallback(LSCallback cb) {
  if (!cb) return;
  if (live().erase(cb) == 0)
    throw HostError(LSErrBadHandle, "a callback that does not exist was destroyed");
}

LSProc callbackProc(LSCallback cb) {
  if (!cb || !live().count(cb)) throw HostError(LSErrBadHandle, "a callback that does not exist");
  return cb->proc;
}

uint32_t callbackExtension(LSCallback cb) {
  if (!cb || !live().count(cb)) throw HostError(LSErrBadHandle, "a callback that does not exist");
  return cb->extension;
}

std::size_t liveCallbacks() {
  return live().size();
}

} // namespace host
