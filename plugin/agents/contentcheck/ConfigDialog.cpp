/*
 * Lets the user choose which kinds of content to look for and whether to remove them. Opening the
 * dialog ticks the boxes from the settings cabinet; Remove or Analyze writes them back and ends
 * the dialog, while Close ends it without storing. The opener's record, reached through the spare
 * word, carries the cabinet and the command. The action buttons are usable only while at least one
 * box is ticked, so changes to the boxes are followed by a new count.
 */
#include "ConfigDialog.h"

#include "VirusCheckOptions.h"
#include "VirusCheckPIUIStrings.h"

#include "plugin/dialogs/qdmUtils.h"
#include "plugin/shell/miHFT.h"

CVirusCheckConfigDialog::CVirusCheckConfigDialog(LVCommand command)
    : CLudoQDMDialog(nullptr), fButtonsDisabled(0), fCommand(command), fRepair(0) {}

CVirusCheckConfigDialog::~CVirusCheckConfigDialog() = default;

QDMItem CVirusCheckConfigDialog::Item(int32_t id) const {
  return QDMDialog_ItemByID(fDialog, id);
}

bool CVirusCheckConfigDialog::Checked(int32_t id) const {
  QDMItem item = Item(id);
  // An item the dialog does not have counts as not ticked.
  return item && QDMItem_GetValue(item) == 1;
}

bool CVirusCheckConfigDialog::IsCheckboxID(long id) {
  return id >= kVCItemFirstCheckbox && id < kVCItemFirstCheckbox + long(kVCNumControls);
}

LSErrorCode CVirusCheckConfigDialog::InitSelf() {
  if (QDMItem instructions = Item(kVCItemInstructions)) {
    LSText text = LSExtra_TextNew();
    miGetLSText(kVCMsgInstructions, text);
    QDMUtils::SetTextAndResize(IQDMItem(instructions), text, nullptr, 1, 1);
    LSExtra_TextDestroy(text);
  }
  tagVCConfigRecord* record = Record();
  if (record) GetConfigFromCabinet(record->settings);
  // Runs after the cabinet has been read, so the count covers the restored boxes.
  EnableDisableActionButtons();
  if (record) fCommand = record->command;
  return 0;
}

LSBool CVirusCheckConfigDialog::ConfigUIEnumProc(LSCab cab, const char* key, int16_t,
                                                 void* dialog) {
  // The option is the entry's value, not its key; an entry that gives no integer falls back to
  // kVCOptionNone.
  int32_t option = LSExtra_CabGetInt(cab, key, static_cast<int32_t>(kVCOptionNone));
  static_cast<CVirusCheckConfigDialog*>(dialog)->SetConfigControlItem(option);
  return 1;
}

void CVirusCheckConfigDialog::GetConfigFromCabinet(LSCab settings) {
  if (!settings) return;
  if (LSExtra_CabKnown(settings, kVCKeySelectedOptions))
    if (LSCab selected = LSExtra_CabGetCab(settings, kVCKeySelectedOptions))
      LSExtra_CabEnum(selected, &ConfigUIEnumProc, this);
  fRepair = LSExtra_CabGetBool(settings, kVCKeyShouldRepair, 0) ? 1 : 0;
}

void CVirusCheckConfigDialog::SetConfigControlItem(long option) {
  if (option < 0 || option > long(kVCOptionNone)) return;
  uint32_t control = OptionToUIControl[option];
  // An option whose mapped control is out of range has no box and is skipped.
  if (control >= kVCNumControls) return;
  QDMItem item = Item(kVCItemFirstCheckbox + int32_t(control));
  if (!item) return;
  QDMItem_SetValue(item, 1);
  // Control 3 is item 3003, "All Comments": restoring it also ticks and locks the boxes it covers.
  if (control == 3) SelectAllAnnotTypes(Checked(kVCItemAllAnnots) ? 1 : 0);
}

// Ticking and locking go together: a nonzero argument ticks both boxes and disables them, while 0
// clears and enables them, whatever the user had set there before.
void CVirusCheckConfigDialog::SelectAllAnnotTypes(unsigned short checked) {
  for (int32_t id : {kVCItemMedia, kVCItemFileEmbed})
    if (QDMItem item = Item(id)) {
      QDMItem_SetValue(item, checked ? 1 : 0);
      QDMItem_Enable(item, checked ? 0 : 1);
    }
}

