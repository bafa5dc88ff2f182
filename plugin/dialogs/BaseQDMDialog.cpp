/*
 * Routes the host's dialog callbacks to virtual methods of a C++ object and keeps the process-wide
 * list of open modal dialogs. For a modal run, Modal lists the id through StQDMOpenDialog, then
 * the host calls InitProc, which stores the dialog handle and runs Init, which installs the
 * remaining callbacks. Until Init has returned, tracking and notifications go to the host's
 * default handling. Teardown can start from the host, through DestroyProc, or from the destructor;
 * whichever comes first cuts the link between object and dialog.
 */
#include "BaseQDMDialog.h"

#include "CLudoQDMDialog.h"

#include "plugin/shell/miFrame.h"

#include <algorithm>
#include <new>

DialogIdList dialog_id_list;

// ---- the open-dialog guard ----

bool StQDMOpenDialog::IsOpen(int resID) {
  // Id 0 is never reported as open, so dialogs run with it may overlap, although the constructor
  // lists them too.
  return resID != 0 &&
         std::find(dialog_id_list.begin(), dialog_id_list.end(), resID) != dialog_id_list.end();
}

StQDMOpenDialog::StQDMOpenDialog(int resID)
    : fResID(resID), fPopped(false), fParentSet(false), fSavedParent(nullptr) {
  // The flag carries the failure out of the catch block, so that the host raise starts only once
  // the C++ exception is finished with. At that point nothing is listed and no frame is pushed, so
  // nothing needs undoing.
  bool listed = false;
  try {
    dialog_id_list.push_back(resID);
    listed = true;
  } catch (const std::bad_alloc&) {
  }
  if (!listed) Core_Raise(LSErrNoMemory);
  Core_PushFrame(this, &StQDMOpenDialog::_ra_handleRaise);
}

void StQDMOpenDialog::SetParentWindow(LSPlatformWindow parent) {
  fSavedParent = UnixHostSuite_GetParentWindow();
  fParentSet = true;
  UnixHostSuite_SetParentWindow(parent);
}

void StQDMOpenDialog::RestoreParentWindow() {
  if (!fParentSet) return;
  // Cleared before the host call: if that call raises, Undo finds the flag down and does not try
  // the same restore again.
  fParentSet = false;
  UnixHostSuite_SetParentWindow(fSavedParent);
}

// Takes off one occurrence only, since equal ids can belong to nested runs: with 0, 5, 0 listed,
// ending one run of id 0 leaves 5, 0.
void StQDMOpenDialog::Undo() {
  auto it = std::find(dialog_id_list.begin(), dialog_id_list.end(), fResID);
  if (it != dialog_id_list.end()) dialog_id_list.erase(it);
  if (fParentSet) {
    fParentSet = false;
    MI_DURING
    UnixHostSuite_SetParentWindow(fSavedParent);
    MI_HANDLER
    // The parent window is the host's to restore then; the id is off the list either way.
    MI_END_HANDLER
  }
}

void StQDMOpenDialog::_ra_handleRaise(void* guard) {
  StQDMOpenDialog* self = static_cast<StQDMOpenDialog*>(guard);
  // The code is read first because Undo opens a frame of its own and may meet another error. The
  // frame is popped before Undo, and the raise then goes on to the next frame out with the
  // original code.
  LSErrorCode code = Core_ErrorCode();
  self->fPopped = true;
  Core_PopFrame();
  self->Undo();
  Core_Raise(code);
}

StQDMOpenDialog::~StQDMOpenDialog() {
  if (!fPopped) {
    fPopped = true;
    Core_PopFrame();
  }
  Undo();
}

// ---- dialogs ----

BaseQDMDialog::BaseQDMDialog() : fModal(0), fSpare(nullptr), fConversion(0), fInitialised(0) {}

// Needs fDialog, which InitProc sets just before the call. An override should call this one too,
// or install the callbacks itself.
LSErrorCode BaseQDMDialog::Init() {
  CLudoQDMDialog::AcquireQDMSuites();
  QDMDialog_SetDrawProc(fDialog, &BaseQDMDialog::DrawProc);
  QDMDialog_SetTrackProc(fDialog, &BaseQDMDialog::TrackProc);
  QDMDialog_SetNotifyProc(fDialog, &BaseQDMDialog::NotifyProc);
  QDMDialog_SetDestroyProc(fDialog, &BaseQDMDialog::DestroyProc);
  return 0;
}

void BaseQDMDialog::Draw(IQDMDrawer drawer) {
  QDMDialog_DefaultDraw(fDialog, drawer);
}

int32_t BaseQDMDialog::Track(IQDMTracker tracker) {
  return QDMDialog_DefaultTrack(fDialog, tracker);
}

void BaseQDMDialog::Notify(IQDMNotifier notifier) {
  QDMDialog_DefaultNotify(fDialog, notifier);
}

