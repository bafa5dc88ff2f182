// "PDFEditRead": page content elements, read side.
#ifndef HOSTAPI_PDFEDITREAD_H
#define HOSTAPI_PDFEDITREAD_H

#include "types.h"

#define HFT_PDFEditRead_NAME "PDFEditRead"
#define HFT_PDFEditRead_VERSION 0x60000u

/* Element type numbers (ElementGetType; docs/page-content.md). This host makes the first seven;
   clips, groups and type 18 are made by other hosts, and a walk takes them as they come. */
#define PDEText 1
#define PDEPath 2
#define PDEImage 3
#define PDEForm 4
#define PDEXObject 6 /* an XObject of a subtype other than Image and Form */
#define PDEShading 8
#define PDEClip 11
#define PDEContainer 12 /* a marked-content sequence */
#define PDEGroup 17
#define PDEOther 18

/* Raises and ownership. Contents and elements are the host's, part of an acquired page content
   (PagePDEContent): they live until its last release or the document closes; a handle past
   that raises LSErrBadHandle. Dictionaries answered are objects of the page's document.
   ContentGetNumElems, ElementGetBBox, ElementGetType  no raise beyond the handle check.
   ContentGetElem  LSErrBadParameter for an index out of range.
   ContainerGetTag, ContainerGetDict, ContainerGetContent  LSErrBadParameter for an element that
                   is not a container; the tag is an atom, the content a part of the page's.
   GroupGetContent LSErrBadParameter always (this host makes no group). */
#define HFT_PDFEditRead_LIST(X)                                                                    \
  X(PDFEditRead, 4, ContentGetNumElems, int32_t, (PDEContent content))                             \
  X(PDFEditRead, 5, ContentGetElem, PDEElement, (PDEContent content, int32_t index))               \
  /* The element's bounding box in page space; the empty rectangle (all zero) for none. */         \
  X(PDFEditRead, 6, ElementGetBBox, void, (PDEElement element, LSFixedRect * box))                 \
  /* The element type number (docs/page-content.md). */                                            \
  X(PDFEditRead, 50, ElementGetType, int32_t, (PDEElement element))                                \
  /* A container's tag, LSAtomNull for an empty tag. */                                            \
  X(PDFEditRead, 60, ContainerGetTag, LSAtom, (PDEElement container))                              \
  /* Non-zero when the container has a property dictionary; writes it (dict may be null). */       \
  X(PDFEditRead, 61, ContainerGetDict, LSBool,                                                     \
    (PDEElement container, KelObj * dict, void* unused))                                           \
  X(PDFEditRead, 62, ContainerGetContent, PDEContent, (PDEElement container))                      \
  /* Elements of type 17 carry content too; this host makes none, so it always raises. */          \
  X(PDFEditRead, 72, GroupGetContent, PDEContent, (PDEElement group))

#endif
