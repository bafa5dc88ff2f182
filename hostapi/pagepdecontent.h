// "PagePDEContent": the content of a page as elements.
#ifndef HOSTAPI_PAGEPDECONTENT_H
#define HOSTAPI_PAGEPDECONTENT_H

#include "types.h"

#define HFT_PagePDEContent_NAME "PagePDEContent"
#define HFT_PagePDEContent_VERSION 0x50000u

#define HFT_PagePDEContent_LIST(X)

#endif
