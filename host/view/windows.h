// The viewer's side of dialogs, with no display: the windows made around dialogs, context
// help, the cancel procedure, idle procedures, notifications and the event pump. Every
// call is recorded for tests.
#ifndef HOST_VIEW_WINDOWS_H
#define HOST_VIEW_WINDOWS_H

#include "hostapi/ludoview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace view {

struct WindowSeen {
  int32_t layer = 0;
  uint32_t flags = 0;
  void* platform = nullptr;
  bool visible = false, placed = false, afterBounds = false, destroyed = false;
  bool madeForDocument = false; // LudoViewUserInterface 599 was told of it
};

// Windows made through LudoView 445, in order.
const std::vector<WindowSeen>& windowsMade();
// The next window request raises this code instead (once).
void failNextWindow(LSErrorCode code);
int32_t liveWindows();

// Context-help ids shown through LudoView 466 ("" for none).
const std::vector<std::string>& helpShown();

// The host's cancel procedure answers `cancel`; it counts how often it was asked.
void setCancel(bool cancel);
int32_t cancelAsked();

// LudoViewLarkwort 6: how often pending events were processed.
int32_t eventPumps();

// LudoViewUserInterface 472, 503 and 604 calls.
int32_t suitesAcquiredCalls();
int32_t suitesToAcquireCalls();
int32_t dialogWindowEnds();

// Fires a notification: every handler registered for it, in order, with its client data.
// Handlers of 116 (the application will terminate) take only their client data.
void notify(int32_t notification);
int32_t notificationHandlers(int32_t notification);
// Fires a document notification (59 will close, 56 will save; params only for 56): every
// handler registered for it, in order.
void notifyDocument(int32_t notification, PDDoc doc, PDDocSaveParams params = nullptr);

// Runs each registered idle procedure once.
void runIdle();
int32_t idleProcs();

// The value of "Unix" 22: the host's main widget, also the parent of dialogs (platform.h).
void* mainWidget();

void resetWindows();

} // namespace view
} // namespace host

#endif
