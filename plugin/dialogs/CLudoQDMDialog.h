// The host dialog class every dialog of the library derives from, its OK and Help button
// wrappers, and the table of dialog-manager suites with their acquisition and release.
#ifndef PLUGIN_DIALOGS_CLUDOQDMDIALOG_H
#define PLUGIN_DIALOGS_CLUDOQDMDIALOG_H

#include "BaseQDMDialog.h"
#include "BaseQDMItem.h"

#include "hostapi/ludoview.h"

// One row of the table of suites.
struct QDMSuiteInfo {
  const char* name;
  uint32_t version;
  const void** suite;
  uint8_t acquired;
};
constexpr int kQDMSuiteCount = 39;
extern QDMSuiteInfo g_SuitesInfoArray[kQDMSuiteCount];

// Whether "LudoViewUserInterface" is at hand, importing it when it was not yet.
bool HaveUserInterfaceTable();

// The host's notification that the application will terminate: releases the suites.
void AppWillTerminateExtensions(void* clientData);

// The tick counter of the event pump: user CPU time in units of 16 ms.
int32_t LSTicks();
// Tests replace the clock of LSTicks; null puts the process clock back.
void SetLSTicksSource(int32_t (*source)());

class CLudoQDMDialog;

class CLudoQDMDialogOKButtonItem : public BaseQDMItem {
public:
  CLudoQDMDialogOKButtonItem(IQDMItem item, CLudoQDMDialog* dialog);
  ~CLudoQDMDialogOKButtonItem() override;
  void Notify(IQDMNotifier notifier) override;
  CLudoQDMDialog* fDialog;
};

class CLudoQDMDialogHelpButtonItem : public BaseQDMItem {
public:
  CLudoQDMDialogHelpButtonItem(IQDMItem item, CLudoQDMDialog* dialog);
  ~CLudoQDMDialogHelpButtonItem() override;
  void Notify(IQDMNotifier notifier) override;
  CLudoQDMDialog* fDialog;
};

// The all-zero rectangle: a dialog with no saved bounds.
extern const _t_LSRect kDefaultDialogLoc;

class CLudoQDMDialog : public BaseQDMDialog {
public:
  explicit CLudoQDMDialog(LVDoc doc = nullptr);
  ~CLudoQDMDialog() override;

  LSErrorCode Init() override;
  int32_t Track(IQDMTracker tracker) override;
  void Notify(IQDMNotifier notifier) override;
  void Destroy() override;

  virtual void Show(int show);
  virtual void Hide();
  virtual LSErrorCode InitSelf() = 0;
  virtual LSBool ValidateAndSave();
  virtual LSBool Validate();
  virtual void Save();
  virtual void DestroySelf() = 0;
  virtual void DoHelp();
  virtual void SetContextHelpID(const char* id);
  virtual _t_LSRect GetPrefBounds();
  virtual void SetPrefBounds(_t_LSRect bounds);
  virtual void ProcessEvent();
  virtual void ProcessEventOrCancelKeystroke(bool& cancelled);
  virtual int32_t DetermineLVWindowLayer();
  virtual uint32_t DetermineLVWindowFlags();
  virtual LSBool NotifyOK();

  static LVDoc DefaultParent();
  void RegisterForDestruction();
  static void DoIdleDelete(void* object);
  void CleanUp();
  static void DummyAdjustCursorProc(_t_LVWindow* window, long h, long v);

  static void AcquireQDMSuites();
  static void AcquireQDMSuitesHelper();
  // Back to the state before the first acquisition, releasing nothing (tests only).
  static void ForgetQDMSuites();
  static uint8_t gQDMSuitesAcquired;

  int32_t fTick;
  LVWindow fWindow;
  int32_t fLayer;
  CLudoQDMDialogOKButtonItem* fOKButton;
  CLudoQDMDialogHelpButtonItem* fHelpButton;
  char* fContextHelpID;
  LVDoc fDoc;
};

#endif
