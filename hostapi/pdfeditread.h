// "PDFEditRead": page content elements, read side.
#ifndef HOSTAPI_PDFEDITREAD_H
#define HOSTAPI_PDFEDITREAD_H

#include "types.h"

#define HFT_PDFEditRead_NAME "PDFEditRead"
#define HFT_PDFEditRead_VERSION 0x60000u

#define HFT_PDFEditRead_LIST(X)

#endif
