/*
 * Runs the host-window side of the library's dialogs and keeps the suite pointers that
 * dialog-manager calls go through. The first accessor that finds a null pointer starts the one
 * acquisition, and the termination notification releases what it obtained. A dialog's Init makes
 * its host window, wraps the OK and Help buttons, places the window and calls InitSelf. An OK
 * click goes through NotifyOK to Validate and Save, and a refusal stops the click. Destroy undoes
 * this, with DestroySelf running while the host window still exists.
 */
#include "CLudoQDMDialog.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miFrame.h"

#include <cstdlib>
#include <sys/resource.h>

// ---- the suites ----

#define QDM_DEFINE_SUITE_POINTER(T, name, version) const void* s##T = nullptr;
QDM_SUITES(QDM_DEFINE_SUITE_POINTER)
const void* sUnixHostSuite = nullptr;

namespace {
uint8_t gUnixHostSuiteAcquired = 0;
} // namespace

#define QDM_SUITE_ROW(T, name, version) {name, version, &s##T, 0},
// The number of rows must equal kQDMSuiteCount: a longer list does not compile, and a shorter one
// leaves rows whose null suite pointer the loops below would write through.
QDMSuiteInfo g_SuitesInfoArray[kQDMSuiteCount] = {QDM_SUITES(QDM_SUITE_ROW)};

// Set once acquisition has been tried, whatever it obtained; each row's own flag tells whether its
// suite came.
uint8_t CLudoQDMDialog::gQDMSuitesAcquired = 0;

// After the one attempt, the accessor of a refused suite keeps returning null, which the qdmcall
// wrappers turn into a raise.
#define QDM_DEFINE_ACCESSOR(T, name, version)                                                      \
  const void* get##T() {                                                                           \
    if (!s##T) CLudoQDMDialog::AcquireQDMSuites();                                                 \
    return s##T;                                                                                   \
  }
QDM_SUITES(QDM_DEFINE_ACCESSOR)

const void* getUnixHostSuite() {
  if (!sUnixHostSuite) CLudoQDMDialog::AcquireQDMSuites();
  return sUnixHostSuite;
}

void QDMSuiteMissing(const char* name) {
  (void)name;
  Core_Raise(LSErrNoSuite);
  // A raise does not come back; a host that broke that rule leaves nothing safe to do.
  std::abort();
}

// Asks only for what is not held yet, so a repeated call does not acquire a suite twice.
void CLudoQDMDialog::AcquireQDMSuitesHelper() {
  const LSSuiteService* service = LudoViewLarkwort_SuiteService();
  if (!service) return;
  for (QDMSuiteInfo& row : g_SuitesInfoArray) {
    if (row.acquired) continue;
    service->acquire(row.name, static_cast<int32_t>(row.version), row.suite);
    // Judged by the pointer that came back; only rows marked here are released at termination.
    row.acquired = *row.suite != nullptr;
  }
  // The host's suite for the parent window of new dialogs comes with the others.
  if (!gUnixHostSuiteAcquired) {
    service->acquire(QDM_UNIX_HOST_SUITE_NAME, QDM_UNIX_HOST_SUITE_VERSION, &sUnixHostSuite);
    gUnixHostSuiteAcquired = sUnixHostSuite != nullptr;
  }
}

bool HaveUserInterfaceTable() {
  // The import step brings this table in; a library whose import has not run yet finds it on
  // first use instead of calling through an empty global.
  return miUserInterfaceTable() != nullptr;
}

void CLudoQDMDialog::AcquireQDMSuites() {
  if (gQDMSuitesAcquired) return;
  // Asked once, so that the notices before and after the acquisition go out as a pair.
  const bool ui = HaveUserInterfaceTable();
  if (ui) LudoViewUserInterface_SuitesToAcquire();
  AcquireQDMSuitesHelper();
  // Tried once per run of the library: a suite refused now is not asked for again.
  gQDMSuitesAcquired = 1;
  LudoView_RegisterNotification(LV_NOTIFY_APP_WILL_TERMINATE, gExtensionID,
                                reinterpret_cast<LSProc>(&AppWillTerminateExtensions), nullptr);
  if (ui) LudoViewUserInterface_SuitesAcquired();
}

void AcquireQDMSuitesHelper2() {
  CLudoQDMDialog::AcquireQDMSuites();
}

