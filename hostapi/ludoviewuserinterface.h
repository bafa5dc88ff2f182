// "LudoViewUserInterface": panels, views, preferences and dictionary strings.
#ifndef HOSTAPI_LUDOVIEWUSERINTERFACE_H
#define HOSTAPI_LUDOVIEWUSERINTERFACE_H

#include "ludoviewlarkwort.h"

#define HFT_LudoViewUserInterface_NAME "LudoViewUserInterface"
#define HFT_LudoViewUserInterface_VERSION 0x60000u

#define HFT_LudoViewUserInterface_LIST(X)                                                          \
  X(LudoViewUserInterface, 535, AddString, void, (const char* key, LSText text))                   \
  X(LudoViewUserInterface, 536, GetString, void,                                                   \
    (LWStringAccess access, const char* key, LSText text))

#endif