uint32_t CVirusCheckConfigDialog::GetNumOptionsChecked() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kVCNumControls; ++i)
    if (Checked(kVCItemFirstCheckbox + int32_t(i))) ++n;
  return n;
}

void CVirusCheckConfigDialog::EnableDisableActionButtons() {
  uint32_t n = GetNumOptionsChecked();
  // Leaves when the flag already matches the count. With two boxes ticked and the flag at 0 both
  // sides are false and nothing is touched; with none ticked they differ, and the buttons are
  // disabled.
  if ((n == 0) == (fButtonsDisabled != 0)) return;
  fButtonsDisabled = n == 0 ? 1 : 0;
  for (int32_t id : {kVCItemRemove, kVCItemAnalyze})
    if (QDMItem item = Item(id)) QDMItem_Enable(item, n == 0 ? 0 : 1);
}

uint32_t CVirusCheckConfigDialog::SaveConfigToCabinet(LSCab settings) {
  if (!settings) return 0;
  // The earlier selection is detached and destroyed first, so boxes cleared since then leave no
  // entry behind.
  if (LSExtra_CabGetType(settings, kVCKeySelectedOptions) == LSCabCab &&
      LSExtra_CabKnown(settings, kVCKeySelectedOptions))
    LSExtra_CabDestroy(LSExtra_CabDetachCab(settings, kVCKeySelectedOptions));
  LSCab chosen = LSExtra_CabNew();
  uint32_t ticked = 0;
  int32_t stored = 0;
  for (uint32_t i = 0; i < kVCNumControls; ++i) {
    QDMItem item = Item(kVCItemFirstCheckbox + int32_t(i));
    if (!item || QDMItem_GetValue(item) != 1) continue;
    // Counted before the lock test, so the two totals can differ. With only "All Comments" chosen,
    // it and its two locked boxes give 3 ticked, but 2 stored: the comments option and the
    // attachments option.
    ++ticked;
    // A box locked by "All Comments" is covered by it, except the attachments box: comments do
    // not take in the document's embedded files, so that box counts as ticked.
    bool fileEmbed = kVCItemFirstCheckbox + int32_t(i) == kVCItemFileEmbed;
    if (!QDMItem_IsEnabled(item) && !fileEmbed) continue;
    LSExtra_CabPutInt(chosen, ConfigNames[i], static_cast<int32_t>(UIControlToOption[i]));
    ++stored;
  }
  LSExtra_CabPutInt(settings, kVCKeyNumOptions, stored);
  LSExtra_CabPutCab(settings, kVCKeySelectedOptions, chosen);
  LSExtra_CabPutBool(settings, kVCKeyShouldRepair, fRepair);
  return ticked;
}

void CVirusCheckConfigDialog::Notify(IQDMNotifier notifier) {
  QDMItem item = QDMNotifier_Item(notifier);
  CLudoQDMDialog::Notify(notifier);
  if (!item || !QDMNotifier_IsType(notifier, QDM_USER_CHANGED_NOTIFIER)) return;
  int32_t id = QDMItem_ID(item);
  tagVCConfigRecord* record = Record();
  if (id == kVCItemRemove || id == kVCItemAnalyze) {
    // Set before the save, which writes fRepair into the cabinet.
    fRepair = id == kVCItemRemove ? 1 : 0;
    if (record) {
      SaveConfigToCabinet(record->settings);
      // The command gets a duplicate, so the record's own settings cabinet remains with the
      // record.
      if (record->interactive == 1)
        LudoView_CommandPutCab(fCommand, "Params", LSExtra_CabDup(record->settings));
    }
    QDMDialog_EndModal(fDialog, id, 0);
  } else if (id == kVCItemAllAnnots) {
    SelectAllAnnotTypes(Checked(kVCItemAllAnnots) ? 1 : 0);
  } else if (id == kVCItemClose) {
    QDMDialog_EndModal(fDialog, kVCItemClose, 0);
  }
  // Comes after the "All Comments" branch, so the count includes the boxes that branch has just
  // changed.
  if (IsCheckboxID(id)) EnableDisableActionButtons();
}
