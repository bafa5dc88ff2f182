// "LudoViewUserInterface": panels, views, preferences and dictionary strings.
#ifndef HOSTAPI_LUDOVIEWUSERINTERFACE_H
#define HOSTAPI_LUDOVIEWUSERINTERFACE_H

#include "types.h"

#define HFT_LudoViewUserInterface_NAME "LudoViewUserInterface"
#define HFT_LudoViewUserInterface_VERSION 0x60000u

#define HFT_LudoViewUserInterface_LIST(X)

#endif
