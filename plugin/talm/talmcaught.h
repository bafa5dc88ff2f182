// The one edge where code that raises host errors meets the exceptions of the library's C++
// layers: the host code of whatever was thrown. The host's own thunks have one rule for every
// exception; this is the library's, so that every edge that turns a throw into a raise gives
// the same code for the same exception.
#ifndef PLUGIN_TALM_TALMCAUGHT_H
#define PLUGIN_TALM_TALMCAUGHT_H

#include "talmludoerrors.h"

#include "hostapi/errors.h"

#include <cstdint>
#include <new>

// Only inside a handler: the host code of the exception being handled. A library exception
// gives its own code (TALMExceptionCodeOf: a stream error its file code, a host-error exception
// its code, lack of memory LSErrNoMemory, any other LSErrGeneral); a failed allocation of the
// C++ runtime LSErrNoMemory; anything else LSErrGeneral.
inline uint32_t TALMCaughtExceptionCode() noexcept {
  try {
    throw;
  } catch (const TALMExceptionBase& e) {
    return TALMExceptionCodeOf(e);
  } catch (const std::bad_alloc&) {
    return LSErrNoMemory;
  } catch (...) {
    return LSErrGeneral;
  }
}

// Runs f(); answers 0 when it returned, else the host code of what it threw. The caller raises
// the code once this call, and with it every C++ frame f used, is gone.
template <class F> uint32_t TALMCodeOfCall(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    return TALMCaughtExceptionCode();
  }
  return 0;
}

#endif
