// "FeatHFT": another plug-in's feature table (optional).
#ifndef HOSTAPI_FEATHFT_H
#define HOSTAPI_FEATHFT_H

#include "types.h"

#define HFT_Feat_NAME "FeatHFT"
#define HFT_Feat_VERSION 1u

/* Raises and ownership.
   OutputFolder  a folder of the default file system the caller releases (LudoSupport
                 PathRelease); LSErrGeneral when there is no folder at all (no current folder).
   IsRunning     non-zero while the feature runs; no raise. */
#define HFT_Feat_LIST(X)                                                                           \
  X(Feat, 2, OutputFolder, LSPathName, (void))                                                     \
  X(Feat, 5, IsRunning, LSBool, (void))

#endif
