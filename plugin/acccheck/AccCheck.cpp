/*
 * Connects the accessibility checker to the host: it imports the function tables, adds two menu
 * items, registers the check command and the log panel, and gives the report writer its document
 * tests. AccCheckExtensionReplaceAndRegister has to succeed before AccCheckInit, whose steps call
 * through the imported tables and read gCanAnnotate. A click on the check item reaches DoCheck,
 * which finds the command by name and runs it when a document is active. The three menu callbacks
 * are shared state: AddMenuItems makes them, AccCheckUnload destroys them, and AccCheckForgetHost
 * drops them without a host call.
 */
#include "AccCheck.h"

#include "AccCheckCmd.h"
#include "AccCheckData.h"
#include "AccCheckDocTests.h"
#include "AccLogViewerPanel.h"
#include "AccReportWriter.h"
#include "AccStructChecks.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"

namespace {

const uint32_t kCoreToolVersion = 0x80070005u;
const uint16_t kMsgFullCheck = IDS_MENU_ACCCHECK;
const uint16_t kMsgOpenReport = IDS_MENU_ACCREPORT;
const uint16_t kMsgNoScriptEngine = IDS_ACCCHECK_NOMARVESK;
const uint16_t kMsgSaveFirst = IDS_ACCCHECK_TEMPFILE_ERROR;
const int32_t kAppend = 9999;

LSCallback gDoCheckProc = nullptr;
LSCallback gEnabledProc = nullptr;
LSCallback gOpenReportProc = nullptr;

// Takes a required table through the current "CoreTool" import; false when it is not valid.
bool Import(HFT& global, const char* name, uint32_t version) {
  // The global is overwritten before the validity test, so after a failed import it no longer
  // holds the earlier table.
  global = CoreTool_TableImport(Core_Atom(name), version);
  return LudoSupport_TableValid(global) != 0;
}

// The caller owns the answered item and releases it once the menu has it. With a null enabled
// callback no enable procedure is set on the item.
LVMenuItem NewItem(uint16_t titleID, const char* name, LSCallback execute, LSCallback enabled) {
  char title[255];
  mdGetString(titleID, title, sizeof(title));
  LVMenuItem item =
      LudoView_MenuItemNew(title, name, nullptr, nullptr, nullptr, nullptr, nullptr, gExtensionID);
  LudoView_MenuItemSetExecute(item, execute, nullptr);
  if (enabled) LudoView_MenuItemSetEnabled(item, enabled, nullptr);
  return item;
}

void AddMenuItems() {
  LVMenuBar bar = LudoView_MenuBar();
  if (!bar) return;
  LVMenu menu = nullptr;
  int32_t index = kAppend;
  LVMenuItem end = LudoView_MenuBarAcquireItemByName(bar, "endAccCheckGroup");
  if (end) {
    menu = LudoView_MenuItemGetParentMenu(end);
    index = menu ? LudoView_MenuGetItemIndex(menu, end) : kAppend;
  } else {
    menu = LudoView_MenuBarAcquireMenuByName(bar, "Accessibility");
    if (!menu) menu = LudoView_MenuBarAcquireMenuByName(bar, "Advanced");
  }
  if (menu) {
    // gDoCheckProc stands for all three callbacks: they are made together, so a later call with
    // the pointer still set reuses them.
    if (!gDoCheckProc) {
      gDoCheckProc = Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&DoCheck));
      gEnabledProc =
          Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&AccCheckComputeEnabled));
      gOpenReportProc = Core_CallbackCreate(
          gExtensionID, reinterpret_cast<LSProc>(&AccCheckOpenReportExecuteProc));
    }
    LVMenuItem item = NewItem(kMsgFullCheck, "AccCheck:DoCheck", gDoCheckProc, gEnabledProc);
    LudoView_MenuAddItemAt(menu, item, index);
    LudoView_MenuItemRelease(item);
    item = NewItem(kMsgOpenReport, "AccCheck:OpenAccReport", gOpenReportProc, nullptr);
    // The first item pushed the end marker down by one. With the marker at 5, the check goes in at
    // 5, the report item at 6, and the marker ends at 7. When appending, both items use the same
    // index.
    LudoView_MenuAddItemAt(menu, item, index == kAppend ? kAppend : index + 1);
    LudoView_MenuItemRelease(item);
  }
  // The references are released even when no menu was found for the marker and nothing was added.
  if (end) LudoView_MenuItemRelease(end);
  if (menu) LudoView_MenuRelease(menu);
}

} // namespace

