// "LudoView": the viewer: documents, commands, menus, notifications, alerts and preferences.
#ifndef HOSTAPI_LUDOVIEW_H
#define HOSTAPI_LUDOVIEW_H

#include "records.h"

#define HFT_LudoView_NAME "LudoView"
#define HFT_LudoView_VERSION 0x60000u

#define HFT_LudoView_LIST(X)                                                                       \
  X(LudoView, 363, PrefGetInt, int32_t, (const char* section, const char* key, int32_t dflt))      \
  X(LudoView, 370, Alert, int32_t, (LVAlertRec * rec))                                             \
  X(LudoView, 384, UIEncoding, LSHostEncoding, (void))

#endif
