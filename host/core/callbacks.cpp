/*
 * Keeps a record of each extension procedure and hands out the record's address as the callback
 * handle. The registry owns the records, and lookups check a handle against it before reading
 * through it.
 */
#include "callbacks.h"

#include "error.h"
#include "handles.h"

#include <memory>
#include <unordered_map>

struct _t_LSCallback {
  uint32_t extension;
  LSProc proc;
};

namespace host {
namespace {
// The host owns every callback it made; they go with the host.
HandleRegistry<_t_LSCallback>& live() {
  static HandleRegistry<_t_LSCallback> s;
  return s;
}
} // namespace

LSCallback makeCallback(uint32_t extensionID, LSProc proc) {
  if (!proc) throw HostError(LSErrBadParameter, "a callback of a null procedure");
  auto owned = std::make_unique<_t_LSCallback>(_t_LSCallback{extensionID, proc});
  return live().add(std::move(owned));
}

void destroyCallback(LSCallback cb) {
  if (!cb) return;
  // Erasing frees the record, so destroying the same handle twice raises, while a null handle is
  // ignored.
  if (!live().erase(cb))
    throw HostError(LSErrBadHandle, "a callback that does not exist was destroyed");
}

LSProc callbackProc(LSCallback cb) {
  // Membership is tested before cb is dereferenced, because a destroyed handle points at freed
  // memory.
  if (!cb || !live().has(cb)) throw HostError(LSErrBadHandle, "a callback that does not exist");
  return cb->proc;
}

uint32_t callbackExtension(LSCallback cb) {
  if (!cb || !live().has(cb)) throw HostError(LSErrBadHandle, "a callback that does not exist");
  return cb->extension;
}

std::size_t liveCallbacks() {
  return live().size();
}

} // namespace host
