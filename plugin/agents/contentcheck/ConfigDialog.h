// The content detector's options dialog: seven check boxes for the kinds of content, and the
// buttons Remove, Analyze and Close.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_CONFIGDIALOG_H
#define PLUGIN_AGENTS_CONTENTCHECK_CONFIGDIALOG_H

#include "plugin/dialogs/CLudoQDMDialog.h"

// What the dialog works on; its opener puts the address in the dialog's spare word.
struct tagVCConfigRecord {
  LVCommand command;
  LSCab settings; // the settings cabinet the choice is read from and stored into
  uint16_t interactive;
};

// Item ids.
enum : int32_t {
  kVCItemFirstCheckbox = 3000, // 3000 + control index
  kVCItemJavaScript = 3000,
  kVCItemAltImages = 3001,
  kVCItemFileEmbed = 3002,
  kVCItemAllAnnots = 3003,
  kVCItemExtLinks = 3004,
  kVCItemMedia = 3005,
  kVCItemForm = 3006,
  kVCItemInstructions = 4000,
  kVCItemRemove = 2500,
  kVCItemAnalyze = 2501,
  kVCItemClose = 2002,
};

class CVirusCheckConfigDialog : public CLudoQDMDialog {
public:
  explicit CVirusCheckConfigDialog(LVCommand command);
  ~CVirusCheckConfigDialog() override;

  LSErrorCode InitSelf() override;
  void Notify(IQDMNotifier notifier) override;
  LSBool ValidateAndSave() override { return 1; }
  void DestroySelf() override {}

  void GetConfigFromCabinet(LSCab settings);
  // Stores the ticked boxes as options ("All Comments" stands for the multimedia box it locks,
  // but not for the attachments box: that one is stored even while locked) and the repair
  // choice; answers the number of ticked boxes.
  uint32_t SaveConfigToCabinet(LSCab settings);
  void SetConfigControlItem(long option);
  void SelectAllAnnotTypes(unsigned short checked);
  void EnableDisableActionButtons();
  uint32_t GetNumOptionsChecked();
  static bool IsCheckboxID(long id);
  static LSBool ConfigUIEnumProc(LSCab cab, const char* key, int16_t type, void* dialog);

  tagVCConfigRecord* Record() const { return static_cast<tagVCConfigRecord*>(fSpare); }

  uint16_t fButtonsDisabled;
  LVCommand fCommand;
  uint16_t fRepair;

private:
  QDMItem Item(int32_t id) const;
  bool Checked(int32_t id) const;
};

#endif