LSBool AccCheckExtensionReplaceAndRegister() {
  gCoreToolVersion = kCoreToolVersion;
  if (!Import(gCoreToolHFT, "CoreTool", gCoreToolVersion)) return 0;
  if (!Import(gLudoViewUserInterfaceHFT, "LudoViewUserInterface", 0x60000)) return 0;
  if (!Import(gPDModelHFT, "PDModel", 0x60000)) return 0;
  if (!Import(gPagePDEContentHFT, "PagePDEContent", 0x50000)) return 0;
  if (!Import(gPDFEditReadHFT, "PDFEditRead", 0x50000)) return 0;
  // The Feat and XFA tables are optional: a missing one does not fail registration. gFeatAvailable
  // needs a table that is both non-null and valid.
  gFeatHFT = Core_TableByAtom(Core_Atom("FeatHFT"), 1);
  gFeatAvailable = gFeatHFT && LudoSupport_TableValid(gFeatHFT) ? 1 : 0;
  gXFAHFT = Core_TableByAtom(Core_Atom("XFA"), 2);
  gCanAnnotate = MarveskInit() ? 1 : 0;
  return 1;
}

LSBool AccCheckInit() {
  // Each step stands alone: a host that cannot do one still gets the others, and init answers
  // true in every case.
  MI_DURING
  if (!gCanAnnotate) {
    char message[255];
    mdGetString(kMsgNoScriptEngine, message, sizeof(message));
    LudoView_AlertNote(message);
  }
  MI_HANDLER
  MI_END_HANDLER
  MI_DURING
  AddMenuItems();
  MI_HANDLER
  MI_END_HANDLER
  MI_DURING
  AccessibilityCheckCommandsInit();
  MI_HANDLER
  MI_END_HANDLER
  MI_DURING
  AccLogViewerPanelInit(AccessibilityReport_K);
  MI_HANDLER
  MI_END_HANDLER
  // What the report writer asks of the document comes from the checker's own tests.
  AccReportHooks& hooks = AccReportGetHooks();
  hooks.featRunning = [] { return IsFeatRunning() != 0; };
  hooks.docDirty = [](PDDoc doc) { return IsDocDirty(doc) != 0; };
  hooks.hasXFA = [](PDDoc doc) { return HasXFAFormFields(doc) != 0; };
  hooks.pageLabel = [](PDDoc doc, int32_t page, char* buffer, uint32_t size) {
    // The size is capped before the cast because a value above INT32_MAX, such as 0x80000000,
    // would become a negative length.
    return PDModel_PageLabelOf(doc, page, buffer,
                               static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size));
  };
  hooks.structBBox = &AccStructReportBBox;
  return 1;
}

LSBool AccCheckUnload() {
  AccCheckReleaseAllocator();
  AccReportResetHooks();
  AccLogViewerPanelDestroy();
  // The loop goes over the addresses of the globals, so each one is nulled as well as destroyed
  // and a second unload has no callback left to destroy.
  for (LSCallback* proc : {&gDoCheckProc, &gEnabledProc, &gOpenReportProc}) {
    if (*proc) Core_CallbackDestroy(*proc);
    *proc = nullptr;
  }
  return 1;
}

void AccCheckForgetHost() {
  gFeatAvailable = 0;
  gCanAnnotate = 0;
  // Nulling without Core_CallbackDestroy is deliberate, since the host that made the handles is
  // gone. It also makes AddMenuItems create new callbacks under the next host.
  gDoCheckProc = gEnabledProc = gOpenReportProc = nullptr;
  defaultAccessibilityCheckParams = nullptr;
  AccCheckForgetReportNames();
}

LSBool AccCheckComputeEnabled(void*) {
  return LudoView_GetActiveDoc() ? 1 : 0;
}

void DoCheck(void*) {
  volatile LSErrorCode error = 0;
  MI_DURING
  LVCommand cmd = LudoView_CommandFindGlobal(AccessibilityCheck_K);
  LVDoc doc = LudoView_GetActiveDoc();
  if (cmd && doc) {
    // A temporary document is refused with a note only under the full user-interface policy; under
    // another policy the command runs on it.
    if (IsTempDoc(doc) && LudoView_CommandUIPolicy(cmd) == LVCmdUIFull) {
      char message[254];
      mdGetString(kMsgSaveFirst, message, sizeof(message));
      LudoView_AlertNote(message);
    } else {
      // 331 runs the command; 314 with no cabinet then leaves it no configuration of this run.
      LudoView_CommandRun(cmd);
      LudoView_CommandSetConfig(cmd, nullptr);
    }
  }
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  if (error) Core_Raise(error);
}

void AccCheckOpenReportExecuteProc(void*) {
  AccLogViewerPanelOpenLog();
}
