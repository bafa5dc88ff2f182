// Starting and stopping the host: the one place that knows every module. It fills the tables
// from each module's fill...Tables, stops the modules in order, and tells them when a plug-in
// comes and goes.
#include "host/core/host.h"

#include "host/commands/commands.h"
#include "host/core/clock.h"
#include "host/core/error.h"
#include "host/core/faults.h"
#include "host/core/resources.h"
#include "host/core/servers.h"
#include "host/core/suites.h"
#include "host/dialogs/dialogs.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "host/pdmodel/pages.h"
#include "host/pdmodel/pdmodel.h"
#include "host/script/engine.h"
#include "host/view/cabprefs.h"
#include "host/view/documents.h"
#include "host/view/features.h"
#include "host/view/filedialog.h"
#include "host/view/icons.h"
#include "host/view/pageviews.h"
#include "host/view/panels.h"
#include "host/view/platform.h"
#include "host/view/prefs.h"

namespace host {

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
  pdmodel::refuseAccessibility(false);
  pdmodel::failAcquireOfPage(-1, 0);
  servers::clear();
  HostTable& support = addTable("LudoSupport");
  HostTable& core = addTable("Core");
  HostTable& kel = addTable("Kel");
  HostTable& pdmodel = addTable("PDModel");
  HostTable& editWrite = addTable("PDFEditWrite");
  HostTable& editRead = addTable("PDFEditRead");
  addTable("PDSysFont");
  HostTable& pagepde = addTable("PagePDEContent");
  HostTable& view = addTable("LudoView");
  addTable("PDSWrite");
  HostTable& pdsread = addTable("PDSRead");
  HostTable& unixTable = addTable("Unix");
  HostTable& lsextra = addTable("LSExtra");
  HostTable& larkwort = addTable("LudoViewLarkwort");
  HostTable& coretool = addTable("CoreTool");
  HostTable& ui = addTable("LudoViewUserInterface");
  HostTable& mv = addTable("MV");
  // "LudoScriptInterface", "FeatHFT", "XFA" and "FLOWReflow" belong to software this host does
  // not have: the library takes its paths for their absence. Tests may ask for the last three
  // (host/view/features.h).
  const features::Offer& optional = features::offered();
  if (optional.feat) fillFeatTable(addTable("Feat"));
  if (optional.xfa) fillXFATable(addTable("XFA"));
  if (optional.reflow) addTable("FLOWReflow");

  fillCoreTable(core);
  fillSupportCore(support);
  fillFileTables(support);
  fillAlertTables(view);
  fillTextTables(lsextra, pdmodel, view);
  fillPageTables(pdmodel);
  fillStructureTables(pdsread);
  fillWordTables(pdmodel, coretool);
  fillPageContentTables(pagepde, editRead, editWrite);
  fillSuiteTables(larkwort);
  fillCabinetTables(lsextra);
  fillCommandTables(view);
  fillCommandPanelTables(ui);
  fillCoreToolImport(coretool);
  fillKelTables(kel, coretool);
  fillStreamTables(support);
  fillOpenFileTables(support);
  fillTextConversionTables(coretool);
  fillPrefTables(view);
  fillResourceTables(larkwort);
  fillDictionaryStringTables(ui);
  fillViewDocumentTables(view);
  fillDocEventTables(pdmodel);
  fillCabinetPrefTables(view, ui);
  fillNumberTables(support, ui);
  // A command run by name works on the viewer's front document unless told otherwise.
  commands::setFrontDocumentSource([] {
    commands::Document d;
    d.lv = view::frontDocument();
    if (d.lv) d.pd = kel::pdDocOf(kel::documentOf(d.lv));
    return d;
  });
  fillWindowTables(view, ui, larkwort);
  fillPlatformTables(unixTable, ui);
  fillDialogTables(ui);
  dialogs::startDialogManager();
  fillServerTables(support);
  fillTimeTables(coretool, lsextra, view);
  fillFixedTables(support);
  fillProcStreamTables(support);
  fillFileStreamTables(support);
  fillTransportTables(coretool);
  fillPathStringTables(support);
  fillFileSpecTables(pdmodel, coretool);
  fillIconTables(view, ui);
  fillPanelTables(ui);
  fillPageViewTables(view);
  fillFileDialogTables(view);
  fillScriptTables(mv);
  gStarted = true;
}

void stopHost() {
  faults::raiseAtCall(0, 0);
  script::reset();
  commands::reset();
  // The library's records are not called any more: the host only forgets them.
  view::resetPanels();
  view::resetPageViews();
  view::resetFileDialogs();
  view::closeAllViewerDocuments();
  pdmodel::forgetPages();
  kel::closeAllDocuments();
  files::stopStreams();
  stopTimes();
  icons::stopIcons();
  stopFiles();
  dialogs::stopDialogManager();
  suites::clear();
  resources::reset();
  prefs::clear();
  prefs::clearCabs();
  servers::clear();
  registry().clear();
  gStarted = false;
}

void pluginOpened(uint32_t extensionID, const std::string& path) {
  view::setPluginPath(extensionID, path);
}

void pluginUnloading() {
  commands::terminateHandlers();
  view::closeAllPanels();
  view::dropAllSelections();
}

void pluginClosed(uint32_t extensionID) {
  view::forgetPluginPath(extensionID);
}

} // namespace host
