// The host's published interface, as both sides see it: function tables, their selectors,
// and the call layer the library uses to reach them.
//
// A table is an array of function pointers indexed by selector. Each table header lists its
// selectors once, as an X-macro list of entries X(Table, number, Name, return type, (parameters)).
// From that list the library gets one typed call object per selector (Table_Name(...)) and the
// host gets the prototypes its implementations must match, so the two cannot disagree.
//
// Raises and ownership. Each table header has a "Raises and ownership" block saying, per call,
// what it raises besides the rule below and who owns what it answers. The rule for every call:
// a handle the host never made or that is gone (a closed document, a destroyed object, text or
// cabinet) raises LSErrBadHandle; a missing pointer or a size out of range raises
// LSErrBadParameter; a call the host cannot carry out for want of memory raises LSErrNoMemory.
// A raise inside a procedure the caller handed in (an enumeration, a callback) comes back out of
// the call with its own code. What a call answers is the host's, valid as the line says, unless
// the line says the caller owns it and how to free it.
#ifndef HOSTAPI_HFT_H
#define HOSTAPI_HFT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*HFTEntry)(void);
typedef HFTEntry* HFT;

typedef uint16_t LSBool;
typedef uint16_t LSAtom;
typedef uint32_t LSErrorCode;
typedef int32_t LSInt32;
typedef uint32_t LSUns32;

/* No atom: what the atom calls answer when there is none. */
#define LSAtomNull ((LSAtom)0xFFFF)

/* Procedure the host calls with the frame pointer when a raise reaches that frame. */
typedef void (*LSRestoreProc)(void* frame);

/* A host callback, made by Core 8 from one of the caller's procedures. Opaque. */
typedef struct _t_LSCallback* LSCallback;
typedef void (*LSProc)(void);

#ifdef __cplusplus
}

namespace hostapi {

// One typed call through a table slot. Table is the address of the global holding the table,
// so the call reads the global at call time, as a table imported later must be seen.
template <class Proto, HFT* Table, int Sel> struct Call;
template <class R, class... P, HFT* Table, int Sel> struct Call<R (*)(P...), Table, Sel> {
  using Proto = R (*)(P...);
  static constexpr int selector = Sel;
  R operator()(P... p) const { return reinterpret_cast<Proto>((*Table)[Sel])(p...); }
};

} // namespace hostapi

#endif

/* Prototype and selector number of one entry: Table_Name_proto, Table_Name_sel. */
#define HFT_PROTO(T, sel, name, ret, params)                                                       \
  typedef ret(*T##_##name##_proto) params;                                                         \
  enum { T##_##name##_sel = sel };

/* Library side: Table_Name(...) calls through the table held in gTableHFT. */
#define HFT_CALL(T, sel, name, ret, params)                                                        \
  inline constexpr hostapi::Call<T##_##name##_proto, &g##T##HFT, sel> T##_##name{};

#endif