// Releases the marked rows and clears their pointers but leaves gQDMSuitesAcquired at 1, so a
// later suite call raises LSErrNoSuite instead of acquiring again.
void AppWillTerminateExtensions(void*) {
  if (!CLudoQDMDialog::gQDMSuitesAcquired) return;
  const LSSuiteService* service = LudoViewLarkwort_SuiteService();
  if (!service) return;
  for (QDMSuiteInfo& row : g_SuitesInfoArray) {
    if (!row.acquired) continue;
    service->release(row.name, static_cast<int32_t>(row.version));
    *row.suite = nullptr;
    row.acquired = 0;
  }
  if (gUnixHostSuiteAcquired) {
    service->release(QDM_UNIX_HOST_SUITE_NAME, QDM_UNIX_HOST_SUITE_VERSION);
    gUnixHostSuiteAcquired = 0;
  }
  sUnixHostSuite = nullptr;
}

// Unlike the termination handler this also clears gQDMSuitesAcquired, so the next accessor
// acquires afresh.
void CLudoQDMDialog::ForgetQDMSuites() {
  for (QDMSuiteInfo& row : g_SuitesInfoArray) {
    *row.suite = nullptr;
    row.acquired = 0;
  }
  sUnixHostSuite = nullptr;
  gUnixHostSuiteAcquired = 0;
  gQDMSuitesAcquired = 0;
}

// ---- ticks ----

namespace {
int32_t (*gTicksSource)() = nullptr;
}

int32_t LSTicks() {
  if (gTicksSource) return gTicksSource();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds become milliseconds, and the shift divides by 16: 1 s and 250000 us
  // give 1250 ms, which is 78 ticks.
  const int64_t ms = static_cast<int64_t>(usage.ru_utime.tv_sec) * 1000 +
                     static_cast<int64_t>(usage.ru_utime.tv_usec) / 1000;
  return static_cast<int32_t>(ms >> 4);
}

void SetLSTicksSource(int32_t (*source)()) {
  gTicksSource = source;
}

// ---- the OK and Help buttons ----

CLudoQDMDialogOKButtonItem::CLudoQDMDialogOKButtonItem(IQDMItem item, CLudoQDMDialog* dialog)
    : BaseQDMItem(item, dialog), fDialog(dialog) {}

// The host may destroy the button before or after the dialog: whichever deletes the wrapper
// first, the dialog forgets it, so it is freed once.
CLudoQDMDialogOKButtonItem::~CLudoQDMDialogOKButtonItem() {
  if (fDialog && fDialog->fOKButton == this) fDialog->fOKButton = nullptr;
}

// When NotifyOK answers 0 the base class does not see the change, so the click goes no further;
// other notifications pass straight through.
void CLudoQDMDialogOKButtonItem::Notify(IQDMNotifier notifier) {
  if (QDMNotifier_IsType(notifier, QDM_USER_CHANGED_NOTIFIER) && !fDialog->NotifyOK()) return;
  BaseQDMItem::Notify(notifier);
}

CLudoQDMDialogHelpButtonItem::CLudoQDMDialogHelpButtonItem(IQDMItem item, CLudoQDMDialog* dialog)
    : BaseQDMItem(item, dialog), fDialog(dialog) {}

CLudoQDMDialogHelpButtonItem::~CLudoQDMDialogHelpButtonItem() {
  if (fDialog && fDialog->fHelpButton == this) fDialog->fHelpButton = nullptr;
}

void CLudoQDMDialogHelpButtonItem::Notify(IQDMNotifier notifier) {
  if (QDMNotifier_IsType(notifier, QDM_USER_CHANGED_NOTIFIER)) fDialog->DoHelp();
  BaseQDMItem::Notify(notifier);
}

// ---- the dialog ----

const _t_LSRect kDefaultDialogLoc = {0, 0, 0, 0};

namespace {
void SetCursorById(int32_t id) {
  LudoView_CursorSet(LudoView_CursorByID(id));
}
} // namespace

// A null doc is replaced by the active document, with the wait cursor up only during the lookup.
CLudoQDMDialog::CLudoQDMDialog(LVDoc doc)
    : fTick(0), fWindow(nullptr), fLayer(0), fOKButton(nullptr), fHelpButton(nullptr),
      fContextHelpID(nullptr), fDoc(doc) {
  SetCursorById(LV_CURSOR_WAIT);
  if (!fDoc) fDoc = LudoView_GetActiveDoc();
  SetCursorById(LV_CURSOR_DEFAULT);
}

CLudoQDMDialog::~CLudoQDMDialog() {
  if (fContextHelpID) {
    LudoSupport_Free(fContextHelpID);
    fContextHelpID = nullptr;
  }
}

