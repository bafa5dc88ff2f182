// "CoreTool": table import by name, object facts and text conversions.
#ifndef HOSTAPI_CORETOOL_H
#define HOSTAPI_CORETOOL_H

#include "types.h"

#define HFT_CoreTool_NAME "CoreTool"
#define HFT_CoreTool_VERSION 0x80070005u

#define HFT_CoreTool_LIST(X)                                                                       \
  X(CoreTool, 104, ObjectCount, int32_t, (KelDoc doc))                                             \
  X(CoreTool, 218, TableImport, HFT, (LSAtom name, uint32_t version))                              \
  X(CoreTool, 277, ObjectID, uint32_t, (KelObj obj))                                               \
  X(CoreTool, 279, ObjectGeneration, uint32_t, (KelObj obj))

#endif
