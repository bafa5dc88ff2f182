// The substitute host as a whole: the table fillers of its modules, its start and stop (both
// defined in host/start/, the one folder that knows every module) and the Core table.
#ifndef HOST_CORE_HOST_H
#define HOST_CORE_HOST_H

#include "table.h"

namespace host {

// Each module fills the selectors it implements in the tables it serves.
void fillCoreTable(HostTable& core);
void fillSupportCore(HostTable& support);
void fillFileTables(HostTable& support);
void fillAlertTables(HostTable& view);
void fillTextTables(HostTable& lsextra, HostTable& pdmodel, HostTable& view);
void fillPageTables(HostTable& pdmodel);
void fillSuiteTables(HostTable& larkwort);
void fillCabinetTables(HostTable& lsextra);
void fillCommandTables(HostTable& view);
void fillCommandPanelTables(HostTable& ui);
void fillFeatTable(HostTable& feat);
void fillXFATable(HostTable& xfa);
void fillCabinetPrefTables(HostTable& view, HostTable& ui);
void fillCoreToolImport(HostTable& coretool);
void fillKelTables(HostTable& kel, HostTable& coretool);
void fillStreamTables(HostTable& support);
void fillOpenFileTables(HostTable& support);
void fillTextConversionTables(HostTable& coretool);
void fillPrefTables(HostTable& view);
void fillResourceTables(HostTable& larkwort);
void fillDictionaryStringTables(HostTable& ui);
void fillViewDocumentTables(HostTable& view);
void fillDocEventTables(HostTable& pdmodel);
void fillWindowTables(HostTable& view, HostTable& ui, HostTable& larkwort);
void fillDialogTables(HostTable& ui);
void fillPlatformTables(HostTable& unixTable, HostTable& ui);
void fillNumberTables(HostTable& support, HostTable& ui);
void fillServerTables(HostTable& support);
void fillStructureTables(HostTable& pdsread);
void fillWordTables(HostTable& pdmodel, HostTable& coretool);
void fillPageContentTables(HostTable& pagepde, HostTable& read, HostTable& write);
void fillTimeTables(HostTable& coretool, HostTable& lsextra, HostTable& view);
void fillFixedTables(HostTable& support);
void fillProcStreamTables(HostTable& support);
void fillFileStreamTables(HostTable& support);
void fillTransportTables(HostTable& coretool);
void fillPathStringTables(HostTable& support);
void fillFileSpecTables(HostTable& pdmodel, HostTable& coretool);
void fillIconTables(HostTable& view, HostTable& ui);
void fillPanelTables(HostTable& ui);
void fillPageViewTables(HostTable& view);
void fillFileDialogTables(HostTable& view);
void fillScriptTables(HostTable& mv);

// Starting and stopping, defined with the modules they start (host/start/host.cpp).
// Builds and registers every table this host offers, replacing any registered before.
void startHost();
// Forgets the tables and the state the tables keep (temporary folders included).
void stopHost();

// What the loader (loader.h) tells the modules above the core of a plug-in, defined with
// startHost: it was opened from `path` under that extension id; it is about to unload (the
// commands, panels and selections it made end before it does); it was closed.
void pluginOpened(uint32_t extensionID, const std::string& path);
void pluginUnloading();
void pluginClosed(uint32_t extensionID);

HFT coreHFT();

} // namespace host

#endif
