// "PDModel": documents, pages, annotations, bookmarks, name trees and document facts.
#ifndef HOSTAPI_PDMODEL_H
#define HOSTAPI_PDMODEL_H

#include "types.h"

#define HFT_PDModel_NAME "PDModel"
#define HFT_PDModel_VERSION 0x60000u

#define HFT_PDModel_LIST(X)                                                                        \
  X(PDModel, 138, PageRelease, void, (PDPage page))                                                \
  X(PDModel, 306, HostEncoding, LSHostEncoding, (void))

#endif
