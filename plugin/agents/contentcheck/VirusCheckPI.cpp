/*
 * Puts the content detector in the menu and starts its command from there. VirusCheckInit makes
 * the item with its two callbacks and registers the command's handler; VirusCheckTerm destroys the
 * callbacks. Choosing the item runs VirusCheckExecute, which hands the command the saved options,
 * a progress monitor and the front document before executing it.
 */
#include "VirusCheckPI.h"

#include "VirusCheckCmds.h"
#include "VirusCheckPIUIStrings.h"

#include "plugin/framework/frelterhft.h"
#include "plugin/framework/freltuihft.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"

LSCallback pVirusCheckExecute = nullptr;
LSCallback pVirusCheckComputeEnabled = nullptr;

PDDoc GetDocumentToFrelt() {
  return LudoView_DocGetPDDoc(LudoView_GetActiveDoc());
}

// Does nothing without a front document or a registered command. Both cabinets made here are
// destroyed at the end, whether or not an error was raised.
void VirusCheckExecute(void*) {
  LVDoc lvDoc = LudoView_GetActiveDoc();
  if (!lvDoc) return;
  LVCommand command = LudoView_CommandFindGlobal(VirusCheck_K);
  if (!command) return;
  LSCab volatile settings = nullptr;
  LSCab volatile config = nullptr;
  volatile LSErrorCode failed = 0;
  MI_DURING
  void* data = nullptr;
  LSProgressMonitor monitor = LudoView_AppProgressMonitor(&data);
  settings = LudoView_PrefGetCab(kVCPrefsSection, kVCPrefsKey);
  if (!settings) settings = LSExtra_CabNew();
  // The saved choice may hold a removal from an earlier run: nothing is removed unless the
  // user chooses Remove in this one.
  LSExtra_CabPutBool(settings, "ShouldRepair", 0);
  LSExtra_CabPutPointer(settings, "ProgMon", "LSProgressMonitor", monitor, nullptr);
  LSExtra_CabPutPointer(settings, "ProgMonData", "void*", data, nullptr);
  LudoView_CommandSetParams(command, settings);
  config = LSExtra_CabNew();
  LudoView_CommandGetConfig(command, config);
  // A document already set in the command's configuration is kept; the front one is only put in
  // when there is none.
  if (!LSExtra_CabKnown(config, "LVDoc")) {
    LSExtra_CabPutPointer(config, "LVDoc", "LVDoc", lvDoc, nullptr);
    LSExtra_CabPutPointer(config, "PDDoc", "PDDoc", LudoView_DocGetPDDoc(lvDoc), nullptr);
    LudoView_CommandSetConfig(command, config);
  }
  LudoView_CommandExecute(command);
  // Clears the configuration, so the command does not hold on to this document's pointers after
  // the run.
  LudoView_CommandSetConfig(command, nullptr);
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  if (settings) LSExtra_CabDestroy(settings);
  if (config) LSExtra_CabDestroy(config);
  if (failed) Core_Raise(failed);
}

LSBool VirusCheckComputeEnabled(void*) {
  return LudoView_GetActiveDoc() ? 1 : 0;
}

// The plug-in's own start step; the overload that takes a number belongs to the command handler
// and builds the default settings.
LSBool VirusCheckInit() {
  char title[254];
  if (!mdGetString(kVCMsgMenuItem, title, sizeof title)) title[0] = 0;
  LVMenuItem volatile item = nullptr;
  volatile LSErrorCode failed = 0;
  MI_DURING
  item = LudoView_MenuItemNew(title, kVirusCheckMenuItemName, nullptr, nullptr, nullptr, nullptr,
                              nullptr, gExtensionID);
  // Kept in a global because VirusCheckTerm needs it to destroy the callback.
  pVirusCheckExecute =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&VirusCheckExecute));
  LudoView_MenuItemSetExecute(item, pVirusCheckExecute, nullptr);
  pVirusCheckComputeEnabled =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&VirusCheckComputeEnabled));
  LudoView_MenuItemSetEnabled(item, pVirusCheckComputeEnabled, nullptr);
  VantorinUI_VantorinUIAddMenuItem(item);
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  if (item) LudoView_MenuItemRelease(item);
  if (failed) Core_Raise(failed);
  VirusCheckCommandsInit();
  return 1;
}

LSBool VirusCheckTerm() {
  if (pVirusCheckExecute) Core_CallbackDestroy(pVirusCheckExecute);
  pVirusCheckExecute = nullptr;
  if (pVirusCheckComputeEnabled) Core_CallbackDestroy(pVirusCheckComputeEnabled);
  pVirusCheckComputeEnabled = nullptr;
  return 1;
}

LSBool VirusCheckExportHFTs() {
  return 1;
}
