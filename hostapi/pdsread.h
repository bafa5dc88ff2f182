// "PDSRead": structure tree, read side.
#ifndef HOSTAPI_PDSREAD_H
#define HOSTAPI_PDSREAD_H

#include "types.h"

#define HFT_PDSRead_NAME "PDSRead"
#define HFT_PDSRead_VERSION 0x50000u

#define HFT_PDSRead_LIST(X)

#endif
