// "PDSRead": structure tree, read side.
//
// Elements, the root and role maps are KelObj dictionaries of the document; kinds and types
// are atoms. Nothing answered is owned by the caller. Every call raises LSErrBadHandle for a
// stale handle and LSErrPDFBadObject for an object that is not what the call reads;
// LSErrStructTreeShape where a /P chain loops or nests deeper than the host follows.
#ifndef HOSTAPI_PDSREAD_H
#define HOSTAPI_PDSREAD_H

#include "types.h"

#define HFT_PDSRead_NAME "PDSRead"
#define HFT_PDSRead_VERSION 0x50000u

/* The kinds of a structure element's kids (PDSRead 17 and 28 answer their atoms). */
#define PDSKindStructElem "StructElem"
#define PDSKindMarkedContent "MC"
#define PDSKindObjectRef "OBJR"

/* Raises and ownership: the rule at the top of this file, and
   StructTreeRootGetKid, StructElementGetKidKind, StructElementGetKid  LSErrBadParameter for an
                   index outside the kids; the kid, page and container written are the document's.
   RoleMapGetMapping  LSErrBadParameter for a type atom that was never made.
   MarkedContentGetStructElement  LSErrBadParameter for an element that is not a container, and
                   PDFEditRead's rule for the container.
   StructElementGetAlt, StructElementGetActualText  the text is copied into the caller's
                   buffer, cut to its size; no raise for a short buffer. */
#define HFT_PDSRead_LIST(X)                                                                        \
  /* Non-zero when the document has a valid structure tree (a root whose /K graph has no           \
     cycle); writes its root (root may be null). */                                                \
  X(PDSRead, 1, GetStructTreeRoot, LSBool, (PDDoc doc, KelObj * root))                             \
  X(PDSRead, 2, StructTreeRootGetNumKids, int32_t, (KelObj root))                                  \
  X(PDSRead, 3, StructTreeRootGetKid, void, (KelObj root, int32_t index, KelObj * kid))            \
  X(PDSRead, 4, StructTreeRootGetRoleMap, LSBool, (KelObj root, KelObj * roleMap))                 \
  /* The element's /S, LSAtomNull when it has none. */                                             \
  X(PDSRead, 7, StructElementGetType, LSAtom, (KelObj element))                                    \
  /* False (and the null parent, *isRoot true) for an element without a parent. */                 \
  X(PDSRead, 8, StructElementGetParent, LSBool,                                                    \
    (KelObj element, KelObj * parent, LSBool * parentIsRoot))                                      \
  /* Length in bytes of the /Alt text in UTF-8; copies at most size - 1 bytes and a zero when      \
     buffer is not null. */                                                                        \
  X(PDSRead, 15, StructElementGetAlt, int32_t, (KelObj element, char* buffer, int32_t size))       \
  X(PDSRead, 16, StructElementGetNumKids, int32_t, (KelObj element))                               \
  /* The kind atom of kid index; optional outputs: the kid, its MCID (-1 when none) and page.      \
   */                                                                                              \
  X(PDSRead, 17, StructElementGetKidKind, LSAtom,                                                  \
    (KelObj element, int32_t index, KelObj * kid, int32_t * mcid, KelObj * page))                  \
  /* The document's structure tree root. */                                                        \
  X(PDSRead, 20, StructElementGetRoot, KelObj, (KelObj element))                                   \
  /* The element owning the marked content of a container of the page; null for none. */           \
  X(PDSRead, 22, MarkedContentGetStructElement, KelObj, (KelObj page, PDEElement container))       \
  /* The element owning an annotation (its /StructParent in the parent tree); null for none.       \
   */                                                                                              \
  X(PDSRead, 23, AnnotGetStructElement, KelObj, (KelObj annot))                                    \
  /* The standard type the role map gives type, LSAtomNull when it maps nothing. */                \
  X(PDSRead, 24, RoleMapGetMapping, LSAtom, (KelObj roleMap, LSAtom type))                         \
  /* As 17, also writing the marked-content container of an MC kid where the host has one. */      \
  X(PDSRead, 28, StructElementGetKid, LSAtom,                                                      \
    (KelObj element, int32_t index, KelObj * kid, int32_t * mcid, PDEElement * container,          \
     KelObj * page))                                                                               \
  X(PDSRead, 29, StructElementGetActualText, int32_t,                                              \
    (KelObj element, char* buffer, int32_t size))                                                  \
  X(PDSRead, 33, StructElementHasLang, LSBool, (KelObj element))

#endif
