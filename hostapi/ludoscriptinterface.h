// "LudoScriptInterface": script interface (optional; this host has none).
#ifndef HOSTAPI_LUDOSCRIPTINTERFACE_H
#define HOSTAPI_LUDOSCRIPTINTERFACE_H

#include "types.h"

#define HFT_LudoScriptInterface_NAME "LudoScriptInterface"
#define HFT_LudoScriptInterface_VERSION 0x70000u

/* Raises and ownership: this host offers no such table (the library takes its path for its
   absence); a host that does answers BestEncoding as CoreTool BestEncoding, with a preference. */
#define HFT_LudoScriptInterface_LIST(X)                                                            \
  X(LudoScriptInterface, 1, BestEncoding, LSHostEncoding,                                          \
    (const char* units, int32_t byteCount, LSHostEncoding preferred))

#endif
