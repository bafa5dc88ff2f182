// A panel of the host's preferences dialog built from one of the library's dialog layouts: the
// layout's item 'root' and everything inside it move into the host's panel.
#ifndef PLUGIN_DIALOGS_CLUDOQDMPREFSPANEL_H
#define PLUGIN_DIALOGS_CLUDOQDMPREFSPANEL_H

#include "qdmSuites.h"

#include "hostapi/ludoviewuserinterface.h"

// The id of the item a panel layout keeps its contents in.
constexpr int32_t kPrefsPanelRootID = 0x726F6F74; // 'root'

class CLudoQDMPrefsPanel {
public:
  // The name is the numbered string of the message id; the layout is found by resource id.
  CLudoQDMPrefsPanel(int32_t nameID, int32_t resID, uint16_t value);
  // The name and layout name as given; the two numbers are not used, and the resource id is 0.
  CLudoQDMPrefsPanel(const char* name, int32_t unused1, const char* layoutName, int32_t unused2,
                     uint16_t value);
  virtual ~CLudoQDMPrefsPanel();

  virtual void Load(UITItem parent, LVRect* rect);
  virtual void Show(int show);
  virtual void Hide();
  virtual void InitSelf() = 0;
  virtual LSBool Validate() = 0;
  virtual void Save() = 0;
  virtual void DestroySelf() = 0;
  virtual void Notify(IQDMNotifier notifier);

  const char* GetName();
  void InitPrefsPanel(uint16_t value);

  static const char* GetUINameProc(void* panel);
  static void LoadProc(UITItem parent, LVRect* rect, void* panel);
  static void DisposeProc(void* panel);
  static void ShowProc(void* panel);
  static void HideProc(void* panel);
  static LSBool ValidateProc(void* panel);
  static void SaveDataProc(void* panel);
  static void NotifyEventProc(void* panel, QDMNotifier notifier);
  static LSErrorCode TempDialogInitProc(QDMDialog dialog);
  static LSErrorCode HideMeInitProc(QDMItem item);

  char fName[256];
  int32_t fResID;
  char fLayoutName[1024];
  UITVisualObject fRootObject;
  UITItem fRootItem;
  LVPrefsPanelRec fRecord;
  LSBool fLoaded;
};

#endif
