// "LSExtra": host texts, cabinets and time objects.
#ifndef HOSTAPI_LSEXTRA_H
#define HOSTAPI_LSEXTRA_H

#include "types.h"

#define HFT_LSExtra_NAME "LSExtra"
#define HFT_LSExtra_VERSION 0x50000u

#define HFT_LSExtra_LIST(X)                                                                        \
  X(LSExtra, 3, TextNew, LSText, (void))                                                           \
  X(LSExtra, 4, TextFromUnicode, LSText, (const void* units, uint16_t format))                     \
  X(LSExtra, 6, TextFromEncoded, LSText, (const char* bytes, LSHostEncoding encoding))             \
  X(LSExtra, 12, TextDestroy, void, (LSText text))                                                 \
  X(LSExtra, 13, TextSetUnicode, void, (LSText text, const void* units, uint16_t format))          \
  X(LSExtra, 15, TextSetEncoded, void, (LSText text, const char* bytes, LSHostEncoding encoding))  \
  X(LSExtra, 19, TextSetBytes, void, (LSText text, const char* bytes))                             \
  X(LSExtra, 21, TextUnicode, const uint16_t*, (LSText text))                                      \
  X(LSExtra, 22, TextUnicodeCopy, void*, (LSText text, uint16_t format))                           \
  X(LSExtra, 23, TextEncodedBytes, const char*, (LSText text, LSHostEncoding encoding))            \
  X(LSExtra, 37, TextDup, LSText, (LSText text))                                                   \
  X(LSExtra, 38, TextCompare, int32_t, (LSText a, LSText b))                                       \
  X(LSExtra, 40, TextReplaceAll, void, (LSText text, const char* find, LSText replacement))        \
  X(LSExtra, 90, TextIsEmpty, LSBool, (LSText text))                                               \
  X(LSExtra, 91, TextForDisplay, void, (LSText text))                                              \
  X(LSExtra, 94, TextMakeEmpty, void, (LSText text))

#endif
