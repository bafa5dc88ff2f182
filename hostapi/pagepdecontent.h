// "PagePDEContent": the content of a page as elements.
#ifndef HOSTAPI_PAGEPDECONTENT_H
#define HOSTAPI_PAGEPDECONTENT_H

#include "types.h"

#define HFT_PagePDEContent_NAME "PagePDEContent"
#define HFT_PagePDEContent_VERSION 0x50000u

/* Raises and ownership. The host owns a page's content: it lives while the page's document is
   open and the content is acquired; a released content or element, or one of a closed document,
   raises LSErrBadHandle.
   AcquirePageContent  the page's content, counted; LSErrBadParameter for a page of no document,
                   LSErrBadHandle for a page of a closed document, LSErrContentLimit past the
                   host's limits, LSErrContentDecode for a content stream (the page's or a
                   form's it draws) that cannot be decoded, LSErrPDFBadFile or
                   LSErrPDFBadObject for content qpdf cannot read.
   ReleasePageContent  drops one count; the content goes with the last one. No raise beyond the
                   page's check; a page whose content was never acquired is no error. */
#define HFT_PagePDEContent_LIST(X)                                                                 \
  /* The page's content as elements, acquired (counted) until 2 releases it; null when the         \
     page has none the host can read. Raises LSErrContentLimit past the host's limits. */          \
  X(PagePDEContent, 1, AcquirePageContent, PDEContent, (PDPage page, uint32_t extension))          \
  X(PagePDEContent, 2, ReleasePageContent, void, (PDPage page, uint32_t extension))

#endif
