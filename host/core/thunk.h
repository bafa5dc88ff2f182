// Filling host tables. Every slot is a thin generated thunk over an ordinary C++
// implementation: the thunk catches what the implementation throws, leaves every C++ scope,
// and only then raises, so no long jump ever crosses a live C++ object.
#ifndef HOST_CORE_THUNK_H
#define HOST_CORE_THUNK_H

#include "faults.h"
#include "frames.h"
#include "hostapi/tables.h"

#include <type_traits>

namespace host {

template <auto F> struct Thunk;
template <class R, class... A, R (*F)(A...)> struct Thunk<F> {
  static R call(A... a) {
    if (faults::detail::gCountdown > 0 &&
        faults::detail::hit(reinterpret_cast<HFTEntry>(&Thunk::call)))
      raise(faults::detail::code());
    LSErrorCode code;
    {
      try {
        return F(a...);
      } catch (...) {
        code = codeOfCurrentException();
      }
    }
    raise(code);
  }
};

[[noreturn]] void raiseNotImplemented(const char* table, int selector);

// What an unfilled slot holds: a procedure of the slot's own signature that raises.
template <class Proto, const char* const* Table, int Sel> struct Unfilled;
template <class R, class... A, const char* const* Table, int Sel>
struct Unfilled<R (*)(A...), Table, Sel> {
  static R call(A...) { raiseNotImplemented(*Table, Sel); }
};

} // namespace host

// HOST_FILL(table, Core, Atom, implAtom): the implementation must have the slot's exact
// signature; a mismatch is a compile error.
#define HOST_FILL(table, T, name, impl)                                                            \
  do {                                                                                             \
    static_assert(std::is_same<decltype(&impl), T##_##name##_proto>::value,                        \
                  #impl " does not have the signature of " #T " " #name);                          \
    (table).set(T##_##name##_sel, reinterpret_cast<HFTEntry>(&::host::Thunk<&impl>::call));        \
  } while (0)

// For the few slots that must not be wrapped: raise and the frame calls themselves.
#define HOST_FILL_RAW(table, T, name, impl)                                                        \
  do {                                                                                             \
    static_assert(std::is_same<decltype(&impl), T##_##name##_proto>::value,                        \
                  #impl " does not have the signature of " #T " " #name);                          \
    (table).set(T##_##name##_sel, reinterpret_cast<HFTEntry>(&impl));                              \
  } while (0)

#endif
