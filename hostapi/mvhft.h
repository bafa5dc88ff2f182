// "MVHFT": the script engine (optional).
#ifndef HOSTAPI_MVHFT_H
#define HOSTAPI_MVHFT_H

#include "types.h"

#define HFT_MV_NAME "MVHFT"
#define HFT_MV_VERSION 0x100u

#define HFT_MV_LIST(X)

#endif
