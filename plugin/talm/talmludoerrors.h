// The seam between host error codes and the library's exceptions: the two tables between
// host file error codes and stream error codes, the throw of a raised host code as a library
// exception, the host code of a caught library exception, and the one guarded-call helper
// through which the library makes its host calls.
#ifndef PLUGIN_TALM_TALMLUDOERRORS_H
#define PLUGIN_TALM_TALMLUDOERRORS_H

#include "talmexception.h"
#include "hostapi/errors.h"

#include <cstdint>
#include <type_traits>

StreamTypes::StreamErrorCode LSFileErrCodeToTALMStreamExceptionErrCode(uint32_t code);
uint32_t TALMStreamExceptionErrCodeToLSFileErrCode(StreamTypes::StreamErrorCode code);

// System 10 becomes a stream error, 2 and LSErrNoMemory the memory exception, anything else a
// TALMLudoException carrying the whole code.
[[noreturn]] void ThrowTALMExceptionForLudovaneErrorCode(uint32_t code);

// The host code of an exception, chosen by its dynamic type.
uint32_t TALMExceptionCodeOf(const TALMExceptionBase& e);

// Takes over e (ends it) and answers its host code; throws nothing.
uint32_t TALMExceptionToLudoError(TALMExceptionBase* e) noexcept;

// The same answer without consuming e. It needs no copy, so a lack of memory cannot change the
// answer.
uint32_t
NonDestructiveTALMExceptionToLudoError(const TALMExceptionBase& e,
                                       const TALMRefcountPointer<AllocatorBase>& allocator);

// Runs fn(ctx) inside a host exception frame; answers true when a raise reached the frame,
// with its code in *code. The frame is popped on both paths.
bool TALMCallInHostFrame(void (*fn)(void*), void* ctx, uint32_t* code);

// A copy of e that outlives its handler (in the library's own heap allocator; the memory
// singleton when there is no memory for it). End it with KillMe or throw it with ThrowMe.
TALMExceptionBase* TALMKeepException(const TALMExceptionBase& e) noexcept;

// Runs f() inside a host exception frame and answers its result. A host raise comes back as
// the library exception for its code, thrown after the frame is gone; a library exception
// thrown by f is kept inside the frame and thrown again outside it (any other exception as
// the general failure LSErrGeneral). f must keep nothing with a destructor alive while it calls
// the host; its result must be a plain value.
template <class F> auto TALMGuardedHostCall(F&& f) -> decltype(f()) {
  using R = decltype(f());
  using Fn = std::remove_reference_t<F>;
  struct Ctx {
    Fn* f;
    std::conditional_t<std::is_void<R>::value, char, R> result;
    TALMExceptionBase* error;
    bool foreign;
  };
  static_assert(std::is_void<R>::value || std::is_trivially_copyable<R>::value,
                "a guarded host call answers plain values only");
  Ctx ctx{&f, {}, nullptr, false};
  uint32_t code = 0;
  bool raised = TALMCallInHostFrame(
      [](void* c) {
        Ctx* x = static_cast<Ctx*>(c);
        try {
          if constexpr (std::is_void<R>::value)
            (*x->f)();
          else
            x->result = (*x->f)();
        } catch (const TALMExceptionBase& e) {
          x->error = TALMKeepException(e);
        } catch (...) {
          x->foreign = true;
        }
      },
      &ctx, &code);
  if (raised) ThrowTALMExceptionForLudovaneErrorCode(code);
  if (ctx.error) ctx.error->ThrowMe();
  if (ctx.foreign) throw TALMLudoException(LSErrGeneral);
  if constexpr (!std::is_void<R>::value) return ctx.result;
}

// Runs f() inside a host exception frame and drops any raise: for clean-up that must not
// fail its caller. Answers the raised code, or 0.
template <class F> uint32_t TALMHostCallNoThrow(F&& f) noexcept {
  try {
    TALMGuardedHostCall(f);
  } catch (const TALMExceptionBase& e) {
    return TALMExceptionCodeOf(e);
  } catch (...) {
    return LSErrGeneral;
  }
  return 0;
}

#endif
