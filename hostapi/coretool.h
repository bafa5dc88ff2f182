// "CoreTool": table import by name, object facts and text conversions.
#ifndef HOSTAPI_CORETOOL_H
#define HOSTAPI_CORETOOL_H

#include "types.h"

#define HFT_CoreTool_NAME "CoreTool"
#define HFT_CoreTool_VERSION 0x80070005u

#define HFT_CoreTool_LIST(X)

#endif
