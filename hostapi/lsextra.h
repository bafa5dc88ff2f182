// "LSExtra": host texts, cabinets and time objects.
#ifndef HOSTAPI_LSEXTRA_H
#define HOSTAPI_LSEXTRA_H

#include "types.h"

#define HFT_LSExtra_NAME "LSExtra"
#define HFT_LSExtra_VERSION 0x50000u

#define HFT_LSExtra_LIST(X)                                                                        \
  X(LSExtra, 3, TextNew, LSText, (void))                                                           \
  X(LSExtra, 6, TextFromEncoded, LSText, (const char* bytes, LSHostEncoding encoding))             \
  X(LSExtra, 12, TextDestroy, void, (LSText text))                                                 \
  X(LSExtra, 23, TextEncodedBytes, const char*, (LSText text, LSHostEncoding encoding))            \
  X(LSExtra, 40, TextReplaceAll, void, (LSText text, const char* find, LSText replacement))

#endif
