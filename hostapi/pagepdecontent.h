// "PagePDEContent": the content of a page as elements.
#ifndef HOSTAPI_PAGEPDECONTENT_H
#define HOSTAPI_PAGEPDECONTENT_H

#include "types.h"

#define HFT_PagePDEContent_NAME "PagePDEContent"
#define HFT_PagePDEContent_VERSION 0x50000u

#define HFT_PagePDEContent_LIST(X)                                                                 \
  /* The page's content as elements, acquired (counted) until 2 releases it; null when the         \
     page has none the host can read. Raises LSErrContentLimit past the host's limits. */          \
  X(PagePDEContent, 1, AcquirePageContent, PDEContent, (PDPage page, uint32_t extension))          \
  X(PagePDEContent, 2, ReleasePageContent, void, (PDPage page, uint32_t extension))

#endif
