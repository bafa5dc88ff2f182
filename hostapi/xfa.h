// "XFA": XFA forms of another plug-in (optional).
#ifndef HOSTAPI_XFA_H
#define HOSTAPI_XFA_H

#include "types.h"

#define HFT_XFA_NAME "XFA"
#define HFT_XFA_VERSION 2u

/* DocHasXFA  non-zero when the document's form has XFA (an /AcroForm /XFA entry). */
#define HFT_XFA_LIST(X) X(XFA, 1, DocHasXFA, LSBool, (PDDoc doc))

#endif