// A failure of the base Init, or a raise while the host window is made, skips the button wrappers
// and InitSelf and returns the error.
LSErrorCode CLudoQDMDialog::Init() {
  LSErrorCode answer = BaseQDMDialog::Init();
  if (answer == 0) {
    volatile LSErrorCode raised = 0;
    MI_DURING
    fLayer = DetermineLVWindowLayer();
    uint32_t flags = DetermineLVWindowFlags();
    fWindow =
        LudoView_WindowCreate(fLayer, flags, 0, gExtensionID, QDMDialog_PlatformWindow(fDialog));
    if (fLayer == 3 && HaveUserInterfaceTable())
      LudoViewUserInterface_DialogWindowMade(fWindow, fDoc);
    MI_HANDLER
    raised = MI_ERRORCODE;
    // A raise with code 0 would read as success below, so it gets a general error.
    if (!raised) raised = LSErrGeneral;
    MI_END_HANDLER
    if (raised) return raised;

    // Items 1 and 4 are the OK and Help buttons; a layout without one leaves that field null.
    if (QDMItem ok = QDMDialog_ItemByID(fDialog, 1))
      fOKButton = new CLudoQDMDialogOKButtonItem(IQDMItem(ok), this);
    if (QDMItem help = QDMDialog_ItemByID(fDialog, 4))
      fHelpButton = new CLudoQDMDialogHelpButtonItem(IQDMItem(help), this);

    // All zeros lets the host place the window, and a rectangle with both width and height is
    // applied whole. Anything else counts as a position only: left 40, top 60, right 40, bottom 60
    // calls MoveTo with 40 and 60.
    _t_LSRect bounds = GetPrefBounds();
    if (bounds.left == kDefaultDialogLoc.left && bounds.top == kDefaultDialogLoc.top &&
        bounds.right == kDefaultDialogLoc.right && bounds.bottom == kDefaultDialogLoc.bottom) {
      if (fWindow) LudoView_WindowPlace(fWindow);
    } else if (bounds.right > bounds.left && bounds.bottom > bounds.top) {
      QDMDialog_SetBounds(fDialog, &bounds);
    } else {
      QDMDialog_MoveTo(fDialog, bounds.left, bounds.top);
    }
    if (fWindow) LudoView_WindowPlaced(fWindow);
    InitSelf();
  }
  SetCursorById(LV_CURSOR_DEFAULT);
  return answer;
}

// The help key works only in a dialog that has item 4, and it is still handed to the base class
// afterwards.
int32_t CLudoQDMDialog::Track(IQDMTracker tracker) {
  if (QDMDialog_ItemByID(fDialog, 4) && QDMTracker_Action(tracker) == QDM_TRACK_KEY_DOWN &&
      (QDMTracker_Key(tracker) & 0xFFFF) == QDM_KEY_HELP)
    DoHelp();
  return BaseQDMDialog::Track(tracker);
}

// Moves and size changes go to SetPrefBounds, so a subclass that stores them there and returns
// them from GetPrefBounds reopens at its last place.
void CLudoQDMDialog::Notify(IQDMNotifier notifier) {
  BaseQDMDialog::Notify(notifier);
  if (QDMNotifier_IsType(notifier, QDM_WINDOW_MOVED_NOTIFIER) ||
      QDMNotifier_IsType(notifier, QDM_BOUNDS_CHANGED_NOTIFIER)) {
    _t_LSRect bounds{};
    QDMDialog_GetBounds(fDialog, &bounds);
    SetPrefBounds(bounds);
  }
}

// The button fields are read only after the base Destroy, because the host may delete the wrappers
// by then and their destructors null the fields.
void CLudoQDMDialog::Destroy() {
  DestroySelf();
  CleanUp();
  BaseQDMDialog::Destroy();
  if (CLudoQDMDialogOKButtonItem* ok = fOKButton) {
    fOKButton = nullptr;
    delete ok;
  }
  if (CLudoQDMDialogHelpButtonItem* help = fHelpButton) {
    fHelpButton = nullptr;
    delete help;
  }
}

// Mirrors Init: a layer 3 window is announced as ending before it is destroyed. Raises are
// swallowed so that Destroy runs on, and fWindow is cleared either way, which makes later Show and
// Hide calls skip the host window.
void CLudoQDMDialog::CleanUp() {
  MI_DURING
  if (fLayer == 3 && HaveUserInterfaceTable()) LudoViewUserInterface_DialogWindowEnds(fDoc);
  if (fWindow) LudoView_WindowDestroy(fWindow);
  MI_HANDLER
  MI_END_HANDLER
  fWindow = nullptr;
}

