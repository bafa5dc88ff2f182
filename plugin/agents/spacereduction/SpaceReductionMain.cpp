/*
 * Connects the agent to the host's menu and runs its command as a click would. Init makes the menu
 * item, ties it to two callbacks kept in globals, and then has the command handlers registered;
 * unload undoes the callbacks and shuts the command part down. A click builds a parameter cabinet
 * from the saved options plus a "State" sub-cabinet, and hands it to the command found by name.
 */
#include "SpaceReductionMain.h"

#include "SpaceReductionCmds.h"
#include "SpaceReductionUI.h"

#include "plugin/framework/frelterhft.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"

LSCallback gpSpaceReductionAgentExecProc = nullptr;
LSCallback gpSpaceReductionAgentEnabledProc = nullptr;

namespace {
const uint16_t kMsgMenuTitle = IDS_SPACEREDUCTION_NAME;

// The table held in global, or the one the host gives for that name when none is held yet.
bool HaveTable(HFT& global, const char* name, uint32_t version) {
  // A table already held is kept as long as it is valid. The global changes only once a valid
  // replacement is in hand, so a failed request leaves it as it was.
  if (global && LudoSupport_TableValid(global)) return true;
  HFT t = Core_TableByAtom(Core_Atom(name), version);
  if (!t || !LudoSupport_TableValid(t)) return false;
  global = t;
  return true;
}
} // namespace

void SpaceReductionAgentExecute(void*) {
  LVCommand cmd = LudoView_CommandFindGlobal(SpaceReductionAgent_K);
  if (!cmd) return;
  // Both cabinets are set inside the guarded block and read in its handler, so they are volatile
  // to keep their latest values after a raise.
  LSCab volatile params = nullptr;
  LSCab volatile state = nullptr;
  MI_DURING
  void* monitorData = nullptr;
  LSProgressMonitor monitor = LudoView_AppProgressMonitor(&monitorData);
  state = LSExtra_CabNew();
  LSExtra_CabPutPointer(state, "ProgMon", "LSProgressMonitor", monitor, nullptr);
  LSExtra_CabPutPointer(state, "ProgMonData", "void*", monitorData, nullptr);
  LSExtra_CabPutBool(state, "ShowResultsDialog", 1);
  params = LudoView_PrefGetCab(kSpaceReductionPrefsSection, kSpaceReductionPrefsKey);
  // With no saved options the run starts from an empty cabinet, leaving each option to its
  // default.
  if (!params) params = LSExtra_CabNew();
  // Once put into params, the state cabinet goes away with it. Clearing the variable first keeps
  // the handler from destroying it a second time.
  LSCab s = state;
  state = nullptr;
  LSExtra_CabPutCab(params, "State", s);
  LudoView_CommandSetParams(cmd, params);
  LudoView_CommandRun(cmd);
  MI_HANDLER
  if (state) LSExtra_CabDestroy(state);
  if (params) LSExtra_CabDestroy(params);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_CabDestroy(params);
}

LSBool SpaceReductionAgentMenuItemEnabled(void*) {
  LVDoc doc = LudoView_GetActiveDoc();
  // With no document open the item is greyed out; otherwise only an outright grant of the modify
  // permission enables it.
  if (!doc) return 0;
  return PDModel_DocPermRequest(LudoView_DocGetPDDoc(doc), PDPermDocument, PDPermModify,
                                PDPermNoDetail) == PDPermGranted
             ? 1
             : 0;
}

LSBool SpaceReductionAgentImportHFTs() {
  // The content detector's import step, which runs first, imports these for all three agents;
  // one it did not bring in is asked for here, so the agent does not depend on that step.
  return HaveTable(gCoreToolHFT, HFT_CoreTool_NAME, HFT_CoreTool_VERSION) &&
         HaveTable(gVantorinUIHFT, HFT_VantorinUI_NAME, HFT_VantorinUI_VERSION) &&
         HaveTable(gVantorinHFT, HFT_Vantorin_NAME, HFT_Vantorin_VERSION) &&
         HaveTable(gLudoViewUserInterfaceHFT, HFT_LudoViewUserInterface_NAME,
                   HFT_LudoViewUserInterface_VERSION);
}

LSBool SpaceReductionAgentInit() {
  volatile LSBool answer = 0;
  MI_DURING
  char title[512];
  mdGetString(kMsgMenuTitle, title, sizeof title);
  LVMenuItem item = LudoView_MenuItemNew(title, kSpaceReductionMenuItemName, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, gExtensionID);
  // Raising here, before the callbacks exist, leaves both globals null, so a later unload has none
  // to destroy.
  if (!item) Core_Raise(LSErrNoMemory);
  answer = 1;
  gpSpaceReductionAgentEnabledProc = Core_CallbackCreate(
      gExtensionID, reinterpret_cast<LSProc>(&SpaceReductionAgentMenuItemEnabled));
  gpSpaceReductionAgentExecProc =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&SpaceReductionAgentExecute));
  LudoView_MenuItemSetExecute(item, gpSpaceReductionAgentExecProc, nullptr);
  LudoView_MenuItemSetEnabled(item, gpSpaceReductionAgentEnabledProc, nullptr);
  VantorinUI_VantorinUIAddMenuItem(item);
  // Gives up the reference from making the item, now that it has been added to the menu.
  LudoView_MenuItemRelease(item);
  SpaceReductionInitLVCommands();
  MI_HANDLER
  MI_RERAISE();
  MI_END_HANDLER
  return answer;
}

LSBool SpaceReductionAgentUnload() {
  if (gpSpaceReductionAgentExecProc) {
    // The global is cleared before the callback is destroyed, so a second unload finds null and
    // skips it.
    LSCallback cb = gpSpaceReductionAgentExecProc;
    gpSpaceReductionAgentExecProc = nullptr;
    Core_CallbackDestroy(cb);
  }
  if (gpSpaceReductionAgentEnabledProc) {
    LSCallback cb = gpSpaceReductionAgentEnabledProc;
    gpSpaceReductionAgentEnabledProc = nullptr;
    Core_CallbackDestroy(cb);
  }
  SpaceReductionCmdShutdown();
  return 1;
}

void SpaceReductionAgentInitStep() {
  SpaceReductionAgentInit();
}

void SpaceReductionAgentUnloadStep() {
  SpaceReductionAgentUnload();
}
