/*
 * Stands in for a viewer's windows and event handling by recording what the library asks for in a
 * single State. The functions placed in the host tables write to it, and the public functions read
 * the records, set the answers to come, or call the registered handlers and idle procedures.
 * Windows are reached through handles that are checked on each use. Handlers run from a copy of
 * the registration list, because they may register or unregister while it is being walked. Filling
 * the tables starts from an empty State.
 */
#include "windows.h"

#include "platform.h"

#include "host/core/callbacks.h"
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "hostapi/ludoviewuserinterface.h"

#include <map>
#include <memory>

// What a window handle points to: the position of its record in State::windows, which stays right
// because records are appended and not erased singly.
struct _t_LVWindow {
  std::size_t index;
};

namespace host {
namespace view {
namespace {

struct Notification {
  int32_t number;
  uint32_t extension;
  LSProc handler;
  void* client;
  bool callback; // registered as a callback (Core 8), not as the procedure itself
};
struct Idle {
  LVIdleProc proc;
  void* client;
  int32_t period;
};

struct State {
  // Grows in step with handles, one record per handle. Destroyed windows keep their record, so
  // indexes do not shift.
  std::vector<WindowSeen> windows;
  std::vector<std::unique_ptr<_t_LVWindow>> handles;
  LSErrorCode failNext = 0;
  std::vector<std::string> help;
  bool cancel = false;
  int32_t cancelAsked = 0;
  int32_t pumps = 0;
  int32_t acquired = 0, toAcquire = 0, windowEnds = 0;
  std::vector<Notification> notifications;
  std::vector<Idle> idles;
};
State& S() {
  static State s;
  return s;
}

// Turns a handle into its record, raising LSErrBadHandle for an unknown or destroyed window. The
// pointer is compared with the known handles before it is dereferenced, so a stray value is
// refused without being read. The reference lasts only until the next window is made, as growing
// the vector may move the records.
WindowSeen& window(LVWindow w) {
  State& s = S();
  for (auto& h : s.handles)
    if (h.get() == w) {
      WindowSeen& seen = s.windows[w->index];
      if (seen.destroyed) throw HostError(LSErrBadHandle, "a window that was destroyed");
      return seen;
    }
  throw HostError(LSErrBadHandle, "a window that does not exist");
}

LVWindow lvWindowCreate(int32_t layer, uint32_t flags, int32_t, uint32_t, void* platform) {
  State& s = S();
  if (s.failNext) {
    LSErrorCode code = s.failNext;
    // Cleared before raising, so only this one request fails and the next makes a window.
    s.failNext = 0;
    throw HostError(code, "the window for a dialog cannot be made");
  }
  WindowSeen w;
  w.layer = layer;
  w.flags = flags;
  w.platform = platform;
  s.windows.push_back(w);
  // The record is already in the list, so its index is the size less one: the third window gets
  // index 2.
  s.handles.push_back(std::make_unique<_t_LVWindow>(_t_LVWindow{s.windows.size() - 1}));
  return s.handles.back().get();
}
void lvWindowDestroy(LVWindow w) {
  // Only marks the record. Any later call with this handle, a second destroy included, is refused
  // by window().
  window(w).destroyed = true;
}
void lvWindowShow(LVWindow w) {
  window(w).visible = true;
}
void lvWindowHide(LVWindow w) {
  window(w).visible = false;
}
void lvWindowPlace(LVWindow w) {
  window(w).placed = true;
}
void lvWindowPlaced(LVWindow w) {
  window(w).afterBounds = true;
}
void lvShowHelp(void*, const char* id) {
  // A null id is stored as an empty string, since a std::string cannot be built from null.
  S().help.push_back(id ? id : "");
}

LSBool hostCancel(void* data) {
  (void)data;
  ++S().cancelAsked;
  return S().cancel ? 1 : 0;
}
LVCancelProc lvCancelProc(void** data) {
  // hostCancel ignores its data, so the caller gets null to pass along; a caller that wants no
  // data may pass null here.
  if (data) *data = nullptr;
  return &hostCancel;
}

void lvRegisterIdle(LVIdleProc proc, void* client, int32_t period) {
  if (!proc) throw HostError(LSErrBadParameter, "no idle procedure");
  S().idles.push_back(Idle{proc, client, period});
}
// Takes away the first entry with the same procedure and client, so a pair registered twice needs
// two calls. A pair that is not registered is ignored.
void lvUnregisterIdle(LVIdleProc proc, void* client) {
  auto& v = S().idles;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->proc == proc && it->client == client) {
      v.erase(it);
      return;
    }
}
void lvRegisterNotification(int32_t number, uint32_t extension, LSProc handler, void* client) {
  if (!handler) throw HostError(LSErrBadParameter, "no notification handler");
  bool callback = true;
  try {
    // Used purely as a test: a HostError means the handler is not a known callback and must be
    // called directly. The answer is stored now because, once a callback has been destroyed, the
    // same lookup could no longer tell it from a plain procedure.
    callbackProc(reinterpret_cast<LSCallback>(handler));
  } catch (const HostError&) {
    callback = false;
  }
  S().notifications.push_back(Notification{number, extension, handler, client, callback});
}

// All four values must match, and one call removes one registration, the earliest; no match is not
// an error.
void lvUnregisterNotification(int32_t number, uint32_t extension, LSProc handler, void* client) {
  auto& v = S().notifications;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->number == number && it->extension == extension && it->handler == handler &&
        it->client == client) {
      v.erase(it);
      return;
    }
}

// A handler registered as a callback (Core 8) runs the procedure behind it; once that callback
// is destroyed the handler is refused (LSErrBadHandle), never called as a procedure.
template <class P> P handlerProc(const Notification& n) {
  if (n.callback) return callbackAs<P>(reinterpret_cast<LSCallback>(n.handler));
  return reinterpret_cast<P>(n.handler);
}

// Compares by value because the caller holds a copy. If the same registration was made twice, one
// remaining entry is enough for both copies to count as registered.
bool stillRegistered(const Notification& n) {
  for (auto& m : S().notifications)
    if (m.number == n.number && m.extension == n.extension && m.handler == n.handler &&
        m.client == n.client)
      return true;
  return false;
}

void lvProcessEvents(void*) {
  ++S().pumps;
}
void uiSuitesAcquired(void) {
  ++S().acquired;
}
void uiSuitesToAcquire(void) {
  ++S().toAcquire;
}
void uiDialogWindowMade(LVWindow w, LVDoc) {
  window(w).madeForDocument = true;
}
void uiDialogWindowEnds(LVDoc) {
  ++S().windowEnds;
}

} // namespace

