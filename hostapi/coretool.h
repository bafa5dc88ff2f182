// "CoreTool": table import by name, object facts and text conversions.
#ifndef HOSTAPI_CORETOOL_H
#define HOSTAPI_CORETOOL_H

#include "types.h"

#define HFT_CoreTool_NAME "CoreTool"
#define HFT_CoreTool_VERSION 0x80070005u

/* Status of the text conversions (CoreTool 3 and 4). */
#define LSConvOK 0
#define LSConvUnrepresentable                                                                      \
  1                      /* a character has no form in the target; a substitute was written */
#define LSConvTooSmall 2 /* the destination is too small; what fits was written */
#define LSConvNoMemory 4 /* the host ran out of memory */

#ifdef __cplusplus
extern "C" {
#endif
/* CoreTool 229: how an object document is written as a transport file. */
typedef struct _t_KelSaveRec {
  uint32_t size;      /* sizeof(KelSaveRec) */
  const char* header; /* "%KWB-1.0": five bytes for "%PDF-", then the version "d.d" */
  uint32_t reserved[5];
} KelSaveRec;
#ifdef __cplusplus
}
#endif

/* Raises and ownership:
   BytesToUnicode, UnicodeToBytes  write into the caller's buffer and answer the bytes written
                   (without a buffer: the bytes needed); the status tells a substitute, a short
                   buffer or no memory; LSErrBadParameter for a negative count or no bytes.
   UnicodeFind     a pointer into haystack, or null; LSErrBadParameter without both texts.
   BestEncoding    no raise beyond the rule.
   ObjectCount     the document's object count (docs/documents.md).
   FileSpecEmbeddedFile  the embedded file stream of a file-specification dictionary (EF's UF,
                   else its F), or the null object; the null object for a non-dictionary.
   EmbeddedFileIsValid  1 when the object is a stream, else 0; no raise beyond the rule.
   TableImport     as Core TableByAtom.
   ObjectID, ObjectGeneration  as Kel ObjNumber and ObjGeneration.
   KelDocSave      writes the whole document at the file's position (the file stays the
                   caller's); LSErrBadParameter for a record of the wrong size or a header
                   not of that form, LSErrFileWrite when the file takes fewer bytes.
   WordGetCharTypes  of a word of the running enumeration (PDModel's rule); no other raise.
   TimeNow         fills the caller's record; LSErrBadParameter without one, LSErrGeneral when
                   the local time is not known. */
#define HFT_CoreTool_LIST(X)                                                                       \
  X(CoreTool, 3, BytesToUnicode, int32_t,                                                          \
    (LSHostEncoding encoding, const char* bytes, int32_t byteCount, char* destination,             \
     int32_t destinationSize, int32_t* status))                                                    \
  X(CoreTool, 4, UnicodeToBytes, int32_t,                                                          \
    (LSHostEncoding encoding, const char* units, int32_t byteCount, char* destination,             \
     int32_t destinationSize, int32_t* status))                                                    \
  X(CoreTool, 9, UnicodeFind, const uint16_t*, (const uint16_t* haystack, const uint16_t* needle)) \
  X(CoreTool, 59, BestEncoding, LSHostEncoding, (const char* units, int32_t byteCount))            \
  /* The character-type bits of a word (PDWordUnmappedChar). */                                    \
  X(CoreTool, 94, WordGetCharTypes, uint32_t, (PDWord word))                                       \
  X(CoreTool, 104, ObjectCount, int32_t, (KelDoc doc))                                             \
  X(CoreTool, 141, FileSpecEmbeddedFile, KelObj, (KelObj dict))                                    \
  X(CoreTool, 161, EmbeddedFileIsValid, int16_t, (KelObj file))                                    \
  X(CoreTool, 218, TableImport, HFT, (LSAtom name, uint32_t version))                              \
  X(CoreTool, 229, KelDocSave, void,                                                               \
    (KelDoc doc, LSFile file, uint32_t flags, const KelSaveRec* rec))                              \
  X(CoreTool, 277, ObjectID, uint32_t, (KelObj obj))                                               \
  X(CoreTool, 279, ObjectGeneration, uint32_t, (KelObj obj))                                       \
  X(CoreTool, 327, TimeNow, void, (LSTimeRec * rec))

#endif
