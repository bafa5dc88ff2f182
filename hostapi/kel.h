// "Kel": low-level PDF objects (KelObj, eight bytes by value) and object documents (KelDoc).
#ifndef HOSTAPI_KEL_H
#define HOSTAPI_KEL_H

#include "types.h"

#define HFT_Kel_NAME "Kel"
#define HFT_Kel_VERSION 0x40000u

/* Object kinds (Kel 2). An indirect object answers the kind of the object it refers to. */
typedef int32_t KelType;
#define KelNull ((KelType)0)
#define KelInteger ((KelType)1)
#define KelFixed ((KelType)2)
#define KelBoolean ((KelType)3)
#define KelName ((KelType)4)
#define KelString ((KelType)5)
#define KelDict ((KelType)6)
#define KelArray ((KelType)7)
#define KelStream ((KelType)8)

#ifdef __cplusplus
extern "C" {
#endif
/* Kel 4: a dictionary gives (key name, value) per entry; an array (element, null). Answer
   false to stop. */
typedef LSBool (*KelEnumProc)(KelObj a, KelObj b, void* client);
/* Kel 47: one call per end-of-file marker, with its byte offset in the file. */
typedef LSBool (*KelEOFProc)(KelDoc doc, int32_t offset, void* client);

/* Kel 38: open a file as an object document. */
typedef struct _t_KelOpenRec {
  uint32_t size; /* sizeof(KelOpenRec) */
  uint32_t one;
  LSFileSys fileSys;
  LSPathName path;
  const char* header; /* the header prefix the file carries in place of "%PDF-" */
} KelOpenRec;
#ifdef __cplusplus
}
#endif

/* Raises and ownership. Objects belong to their document: a KelObj is a value, valid until its
   document closes or the object is destroyed (Destroy); using it afterwards raises
   LSErrBadHandle. An object of the wrong kind raises LSErrPDFBadObject ("... is a name, not a
   dictionary"), as does an object qpdf cannot read.
   Equal, IsIndirect, Hash, Compare, ObjNumber, ObjGeneration, IsCompressed  no raise beyond
                   the handle check.
   GetType         KelNull for the null object.  GetDoc  null for the null object.
   Enum            LSErrBadParameter without a procedure; a document closed by the procedure
                   stops it with LSErrBadHandle.
   GetNull         the null object; no raise.
   NewInteger ... NewDict, NewString  an object of doc (indirect when asked); LSErrBadParameter
                   for a negative size or length.
   Destroy         frees a direct object's handle, or makes an indirect object null.
   IntegerValue, FixedValue, BooleanValue, NameValue  LSErrPDFBadObject for another kind.
   StringValue     bytes the host keeps, valid until the string changes or goes.
   StringCopy      a copy the caller frees with LudoSupport Free; LSErrNoMemory without memory.
   DictGet, DictPut, DictRemove, DictKnown  LSErrBadParameter for a key atom without a name,
                   and (DictPut) for a value of another document or a container put into itself.
   ArrayGet, ArrayRemoveAt  LSErrPDFBadObject for an index out of range.
   ArrayPut        LSErrBadParameter for a negative index or one far past the end.
   ArrayRemoveObj  LSErrBadParameter when the array does not hold the element.
   StreamLength    LSErrPDFBadObject for data that cannot be read or is over 2 GB.
   StreamDict      the stream's dictionary, owned by the document.
   StreamOpen      a stream the caller closes with LudoSupport StreamClose; LSErrPDFBadObject for
                   data that cannot be decoded or is too large.
   Catalog, InfoDict  objects of the document (InfoDict: null when it has none).
   DocOpen         a document the caller closes with DocClose; LSErrBadParameter for a bad
                   record, LSErrFileNotFound, LSErrPDFBadFile and the file errors.
   DocClose        LSErrBadParameter for the object document of a PDF document (it closes with
                   the PDF document).
   DocNew          an empty document the caller closes with DocClose.
   EnumEOFs        LSErrBadParameter without a procedure; false when the file cannot be read.
   CopyTo          the copy belongs to target.
   DocOverhead     false when the trailer has no /ID; writes the caller's out-values.
   ArrayLength     LSErrPDFBadObject for an object that is not an array. */
