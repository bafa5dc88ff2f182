// "PDSysFont": system fonts (imported, never called).
#ifndef HOSTAPI_PDSYSFONT_H
#define HOSTAPI_PDSYSFONT_H

#include "types.h"

#define HFT_PDSysFont_NAME "PDSysFont"
#define HFT_PDSysFont_VERSION 0x40000u

#define HFT_PDSysFont_LIST(X)

#endif
