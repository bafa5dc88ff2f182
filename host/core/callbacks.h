// Host callbacks (Core 8 and 9): the host's record of a procedure an extension handed over.
#ifndef HOST_CORE_CALLBACKS_H
#define HOST_CORE_CALLBACKS_H

#include "hostapi/hft.h"

#include <cstddef>

namespace host {

LSCallback makeCallback(uint32_t extensionID, LSProc proc);
void destroyCallback(LSCallback cb);
// The procedure behind a live callback; raises a HostError for anything else.
LSProc callbackProc(LSCallback cb);
uint32_t callbackExtension(LSCallback cb);
std::size_t liveCallbacks();

template <class P> P callbackAs(LSCallback cb) {
  return reinterpret_cast<P>(callbackProc(cb));
}

} // namespace host

#endif
