// "PDSWrite": structure tree, write side (imported, never called).
#ifndef HOSTAPI_PDSWRITE_H
#define HOSTAPI_PDSWRITE_H

#include "types.h"

#define HFT_PDSWrite_NAME "PDSWrite"
#define HFT_PDSWrite_VERSION 0x40000u

#define HFT_PDSWrite_LIST(X)

#endif
