// "LudoViewLarkwort": the suite service and the dialog manager's resource context.
#ifndef HOSTAPI_LUDOVIEWLARKWORT_H
#define HOSTAPI_LUDOVIEWLARKWORT_H

#include "types.h"

#define HFT_LudoViewLarkwort_NAME "LudoViewLarkwort"
#define HFT_LudoViewLarkwort_VERSION 0x50000u

#define HFT_LudoViewLarkwort_LIST(X)

#endif
