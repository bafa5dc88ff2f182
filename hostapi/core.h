// "Core": exception frames, atoms, callbacks and table lookup.
#ifndef HOSTAPI_CORE_H
#define HOSTAPI_CORE_H

#include "hft.h"

#define HFT_Core_NAME "Core"
#define HFT_Core_VERSION 0x40000u

/* Raises and ownership:
   Raise           raises code to the innermost frame; never returns.
   PushFrame       pushes the caller's frame; the caller pops it (PopFrame) on every path.
   PopFrame        pops the innermost frame.
   ErrorCode       the code of the raise being handled; no raise.
   Atom            the atom of text, made when new; LSErrBadParameter for null text,
                   LSErrAtomTableFull when the 16-bit table is full.
   AtomExists      false (and no atom) for a text never made an atom; no raise.
   AtomText        the host's text of an atom, valid while the host runs; null for no atom.
   CallbackCreate  a callback the host keeps until CallbackDestroy or the extension unloads;
                   LSErrBadParameter for a null procedure.
   CallbackDestroy forgets a callback.
   TableByAtom     the table of that name at least that version, or null; the host owns it. */
#define HFT_Core_LIST(X)                                                                           \
  X(Core, 1, Raise, void, (LSErrorCode code))                                                      \
  X(Core, 2, PushFrame, void, (void* frame, LSRestoreProc restore))                                \
  X(Core, 3, PopFrame, void, (void))                                                               \
  X(Core, 4, ErrorCode, LSErrorCode, (void))                                                       \
  X(Core, 5, Atom, LSAtom, (const char* text))                                                     \
  X(Core, 6, AtomExists, LSBool, (const char* text, LSAtom* out))                                  \
  X(Core, 7, AtomText, const char*, (LSAtom atom))                                                 \
  X(Core, 8, CallbackCreate, LSCallback, (uint32_t extensionID, LSProc proc))                      \
  X(Core, 9, CallbackDestroy, void, (LSCallback callback))                                         \
  X(Core, 10, TableByAtom, HFT, (LSAtom name, uint32_t version))

#endif
