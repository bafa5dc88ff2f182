/*
 * Builds the interface tables that a plug-in reaches through the Core table and takes them down
 * again. startHost empties the registry, adds one table per name and hands tables to the modules'
 * fill functions; stopHost ends the state kept behind them and then clears the registry. gStarted
 * links the two, so that starting twice stops the first run before building the second.
 */
#include "host.h"

#include "error.h"
#include "suites.h"

#include "host/dialogs/dialogs.h"

namespace host {

void stopFiles();

namespace {
bool gStarted = false;

HostTable& addTable(const char* token) {
  return registry().add(makeInterfaceTable(token));
}
} // namespace

void startHost() {
  if (gStarted) stopHost();
  Registry& r = registry();
  r.clear();
  HostTable& support = addTable("LudoSupport");
  HostTable& core = addTable("Core");
  addTable("Kel");
  HostTable& pdmodel = addTable("PDModel");
  addTable("PDFEditWrite");
  addTable("PDFEditRead");
  addTable("PDSysFont");
  addTable("PagePDEContent");
  HostTable& view = addTable("LudoView");
  addTable("PDSWrite");
  addTable("PDSRead");
  HostTable& unixTable = addTable("Unix");
  HostTable& lsextra = addTable("LSExtra");
  HostTable& larkwort = addTable("LudoViewLarkwort");
  HostTable& coretool = addTable("CoreTool");
  HostTable& ui = addTable("LudoViewUserInterface");
  // "LudoScriptInterface", "MVHFT", "FeatHFT", "XFA" and "FLOWReflow" belong to software this
  // host does not have: the library takes its paths for their absence.

  fillCoreTable(core);
  fillSupportCore(support);
  fillFileTables(support);
  fillAlertTables(view);
  fillTextTables(lsextra, pdmodel, view);
  fillPageTables(pdmodel);
  fillSuiteTables(larkwort);
  fillCoreToolImport(coretool);
  fillTextUnicodeTables(lsextra);
  fillWindowTables(view, ui, unixTable, larkwort);
  fillDialogTables(ui);
  dialogs::startDialogManager();
  // Set last, so the flag says that the fills above and the start of the dialog manager have
  // returned.
  gStarted = true;
}

void stopHost() {
  stopFiles();
  dialogs::stopDialogManager();
  suites::clear();
  registry().clear();
  gStarted = false;
}

HFT coreHFT() {
  // Looked up on each call, because stopHost clears the registry; with no Core table there the
  // call throws.
  HostTable* t = registry().find("Core");
  if (!t) throw HostError(LSErrGeneral, "the host has not been started");
  return t->hft();
}

} // namespace host