const std::vector<WindowSeen>& windowsMade() {
  return S().windows;
}
// The code stays pending until a window is requested; passing 0 withdraws it.
void failNextWindow(LSErrorCode code) {
  S().failNext = code;
}
// With three windows made and one destroyed this gives 2; hidden windows still count.
int32_t liveWindows() {
  int32_t n = 0;
  for (auto& w : S().windows)
    if (!w.destroyed) ++n;
  return n;
}
const std::vector<std::string>& helpShown() {
  return S().help;
}
void setCancel(bool cancel) {
  S().cancel = cancel;
}
int32_t cancelAsked() {
  return S().cancelAsked;
}
int32_t eventPumps() {
  return S().pumps;
}
int32_t suitesAcquiredCalls() {
  return S().acquired;
}
int32_t suitesToAcquireCalls() {
  return S().toAcquire;
}
int32_t dialogWindowEnds() {
  return S().windowEnds;
}

void notify(int32_t number) {
  // The matching entries are copied first, so a handler that changes the registrations cannot
  // invalidate this loop, and one added during the run waits for the next notification.
  std::vector<Notification> handlers;
  for (auto& n : S().notifications)
    if (n.number == number) handlers.push_back(n);
  for (auto& n : handlers) {
    void* client = n.client;
    try {
      // Inside the try, so that a handler whose callback has been destroyed is passed over like
      // one that raises.
      auto proc = handlerProc<void (*)(void*)>(n);
      guarded([&] { proc(client); });
    } catch (const HostError&) {
      // A handler that raises does not keep the others from hearing the notification.
    }
  }
}
void notifyDocument(int32_t number, PDDoc doc, PDDocSaveParams params) {
  std::vector<Notification> handlers;
  for (auto& n : S().notifications)
    if (n.number == number) handlers.push_back(n);
  for (auto& n : handlers) {
    // A handler may unregister another one that has not run yet.
    if (!stillRegistered(n)) continue;
    void* client = n.client;
    try {
      // The number picks the signature: the will-save handler takes document, parameters and
      // client, while any other number is called with document and client alone. A number whose
      // handlers take something else must not be sent through here.
      if (number == LV_NOTIFY_DOC_WILL_SAVE) {
        auto proc = handlerProc<LVDocWillSaveProc>(n);
        guarded([&] { proc(doc, params, client); });
      } else {
        auto proc = handlerProc<LVDocWillCloseProc>(n);
        guarded([&] { proc(doc, client); });
      }
    } catch (const HostError&) {
      // as above: the others still hear it
    }
  }
}

