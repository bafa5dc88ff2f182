// "FLOWReflow": document reflow of another plug-in (optional).
#ifndef HOSTAPI_FLOWREFLOW_H
#define HOSTAPI_FLOWREFLOW_H

#include "types.h"

#define HFT_FLOWReflow_NAME "FLOWReflow"
#define HFT_FLOWReflow_VERSION 1u

/* Raises and ownership:
   IsReflowing     non-zero while documents are shown reflowed; no raise. */
#define HFT_FLOWReflow_LIST(X) X(FLOWReflow, 1, IsReflowing, LSBool, (void))

#endif
