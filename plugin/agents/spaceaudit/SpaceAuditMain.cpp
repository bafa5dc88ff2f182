/*
 * Connects the audit to the host's menu: init makes the menu item with its two callbacks and
 * registers the command handler, and unload undoes this. Choosing the item checks the active
 * document, fills a parameter cab and runs the global command, so the audit itself happens in the
 * command's work procedure. The callbacks are kept in globals because the menu uses them until
 * unload.
 */
#include "plugin/agents/spaceaudit/SpaceAuditMain.h"

#include "plugin/agents/spaceaudit/SpaceAuditCmds.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"

LSCallback gpSpaceAuditExecProc = nullptr;
LSCallback gpSpaceAuditEnabledProc = nullptr;

namespace {
const StrIDS kMenuTitle = IDS_SPACEAUDIT_MENU_NAME;
const int32_t kWaitCursor = LV_CURSOR_WAIT;
const char* const kMenuItemName = "PDFVantorin:SpaceAudit";
} // namespace

LSBool SpaceAuditAgentImportHFTs() {
  HFT tables[] = {gCoreToolHFT, gVantorinUIHFT, gVantorinHFT, gLudoViewUserInterfaceHFT};
  for (HFT t : tables)
    if (!LudoSupport_TableValid(t)) return 0;
  return 1;
}

LSBool SpaceAuditAgentInit() {
  volatile LSBool result = 0;
  volatile LSErrorCode error = 0;
  MI_DURING
  char title[514];
  title[0] = 0;
  mdGetString(kMenuTitle, title, sizeof title);
  LVMenuItem item = LudoView_MenuItemNew(title, kMenuItemName, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, gExtensionID);
  if (!item) Core_Raise(LSErrNoMemory);
  result = 1;
  // Each callback is stored in its global before it is attached, so unload can destroy it even if
  // a later step here raises.
  gpSpaceAuditEnabledProc =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&SpaceAuditAgentMenuItemEnabled));
  gpSpaceAuditExecProc =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&SpaceAuditAgentExecute));
  LudoView_MenuItemSetExecute(item, gpSpaceAuditExecProc, nullptr);
  LudoView_MenuItemSetEnabled(item, gpSpaceAuditEnabledProc, nullptr);
  VantorinUI_VantorinUIAddMenuItem(item);
  // Gives up the reference from MenuItemNew once the item has been added to the menu.
  LudoView_MenuItemRelease(item);
  SpaceAuditInitLVCommands();
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  if (error) Core_Raise(error);
  return result;
}

LSBool SpaceAuditAgentUnload() {
  SpaceAuditTermLVCommands();
  if (gpSpaceAuditExecProc) Core_CallbackDestroy(gpSpaceAuditExecProc);
  gpSpaceAuditExecProc = nullptr;
  if (gpSpaceAuditEnabledProc) Core_CallbackDestroy(gpSpaceAuditEnabledProc);
  gpSpaceAuditEnabledProc = nullptr;
  return 1;
}

LSBool SpaceAuditAgentMenuItemEnabled(void*) {
  return LudoView_GetActiveDoc() != nullptr ? 1 : 0;
}

void SpaceAuditAgentExecute(void*) {
  LVCursor saved = LudoView_CursorCurrent();
  LudoView_CursorSet(LudoView_CursorByID(kWaitCursor));
  LSCab volatile params = nullptr;
  volatile LSErrorCode error = 0;
  MI_DURING
  LVDoc doc = LudoView_GetActiveDoc();
  LVCommand command = LudoView_CommandFindGlobal(SpaceAuditAgent_K);
  // The order matters: the user is asked about a full save only when there is a document to audit
  // and a command to run. An answer of 1 means the user declined, and nothing is run.
  if (doc && command && SpaceAuditCheckIfDocNeedsFullSave(LudoView_DocGetPDDoc(doc), 1) == 0) {
    void* data = nullptr;
    LSProgressMonitor monitor = LudoView_AppProgressMonitor(&data);
    params = LSExtra_CabNew();
    LSExtra_CabPutPointer(params, "ProgMon", "LSProgressMonitor", monitor, nullptr);
    LSExtra_CabPutPointer(params, "ProgMonData", "void*", data, nullptr);
    // Sends SpaceAuditWork to the dialog instead of the report, provided the command's UI policy
    // allows it.
    LSExtra_CabPutBool(params, "ShowResultsDialog", 1);
    LudoView_CommandSetParams(command, params);
    LudoView_CommandRun(command);
  }
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  // The command keeps its own copy of the parameters.
  if (params) LSExtra_CabDestroy(params);
  // The cursor comes back also when the audit failed.
  LudoView_CursorSet(saved);
  // The raise goes on only after the cab is destroyed and the cursor restored.
  if (error) Core_Raise(error);
}
