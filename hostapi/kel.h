// "Kel": low-level PDF objects and object documents.
#ifndef HOSTAPI_KEL_H
#define HOSTAPI_KEL_H

#include "types.h"

#define HFT_Kel_NAME "Kel"
#define HFT_Kel_VERSION 0x40000u

#define HFT_Kel_LIST(X)

#endif
