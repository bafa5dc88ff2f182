// "XFA": XFA forms of another plug-in (optional).
#ifndef HOSTAPI_XFA_H
#define HOSTAPI_XFA_H

#include "types.h"

#define HFT_XFA_NAME "XFA"
#define HFT_XFA_VERSION 2u

#define HFT_XFA_LIST(X)

#endif
