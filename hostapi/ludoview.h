// "LudoView": the viewer: documents, commands, menus, notifications, alerts and preferences.
#ifndef HOSTAPI_LUDOVIEW_H
#define HOSTAPI_LUDOVIEW_H

#include "records.h"

#define HFT_LudoView_NAME "LudoView"
#define HFT_LudoView_VERSION 0x60000u

#ifdef __cplusplus
extern "C" {
#endif
typedef struct _t_LVWindow* LVWindow; /* a viewer window */
typedef struct _t_LVCursor* LVCursor; /* a host cursor */
/* The host's cancel procedure: non-zero low 16 bits ask the work to stop. */
typedef LSBool (*LVCancelProc)(void* data);
typedef void (*LVIdleProc)(void* client);
#ifdef __cplusplus
}
#endif

/* Cursor ids of selector 159. */
#define LV_CURSOR_DEFAULT 0
#define LV_CURSOR_WAIT 1112

/* Notifications of selector 41. */
#define LV_NOTIFY_APP_WILL_TERMINATE 116

#define HFT_LudoView_LIST(X)                                                                       \
  X(LudoView, 10, CancelProc, LVCancelProc, (void** data))                                         \
  X(LudoView, 12, ActiveDoc, LVDoc, (void))                                                        \
  X(LudoView, 39, RegisterIdle, void, (LVIdleProc proc, void* client, int32_t period))             \
  X(LudoView, 40, UnregisterIdle, void, (LVIdleProc proc, void* client))                           \
  X(LudoView, 41, RegisterNotification, void,                                                      \
    (int32_t notification, uint32_t extensionID, LSProc handler, void* client))                    \
  X(LudoView, 159, Cursor, LVCursor, (int32_t id))                                                 \
  X(LudoView, 160, SetCursor, void, (LVCursor cursor))                                             \
  X(LudoView, 184, WindowDestroy, void, (LVWindow window))                                         \
  X(LudoView, 187, WindowShow, void, (LVWindow window))                                            \
  X(LudoView, 188, WindowHide, void, (LVWindow window))                                            \
  X(LudoView, 357, WindowPlace, void, (LVWindow window))                                           \
  X(LudoView, 370, Alert, int32_t, (LVAlertRec * rec))                                             \
  X(LudoView, 384, UIEncoding, LSHostEncoding, (void))                                             \
  X(LudoView, 392, WindowPlaced, void, (LVWindow window))                                          \
  X(LudoView, 445, WindowCreate, LVWindow,                                                         \
    (int32_t layer, uint32_t flags, int32_t reserved, uint32_t extensionID, void* platformWindow)) \
  X(LudoView, 466, ShowHelp, void, (void* reserved, const char* helpID))

#endif