int32_t notificationHandlers(int32_t number) {
  int32_t k = 0;
  for (auto& n : S().notifications)
    if (n.number == number) ++k;
  return k;
}

void runIdle() {
  // A copy, as an idle procedure may unregister itself or another. For a list of A and B where A
  // unregisters B, the check below finds B gone and skips it; one registered by A first runs on
  // the next call.
  std::vector<Idle> idles = S().idles;
  for (auto& i : idles) {
    bool still = false;
    for (auto& j : S().idles)
      if (j.proc == i.proc && j.client == i.client) still = true;
    if (!still) continue;
    LVIdleProc proc = i.proc;
    void* client = i.client;
    try {
      guarded([&] { proc(client); });
    } catch (const HostError&) {
    }
  }
}
int32_t idleProcs() {
  return static_cast<int32_t>(S().idles.size());
}
void* mainWidget() {
  return gtkMainWidget();
}

// Frees the handles and drops the records, handlers, idle procedures, counts and pending failure
// together, so no handle from before may be used afterwards.
void resetWindows() {
  S() = State{};
}

} // namespace view

void fillWindowTables(HostTable& view, HostTable& ui, HostTable& larkwort) {
  // Resetting comes first, so the tables start with no windows or registrations left from an
  // earlier fill.
  view::resetWindows();
  HOST_FILL(view, LudoView, CancelProc, view::lvCancelProc);
  HOST_FILL(view, LudoView, RegisterIdle, view::lvRegisterIdle);
  HOST_FILL(view, LudoView, UnregisterIdle, view::lvUnregisterIdle);
  HOST_FILL(view, LudoView, RegisterNotification, view::lvRegisterNotification);
  HOST_FILL(view, LudoView, UnregisterNotification, view::lvUnregisterNotification);
  HOST_FILL(view, LudoView, WindowDestroy, view::lvWindowDestroy);
  HOST_FILL(view, LudoView, WindowShow, view::lvWindowShow);
  HOST_FILL(view, LudoView, WindowHide, view::lvWindowHide);
  HOST_FILL(view, LudoView, WindowPlace, view::lvWindowPlace);
  HOST_FILL(view, LudoView, WindowPlaced, view::lvWindowPlaced);
  HOST_FILL(view, LudoView, WindowCreate, view::lvWindowCreate);
  HOST_FILL(view, LudoView, ShowHelp, view::lvShowHelp);
  HOST_FILL(ui, LudoViewUserInterface, SuitesAcquired, view::uiSuitesAcquired);
  HOST_FILL(ui, LudoViewUserInterface, SuitesToAcquire, view::uiSuitesToAcquire);
  HOST_FILL(ui, LudoViewUserInterface, DialogWindowMade, view::uiDialogWindowMade);
  HOST_FILL(ui, LudoViewUserInterface, DialogWindowEnds, view::uiDialogWindowEnds);
  HOST_FILL(larkwort, LudoViewLarkwort, ProcessEvents, view::lvProcessEvents);
}

} // namespace host
