// "FLOWReflow": document reflow of another plug-in (optional).
#ifndef HOSTAPI_FLOWREFLOW_H
#define HOSTAPI_FLOWREFLOW_H

#include "types.h"

#define HFT_FLOWReflow_NAME "FLOWReflow"
#define HFT_FLOWReflow_VERSION 1u

#define HFT_FLOWReflow_LIST(X)

#endif
