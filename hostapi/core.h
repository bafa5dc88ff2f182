// "Core": exception frames, atoms, callbacks and table lookup.
#ifndef HOSTAPI_CORE_H
#define HOSTAPI_CORE_H

#include "hft.h"

#define HFT_Core_NAME "Core"
#define HFT_Core_VERSION 0x40000u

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
