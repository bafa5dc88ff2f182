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

/* Raises and ownership. Texts (LSText) made by a call are the caller's, destroyed with TextDestroy;
   cabinets made by a call are the caller's, destroyed with CabDestroy. An unknown encoding or
   code raises LSErrBadParameter.
   TextNew, TextFrom..., TextDup  a new text the caller destroys; LSErrBadParameter for a
                   negative length or (TextFromEncoded, TextFromPDFString) no bytes.
   TextSet..., TextAppend, TextReplace..., TextMakeEmpty, TextSetCountry/Language  change the
                   caller's text; TextReplaceAll raises LSErrBadParameter for an empty find.
   TextUnicode, TextEncodedBytes, TextCodedBytes  the text's own buffer, valid until the text
                   changes or is destroyed.
   TextUnicodeCopy, TextEncodedCopy, TextCodedCopy, TextPDFStringCopy  a copy the caller frees
                   with LudoSupport Free.
   TextBestEncoding, TextCompare, TextCompareCase, TextIsEmpty, TextForDisplay, TextFilter
                   no raise beyond the rule.
   CabNew, CabNewFromDefaults, CabDup  a new cabinet the caller destroys; LSErrBadParameter
                   without a defaults descriptor.
   CabDestroy      destroys the cabinet and all it owns (texts, sub-cabinets, binary blocks,
                   paths; pointer entries through their destroy procedure).
   Cab... with a key  LSErrBadParameter for an empty key; a missing key answers the default
                   (or null).
   CabGetText, CabGetCab, CabGetString, CabGetBinary, CabGetPointer  the cabinet's own, valid
                   while the entry stays.
   CabPutText, CabPutCab, CabPutBinary, CabPutPath, CabPutPointer  the cabinet takes the value
                   over; LSErrBadParameter for a sub-cabinet that belongs to another cabinet or
                   holds this one, a null text or string, a negative binary size.
   CabDetachCab    the sub-cabinet, now the caller's; null when there is none.
   CabGetPath      a path the caller releases (LudoSupport PathRelease).
   CabEnum         LSErrBadParameter without a procedure.
   CabMerge        LSErrBadParameter for an unknown mode.
   TimeNew         a time object the caller destroys (TimeDestroy).
   TimeDestroy, TimeSetRec, TimeGetRec, TimeToLocal  LSErrBadHandle for a time object that is
                   not live; LSErrBadParameter without a record, or (TimeToLocal) for a date out
                   of range. */
#define HFT_LSExtra_LIST(X)                                                                        \
  X(LSExtra, 3, TextNew, LSText, (void))                                                           \
  X(LSExtra, 4, TextFromUnicode, LSText, (const void* data, LSUnicodeFormat format))               \
  X(LSExtra, 5, TextFromUnicodeLen, LSText,                                                        \
    (const void* data, LSUnicodeFormat format, int32_t byteLength))                                \
  X(LSExtra, 6, TextFromEncoded, LSText, (const char* bytes, LSHostEncoding encoding))             \
  X(LSExtra, 7, TextFromEncodedLen, LSText,                                                        \
    (const char* bytes, int32_t byteLength, LSHostEncoding encoding))                              \
  X(LSExtra, 8, TextFromCoded, LSText, (const char* bytes, int32_t code))                          \
  X(LSExtra, 9, TextFromCodedLen, LSText, (const char* bytes, int32_t byteLength, int32_t code))   \
  X(LSExtra, 10, TextFromPDFString, LSText, (const char* bytes))                                   \
  X(LSExtra, 11, TextFromPDFStringLen, LSText, (const char* bytes, int32_t byteLength))            \
  X(LSExtra, 12, TextDestroy, void, (LSText text))                                                 \
  X(LSExtra, 13, TextSetUnicode, void, (LSText text, const void* data, LSUnicodeFormat format))    \
  X(LSExtra, 14, TextSetUnicodeLen, void,                                                          \
    (LSText text, const void* data, LSUnicodeFormat format, int32_t byteLength))                   \
  X(LSExtra, 15, TextSetEncoded, void, (LSText text, const char* bytes, LSHostEncoding encoding))  \
  X(LSExtra, 19, TextSetBytes, void, (LSText text, const char* bytes))                             \
  X(LSExtra, 21, TextUnicode, const uint16_t*, (LSText text))                                      \
  X(LSExtra, 22, TextUnicodeCopy, void*, (LSText text, LSUnicodeFormat format))                    \
  X(LSExtra, 23, TextEncodedBytes, const char*, (LSText text, LSHostEncoding encoding))            \
  X(LSExtra, 24, TextEncodedCopy, char*, (LSText text, LSHostEncoding encoding))                   \
  X(LSExtra, 25, TextCodedBytes, const char*, (LSText text, int32_t code))                         \
  X(LSExtra, 26, TextCodedCopy, char*, (LSText text, int32_t code))                                \
  X(LSExtra, 27, TextPDFStringCopy, char*, (LSText text, int32_t * byteLength))                    \
  X(LSExtra, 28, TextBestEncoding, LSHostEncoding, (LSText text, LSHostEncoding preferred))        \
  X(LSExtra, 31, TextSetCountry, void, (LSText text, uint16_t country))                            \
  X(LSExtra, 33, TextSetLanguage, void, (LSText text, uint16_t language))                          \
  X(LSExtra, 34, TextAppend, void, (LSText text, LSText other))                                    \
  X(LSExtra, 36, TextSetText, void, (LSText text, LSText other))                                   \
  X(LSExtra, 37, TextDup, LSText, (LSText text))                                                   \
  X(LSExtra, 38, TextCompare, int32_t, (LSText a, LSText b))                                       \
  X(LSExtra, 39, TextReplaceText, void, (LSText text, LSText find, LSText replacement))            \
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
    (LSCab cab, const char* key, LSFileSys* fsOut, LSPathName* pathOut))                           \
  X(LSExtra, 90, TextIsEmpty, LSBool, (LSText text))                                               \
  X(LSExtra, 91, TextForDisplay, void, (LSText text))                                              \
  X(LSExtra, 92, TextFromInt32, LSText, (int32_t value))                                           \
  X(LSExtra, 93, TextFromUns32, LSText, (uint32_t value))                                          \
  X(LSExtra, 94, TextMakeEmpty, void, (LSText text))                                               \
  X(LSExtra, 98, TimeNew, LSTime, (void))                                                          \
  X(LSExtra, 102, TimeDestroy, void, (LSTime time))                                                \
  X(LSExtra, 109, TimeToLocal, void, (LSTime time))                                                \
  X(LSExtra, 111, TimeSetRec, void, (LSTime time, const LSTimeRec* rec))                           \
  X(LSExtra, 120, TimeGetRec, void, (LSTime time, LSTimeRec * rec))                                \
  X(LSExtra, 139, TextCompareCase, int32_t, (LSText a, LSText b))                                  \
  X(LSExtra, 141, TextFilter, void, (LSText text, uint16_t filter))

#endif
