// "FeatHFT": another plug-in's feature table (optional).
#ifndef HOSTAPI_FEATHFT_H
#define HOSTAPI_FEATHFT_H

#include "types.h"

#define HFT_Feat_NAME "FeatHFT"
#define HFT_Feat_VERSION 1u

#define HFT_Feat_LIST(X)

#endif