void BaseQDMDialog::Destroy() {}

BaseQDMDialog::~BaseQDMDialog() {
  // A modal dialog is left to the host that runs it. Otherwise the user data is cleared before the
  // destroy call, so callbacks arriving during it find no object instead of one half destroyed.
  if (!fDialog || fModal) return;
  volatile QDMDialog dialog = fDialog;
  fDialog = nullptr;
  MI_DURING
  QDMDialog_SetUserData(dialog, nullptr);
  QDMDialog_SetDrawProc(dialog, nullptr);
  QDMDialog_SetNotifyProc(dialog, nullptr);
  QDMDialog_SetDestroyProc(dialog, nullptr);
  QDMDialog_Destroy(dialog);
  MI_HANDLER
  // A destructor cannot report; the host keeps what it could not destroy.
  MI_END_HANDLER
}

// Runs the dialog this object already holds. Unlike Modal, it neither lists a resource id nor sets
// fModal, so unless Modal set that earlier, the destroy callback deletes the object.
int32_t BaseQDMDialog::DisplayAsModal() {
  return QDMDialog_RunModal(fDialog);
}

// The document only decides between a parent and none: whichever document is given, the parent is
// the main widget.
LSPlatformWindow BaseQDMDialog::GetAppropriateParentWindow(LVDoc doc) const {
  return doc ? Unix_MainWidget() : nullptr;
}

LSPlatformWindow BaseQDMDialog::GetAppropriateParentWindow(_t_LVWindow* window) const {
  return window ? Unix_MainWidget() : nullptr;
}

LSErrorCode BaseQDMDialog::InitProc(QDMDialog dialog) {
  // This answer stands when the user data holds no object, so a dialog without one fails to open.
  volatile LSErrorCode answer = kQDMInitFailed;
  MI_DURING
  BaseQDMDialog* self = static_cast<BaseQDMDialog*>(QDMDialog_GetUserData(dialog));
  if (self) {
    self->fDialog = dialog;
    LSErrorCode code = self->Init();
    // Set even when Init returns an error code, but not when it raises.
    self->fInitialised = 1;
    answer = code;
  }
  MI_HANDLER
  answer = kQDMInitFailed;
  MI_END_HANDLER
  return answer;
}

void BaseQDMDialog::DrawProc(QDMDialog dialog, QDMDrawer drawer) {
  MI_DURING
  BaseQDMDialog* self = static_cast<BaseQDMDialog*>(QDMDialog_GetUserData(dialog));
  // The handle must match, so nothing is drawn through an object that has not yet received its
  // dialog or has already let go of it.
  if (self && self->fDialog == dialog) self->Draw(IQDMDrawer(drawer));
  MI_HANDLER
  MI_END_HANDLER
}

int32_t BaseQDMDialog::TrackProc(QDMDialog dialog, QDMTracker tracker) {
  volatile int32_t answer = 0;
  MI_DURING
  BaseQDMDialog* self = static_cast<BaseQDMDialog*>(QDMDialog_GetUserData(dialog));
  if (self && self->fDialog == dialog) {
    if (!self->fInitialised)
      answer = QDMDialog_DefaultTrack(dialog, tracker);
    else
      answer = self->Track(IQDMTracker(tracker));
  }
  MI_HANDLER
  answer = 0;
  MI_END_HANDLER
  return answer;
}

void BaseQDMDialog::NotifyProc(QDMDialog dialog, QDMNotifier notifier) {
  MI_DURING
  BaseQDMDialog* self = static_cast<BaseQDMDialog*>(QDMDialog_GetUserData(dialog));
  if (self) {
    // No handle comparison here: notifications can arrive before InitProc has stored fDialog, and
    // they then get the default handling with the handle passed in.
    if (!self->fInitialised)
      QDMDialog_DefaultNotify(dialog, notifier);
    else
      self->Notify(IQDMNotifier(notifier));
  }
  MI_HANDLER
  MI_END_HANDLER
}

// Destroy runs first, while fDialog is still valid. The deletion comes after the frame, so it
// happens even when Destroy raises; a non-modal object must therefore have been made with new.
void BaseQDMDialog::DestroyProc(QDMDialog dialog) {
  if (!dialog) return;
  BaseQDMDialog* volatile self = nullptr;
  MI_DURING
  self = static_cast<BaseQDMDialog*>(QDMDialog_GetUserData(dialog));
  if (self) self->Destroy();
  MI_HANDLER
  MI_END_HANDLER
  BaseQDMDialog* object = self;
  if (!object) return;
  // The host is destroying this dialog already: the object lets go of it, so that deleting a
  // non-modal object does not destroy the dialog a second time from inside its own destruction.
  object->fDialog = nullptr;
  if (!object->fModal) delete object;
}