// A raise from the host window does not keep the dialog manager from showing the dialog. Show(0)
// goes through the virtual Hide, so a subclass's override applies.
void CLudoQDMDialog::Show(int show) {
  if (!show) {
    Hide();
    return;
  }
  MI_DURING
  if (fWindow) LudoView_WindowShow(fWindow);
  MI_HANDLER
  MI_END_HANDLER
  QDMDialog_Show(fDialog, show);
}

void CLudoQDMDialog::Hide() {
  MI_DURING
  if (fWindow) LudoView_WindowHide(fWindow);
  MI_HANDLER
  MI_END_HANDLER
  QDMDialog_Show(fDialog, 0);
}

LSBool CLudoQDMDialog::ValidateAndSave() {
  if (!Validate()) return 0;
  Save();
  return 1;
}

// Refuses by default, so a subclass must override this, or a method that calls it, before OK can
// go through.
LSBool CLudoQDMDialog::Validate() {
  return 0;
}

void CLudoQDMDialog::Save() {}

void CLudoQDMDialog::DoHelp() {
  LudoView_ShowHelp(nullptr, fContextHelpID);
}

// Keeps its own copy; null clears the ID. The old string is freed first, so id must not point into
// it.
void CLudoQDMDialog::SetContextHelpID(const char* id) {
  if (fContextHelpID) {
    LudoSupport_Free(fContextHelpID);
    fContextHelpID = nullptr;
  }
  if (id) fContextHelpID = miCopyStrImpl(id);
}

_t_LSRect CLudoQDMDialog::GetPrefBounds() {
  return kDefaultDialogLoc;
}

void CLudoQDMDialog::SetPrefBounds(_t_LSRect) {}

// Pumps host events only when the clock is at least 6 ticks away from the last pump, nominally 96
// ms of CPU time. An fTick of 0 means the clock has not been started. The difference is taken in
// 64 bits so that it cannot overflow, and a large step backwards also pumps.
void CLudoQDMDialog::ProcessEvent() {
  if (fTick == 0) fTick = LSTicks();
  const int32_t now = LSTicks();
  const int64_t apart = static_cast<int64_t>(now) - fTick;
  if (apart <= 5 && apart >= -5) return;
  LudoViewLarkwort_ProcessEvents(QDMDialog_PlatformWindow(fDialog));
  fTick = now;
}

// cancelled is set to true here but not cleared, so the caller must start it at false. Events are
// pumped only when no cancel was reported.
void CLudoQDMDialog::ProcessEventOrCancelKeystroke(bool& cancelled) {
  void* data = nullptr;
  LVCancelProc cancel = LudoView_CancelProc(&data);
  if (cancel && (cancel(data) & 0xFFFF) != 0)
    cancelled = true;
  else
    ProcessEvent();
}

// Styles 2 to 5 and 7 give layer 2; the rest give 3, the layer that Init and CleanUp announce to
// the user-interface table.
int32_t CLudoQDMDialog::DetermineLVWindowLayer() {
  const QDMDialogStyle style = QDMDialog_Style(fDialog);
  return (style >= 2 && style <= 5) || style == 7 ? 2 : 3;
}

uint32_t CLudoQDMDialog::DetermineLVWindowFlags() {
  switch (QDMDialog_Style(fDialog)) {
  case 0:
  case 10:
    return 0x8A000000u;
  case 2:
  case 3:
    return 0x5A000000u;
  case 4:
  case 5:
    return 0xDA000000u;
  case 7:
    return 0x1A000000u;
  default:
    return 0x08000000u;
  }
}

LSBool CLudoQDMDialog::NotifyOK() {
  QDMHost_BeforeValidation();
  return ValidateAndSave() & 0xFFFF;
}

LVDoc CLudoQDMDialog::DefaultParent() {
  return LudoView_GetActiveDoc();
}

// Leaves the delete to an idle callback, so a dialog can ask for its own end from inside one of
// its methods. The dialog must come from new and must not be deleted by anyone else before then.
void CLudoQDMDialog::RegisterForDestruction() {
  Hide();
  LudoView_RegisterIdle(&CLudoQDMDialog::DoIdleDelete, this, 10);
}

// Unregistered before the delete, so the host is not left holding a pointer to a freed dialog.
void CLudoQDMDialog::DoIdleDelete(void* object) {
  LudoView_UnregisterIdle(&CLudoQDMDialog::DoIdleDelete, object);
  if (object) delete static_cast<CLudoQDMDialog*>(object);
}

void CLudoQDMDialog::DummyAdjustCursorProc(_t_LVWindow*, long, long) {}