#define HFT_Kel_LIST(X)                                                                            \
  X(Kel, 1, Equal, LSBool, (KelObj a, KelObj b))                                                   \
  X(Kel, 2, GetType, KelType, (KelObj obj))                                                        \
  X(Kel, 3, IsIndirect, LSBool, (KelObj obj))                                                      \
  X(Kel, 4, Enum, LSBool, (KelObj obj, KelEnumProc proc, void* client))                            \
  X(Kel, 5, GetDoc, KelDoc, (KelObj obj))                                                          \
  X(Kel, 6, GetNull, KelObj, (void))                                                               \
  X(Kel, 7, NewInteger, KelObj, (KelDoc doc, LSBool indirect, int32_t value))                      \
  X(Kel, 8, NewFixed, KelObj, (KelDoc doc, LSBool indirect, LSFixed value))                        \
  X(Kel, 9, NewBoolean, KelObj, (KelDoc doc, LSBool indirect, LSBool value))                       \
  X(Kel, 10, NewName, KelObj, (KelDoc doc, LSBool indirect, LSAtom name))                          \
  X(Kel, 11, NewString, KelObj, (KelDoc doc, LSBool indirect, const char* bytes, int32_t length))  \
  X(Kel, 12, NewArray, KelObj, (KelDoc doc, LSBool indirect, int32_t count))                       \
  X(Kel, 13, NewDict, KelObj, (KelDoc doc, LSBool indirect, int32_t count))                        \
  X(Kel, 15, Destroy, void, (KelObj obj))                                                          \
  X(Kel, 16, IntegerValue, int32_t, (KelObj obj))                                                  \
  X(Kel, 17, FixedValue, LSFixed, (KelObj obj))                                                    \
  X(Kel, 18, BooleanValue, LSBool, (KelObj obj))                                                   \
  X(Kel, 19, NameValue, LSAtom, (KelObj obj))                                                      \
  X(Kel, 20, StringValue, const char*, (KelObj obj, int32_t * length))                             \
  X(Kel, 21, DictGet, KelObj, (KelObj dict, LSAtom key))                                           \
  X(Kel, 22, DictPut, void, (KelObj dict, LSAtom key, KelObj value))                               \
  X(Kel, 23, DictRemove, void, (KelObj dict, LSAtom key))                                          \
  X(Kel, 24, DictKnown, LSBool, (KelObj dict, LSAtom key))                                         \
  X(Kel, 25, ArrayGet, KelObj, (KelObj array, int32_t index))                                      \
  X(Kel, 26, ArrayPut, void, (KelObj array, int32_t index, KelObj value))                          \
  X(Kel, 28, ArrayRemoveObj, void, (KelObj array, KelObj element))                                 \
  X(Kel, 29, ArrayLength, int32_t, (KelObj array))                                                 \
  X(Kel, 30, StreamLength, int32_t, (KelObj stream))                                               \
  X(Kel, 31, StreamDict, KelObj, (KelObj stream))                                                  \
  X(Kel, 32, StreamOpen, LSStm, (KelObj stream, int32_t mode))                                     \
  X(Kel, 34, Catalog, KelObj, (KelDoc doc))                                                        \
  X(Kel, 35, InfoDict, KelObj, (KelDoc doc))                                                       \
  X(Kel, 38, DocOpen, KelDoc, (KelOpenRec * rec))                                                  \
  X(Kel, 39, DocClose, void, (KelDoc doc))                                                         \
  X(Kel, 40, DocNew, KelDoc, (int32_t flags))                                                      \
  X(Kel, 43, ObjNumber, uint32_t, (KelObj obj))                                                    \
  X(Kel, 44, ObjGeneration, uint16_t, (KelObj obj))                                                \
  X(Kel, 47, EnumEOFs, LSBool, (KelDoc doc, KelEOFProc proc, void* client))                        \
  X(Kel, 50, Hash, uint32_t, (KelObj obj))                                                         \
  X(Kel, 51, CopyTo, KelObj, (KelObj obj, KelDoc target, LSBool flag))                             \
  X(Kel, 52, ArrayRemoveAt, void, (KelObj array, int32_t index))                                   \
  X(Kel, 57, StringCopy, char*, (KelObj obj, int32_t * length))                                    \
  X(Kel, 59, DocOverhead, LSBool,                                                                  \
    (KelDoc doc, int32_t * a, int32_t * b, int32_t * c, int32_t * d))                              \
  X(Kel, 60, Compare, int32_t, (KelObj a, KelObj b))                                               \
  X(Kel, 63, IsCompressed, LSBool, (KelObj obj))

#endif
