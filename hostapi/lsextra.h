// "LSExtra": host texts, cabinets and time objects.
#ifndef HOSTAPI_LSEXTRA_H
#define HOSTAPI_LSEXTRA_H

#include "types.h"

#define HFT_LSExtra_NAME "LSExtra"
#define HFT_LSExtra_VERSION 0x50000u

/* Value types of cabinet entries (LSExtra 46). */
#define LSCabBool ((int16_t)0)
#define LSCabInt ((int16_t)1)
#define LSCabAtom ((int16_t)2)
#define LSCabDouble ((int16_t)3)
#define LSCabString ((int16_t)4)
#define LSCabText ((int16_t)5)
#define LSCabBinary ((int16_t)6)
#define LSCabPointer ((int16_t)7)
#define LSCabCab ((int16_t)8)
#define LSCabNull ((int16_t)9)
#define LSCabPath ((int16_t)10)
#define LSCabNone ((int16_t)-1) /* no entry under the key */

#ifdef __cplusplus
extern "C" {
#endif
typedef void (*LSCabDestroyProc)(void* pointer);
typedef LSBool (*LSCabEnumProc)(LSCab cab, const char* key, int16_t type, void* state);

/* One row of a defaults descriptor (LSExtra 42); the list ends with a row whose key is null. */
typedef struct _t_LSCabDefault {
  const char* key;
  uint16_t type; /* LSCabBool, LSCabInt or LSCabNull */
  uint16_t reserved;
  uint32_t value;
  double reserved2;
} LSCabDefault;
#ifdef __cplusplus
}
#endif

/* Merge modes (LSExtra 83). */
#define LSCabMergeFillMissing 1
#define LSCabMergeCopyAll 4
#define LSCabMergeFillMissingToo 6

#define HFT_LSExtra_LIST(X)                                                                        \
  X(LSExtra, 3, TextNew, LSText, (void))                                                           \
  X(LSExtra, 6, TextFromEncoded, LSText, (const char* bytes, LSHostEncoding encoding))             \
  X(LSExtra, 12, TextDestroy, void, (LSText text))                                                 \
  X(LSExtra, 23, TextEncodedBytes, const char*, (LSText text, LSHostEncoding encoding))            \
  X(LSExtra, 40, TextReplaceAll, void, (LSText text, const char* find, LSText replacement))        \
  X(LSExtra, 41, CabNew, LSCab, (void))                                                            \
  X(LSExtra, 42, CabNewFromDefaults, LSCab, (const LSCabDefault* rows))                            \
  X(LSExtra, 43, CabDestroy, void, (LSCab cab))                                                    \
  X(LSExtra, 44, CabNumKeys, int32_t, (LSCab cab))                                                 \
  X(LSExtra, 45, CabKnown, LSBool, (LSCab cab, const char* key))                                   \
  X(LSExtra, 46, CabGetType, int16_t, (LSCab cab, const char* key))                                \
  X(LSExtra, 47, CabEnum, void, (LSCab cab, LSCabEnumProc proc, void* state))                      \
  X(LSExtra, 48, CabRemove, void, (LSCab cab, const char* key))                                    \
  X(LSExtra, 49, CabGetBool, LSBool, (LSCab cab, const char* key, LSBool dflt))                    \
  X(LSExtra, 50, CabPutBool, void, (LSCab cab, const char* key, LSBool value))                     \
  X(LSExtra, 51, CabGetInt, int32_t, (LSCab cab, const char* key, int32_t dflt))                   \
  X(LSExtra, 52, CabPutInt, void, (LSCab cab, const char* key, int32_t value))                     \
  X(LSExtra, 53, CabGetAtom, LSAtom, (LSCab cab, const char* key, LSAtom dflt))                    \
  X(LSExtra, 54, CabPutAtom, void, (LSCab cab, const char* key, LSAtom value))                     \
  X(LSExtra, 55, CabGetDouble, double, (LSCab cab, const char* key, double dflt))                  \
  X(LSExtra, 56, CabPutDouble, void, (LSCab cab, const char* key, double value))                   \
  X(LSExtra, 57, CabGetPointer, void*, (LSCab cab, const char* key, const char* typeName))         \
  X(LSExtra, 59, CabPutPointer, void,                                                              \
    (LSCab cab, const char* key, const char* typeName, void* pointer, LSCabDestroyProc destroy))   \
  X(LSExtra, 62, CabPutCab, void, (LSCab cab, const char* key, LSCab sub))                         \
  X(LSExtra, 63, CabGetCab, LSCab, (LSCab cab, const char* key))                                   \
  X(LSExtra, 64, CabDetachCab, LSCab, (LSCab cab, const char* key))                                \
  X(LSExtra, 65, CabGetString, const char*, (LSCab cab, const char* key))                          \
  X(LSExtra, 68, CabPutString, void, (LSCab cab, const char* key, const char* value))              \
  X(LSExtra, 69, CabGetText, LSText, (LSCab cab, const char* key))                                 \
  X(LSExtra, 71, CabPutText, void, (LSCab cab, const char* key, LSText text))                      \
  X(LSExtra, 72, CabGetBinary, const void*, (LSCab cab, const char* key, int32_t* length))         \
  X(LSExtra, 75, CabPutBinary, void, (LSCab cab, const char* key, void* block, int32_t length))    \
  X(LSExtra, 76, CabPutNull, void, (LSCab cab, const char* key))                                   \
  X(LSExtra, 77, CabMakeEmpty, void, (LSCab cab))                                                  \
  X(LSExtra, 79, CabCopyKeys, void, (LSCab source, LSCab destination))                             \
  X(LSExtra, 80, CabDup, LSCab, (LSCab cab))                                                       \
  X(LSExtra, 82, CabEqual, LSBool, (LSCab a, LSCab b))                                             \
  X(LSExtra, 83, CabMerge, void, (LSCab destination, LSCab source, int32_t mode))                  \
  X(LSExtra, 84, CabPutPath, void, (LSCab cab, const char* key, LSFileSys fs, LSPathName path))    \
  X(LSExtra, 85, CabGetPath, LSBool,                                                               \
    (LSCab cab, const char* key, LSFileSys* fsOut, LSPathName* pathOut))

#endif
