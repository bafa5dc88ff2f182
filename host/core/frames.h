// The host's exception frames: Core 1-4, and the guard through which the host calls into
// the library so that a raise in there comes back as a HostError.
#ifndef HOST_CORE_FRAMES_H
#define HOST_CORE_FRAMES_H

#include "error.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace host {

[[noreturn]] void raise(LSErrorCode code);
void pushFrame(void* frame, LSRestoreProc restore);
void popFrame();
LSErrorCode currentErrorCode();
std::size_t frameDepth();

// Runs fn(ctx) inside a host frame. Answers true when a raise reached the frame, with its
// code in *code. fn must hold nothing with a destructor when it calls code that may raise.
bool callGuarded(void (*fn)(void*), void* ctx, LSErrorCode* code);

// Runs f() inside a host frame; a raise that reaches it becomes a HostError thrown here,
// after the frame is gone, so C++ unwinds normally from then on. f must only call into code
// that follows the raise convention (the library, a table slot) and keep nothing with a
// destructor alive across that call.
template <class F> auto guarded(F&& f) -> decltype(f()) {
  using R = decltype(f());
  using Fn = std::remove_reference_t<F>;
  struct Ctx {
    Fn* f;
    R* result;
  };
  if constexpr (std::is_void<R>::value) {
    Ctx ctx{&f, nullptr};
    LSErrorCode code = 0;
    if (callGuarded([](void* c) { (*static_cast<Ctx*>(c)->f)(); }, &ctx, &code))
      throw HostError(code, errorMessage(code));
  } else {
    R result{};
    Ctx ctx{&f, &result};
    LSErrorCode code = 0;
    if (callGuarded(
            [](void* c) {
              Ctx* x = static_cast<Ctx*>(c);
              *x->result = (*x->f)();
            },
            &ctx, &code))
      throw HostError(code, errorMessage(code));
    return result;
  }
}

} // namespace host

#endif
