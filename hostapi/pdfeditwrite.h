// "PDFEditWrite": page content editing.
#ifndef HOSTAPI_PDFEDITWRITE_H
#define HOSTAPI_PDFEDITWRITE_H

#include "types.h"

#define HFT_PDFEditWrite_NAME "PDFEditWrite"
#define HFT_PDFEditWrite_VERSION 0x60000u

/* Raises and ownership. FormGetContent  the form's content, a part of the page's acquired
   content (PDFEditRead's rule); LSErrBadParameter for an element that is not a form XObject,
   LSErrBadHandle for a released element. */
#define HFT_PDFEditWrite_LIST(X)                                                                   \
  /* The content of a form XObject element (type 4). */                                            \
  X(PDFEditWrite, 29, FormGetContent, PDEContent, (PDEElement form))

#endif
