/*
 * Lends a dialog layout to the host's preferences dialog. Construction fills a record of static
 * callbacks, with the panel as their client, and registers it. Each callback casts the client back
 * to the panel and calls the matching method. Load must come before Show and Hide, since it finds
 * the root object they act on. The destructor unregisters the record.
 */
#include "CLudoQDMPrefsPanel.h"

#include "CLudoQDMDialog.h"
#include "qdmUtils.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miZStrings.h"

#include <cstring>

namespace {
// Copies a caller's text into a field, cut to the field's size.
void copyInto(char* field, std::size_t size, const char* text) {
  // Emptied first, so a null text leaves a valid empty string.
  field[0] = 0;
  if (text) miStrncpySAFE(field, text, static_cast<uint32_t>(size));
}
} // namespace

CLudoQDMPrefsPanel::CLudoQDMPrefsPanel(int32_t nameID, int32_t resID, uint16_t value)
    : fResID(resID), fRootObject(nullptr), fRootItem(nullptr), fRecord(), fLoaded(0) {
  fName[0] = 0;
  fLayoutName[0] = 0;
  mdGetString(static_cast<StrIDS>(nameID & 0xFFFF), fName, sizeof fName);
  InitPrefsPanel(value);
}

CLudoQDMPrefsPanel::CLudoQDMPrefsPanel(const char* name, int32_t, const char* layoutName, int32_t,
                                       uint16_t value)
    : fResID(0), fRootObject(nullptr), fRootItem(nullptr), fRecord(), fLoaded(0) {
  copyInto(fName, sizeof fName, name);
  copyInto(fLayoutName, sizeof fLayoutName, layoutName);
  InitPrefsPanel(value);
}

// The record points back at this object, so the panel must not be copied or moved while
// registered. Registration happens in the base constructor, before the members of a subclass are
// set up.
void CLudoQDMPrefsPanel::InitPrefsPanel(uint16_t value) {
  std::memset(&fRecord, 0, sizeof fRecord);
  fRecord.size = sizeof fRecord;
  fRecord.value = value;
  fRecord.client = this;
  fRecord.getName = &CLudoQDMPrefsPanel::GetUINameProc;
  fRecord.load = &CLudoQDMPrefsPanel::LoadProc;
  fRecord.dispose = &CLudoQDMPrefsPanel::DisposeProc;
  fRecord.show = &CLudoQDMPrefsPanel::ShowProc;
  fRecord.hide = &CLudoQDMPrefsPanel::HideProc;
  fRecord.validate = &CLudoQDMPrefsPanel::ValidateProc;
  fRecord.save = &CLudoQDMPrefsPanel::SaveDataProc;
  fRecord.notify = &CLudoQDMPrefsPanel::NotifyEventProc;
  if (HaveUserInterfaceTable()) LudoViewUserInterface_RegisterPrefsPanel(&fRecord);
}

// A raise from the host is stopped here so that it does not leave the destructor.
CLudoQDMPrefsPanel::~CLudoQDMPrefsPanel() {
  MI_DURING
  if (HaveUserInterfaceTable()) LudoViewUserInterface_UnregisterPrefsPanel(&fRecord);
  MI_HANDLER
  MI_END_HANDLER
}

const char* CLudoQDMPrefsPanel::GetName() {
  return fName;
}

// Builds the layout as a temporary dialog, moves its root item under parent and discards the rest.
// The move must come before QDMDialog_Destroy, so that the item no longer belongs to the dialog
// when that goes.
void CLudoQDMPrefsPanel::Load(UITItem parent, LVRect* rect) {
  StQDMResourceContext context(static_cast<uintptr_t>(0));
  QDMDialog temp =
      QDMUITConversionSuite_BuildDialog(LudoViewLarkwort_PluginRef(), fLayoutName, fResID, 0,
                                        &CLudoQDMPrefsPanel::TempDialogInitProc, nullptr, 0, 0);
  QDMItem root = QDMDialog_ItemByID(temp, kPrefsPanelRootID);
  fRootItem = QDMUITConversionSuite_ToolkitItem(root);
  UITItemSuite_VisualObject(fRootItem, &fRootObject);
  SetLSTextAndResizeHelpers::EnsureKeys();
  UITItemSuite_Reparent(fRootItem, parent);
  LSRect bounds{};
  QDMDialog_GetFrameBounds(temp, &bounds);
  // Left and top come from the caller, right and bottom are the answer: a left of 10 and a frame
  // right of 300 give 310.
  rect->right = rect->left + bounds.right;
  rect->bottom = rect->top + bounds.bottom;
  QDMDialog_Destroy(temp);
  Hide();
  InitSelf();
  // Set last, so DisposeProc calls DestroySelf only after a Load that ran to its end, InitSelf
  // included.
  fLoaded = 1;
}

// The argument is ignored, since hiding has its own method; fRootObject is null until Load has
// run.
void CLudoQDMPrefsPanel::Show(int) {
  UITVisualObjectSuite_Show(fRootObject, 1);
}

void CLudoQDMPrefsPanel::Hide() {
  UITVisualObjectSuite_Show(fRootObject, 0);
}

void CLudoQDMPrefsPanel::Notify(IQDMNotifier) {}

const char* CLudoQDMPrefsPanel::GetUINameProc(void* panel) {
  return static_cast<CLudoQDMPrefsPanel*>(panel)->GetName();
}
void CLudoQDMPrefsPanel::LoadProc(UITItem parent, LVRect* rect, void* panel) {
  static_cast<CLudoQDMPrefsPanel*>(panel)->Load(parent, rect);
}
void CLudoQDMPrefsPanel::DisposeProc(void* panel) {
  CLudoQDMPrefsPanel* self = static_cast<CLudoQDMPrefsPanel*>(panel);
  if (self->fLoaded) self->DestroySelf();
}
void CLudoQDMPrefsPanel::ShowProc(void* panel) {
  static_cast<CLudoQDMPrefsPanel*>(panel)->Show(1);
}
void CLudoQDMPrefsPanel::HideProc(void* panel) {
  static_cast<CLudoQDMPrefsPanel*>(panel)->Hide();
}
LSBool CLudoQDMPrefsPanel::ValidateProc(void* panel) {
  return static_cast<CLudoQDMPrefsPanel*>(panel)->Validate() & 0xFFFF;
}
void CLudoQDMPrefsPanel::SaveDataProc(void* panel) {
  static_cast<CLudoQDMPrefsPanel*>(panel)->Save();
}
void CLudoQDMPrefsPanel::NotifyEventProc(void* panel, QDMNotifier notifier) {
  static_cast<CLudoQDMPrefsPanel*>(panel)->Notify(IQDMNotifier(notifier));
}

// Keeps the temporary dialog hidden; a raise becomes an error code instead of passing through the
// host's build call.
LSErrorCode CLudoQDMPrefsPanel::TempDialogInitProc(QDMDialog dialog) {
  volatile LSErrorCode answer = 0;
  MI_DURING
  QDMDialog_Show(dialog, 0);
  MI_HANDLER
  answer = kQDMInitFailed;
  MI_END_HANDLER
  return answer;
}

LSErrorCode CLudoQDMPrefsPanel::HideMeInitProc(QDMItem item) {
  volatile LSErrorCode answer = 0;
  MI_DURING
  QDMItem_Show(item, 0);
  MI_HANDLER
  answer = kQDMInitFailed;
  MI_END_HANDLER
  return answer;
}
