// The library's call layer over the host's tables: one global per table (gCoreHFT, ...),
// and Table_Name(...) call objects generated from the selector lists.
#ifndef PLUGIN_SHELL_MIHFT_H
#define PLUGIN_SHELL_MIHFT_H

#include "hostapi/errors.h"
#include "hostapi/records.h"
#include "hostapi/tables.h"

#define MI_DECLARE_TABLE_GLOBAL(T) extern HFT g##T##HFT;
HOST_TABLES(MI_DECLARE_TABLE_GLOBAL)

// Versions obtained beside the set-up tables and "CoreTool".
extern uint32_t gLudoSupportVersion, gCoreVersion, gKelVersion, gPDModelVersion,
    gPDFEditWriteVersion, gPDFEditReadVersion, gPDSysFontVersion, gPagePDEContentVersion,
    gLudoViewVersion, gPDSWriteVersion, gPDSReadVersion, gUnixVersion, gLSExtraVersion,
    gLudoViewLarkwortVersion, gCoreToolVersion;

#define MI_DECLARE_TABLE_CALLS(T) HFT_##T##_LIST(HFT_CALL)
HOST_TABLES(MI_DECLARE_TABLE_CALLS)

// The viewer's user-interface table, imported here when a call needs it before the import step
// ran (or in a host that refused it there); null when the host has none. Raises as
// Core TableByAtom does.
inline HFT miUserInterfaceTable() {
  if (!gLudoViewUserInterfaceHFT)
    gLudoViewUserInterfaceHFT = Core_TableByAtom(Core_Atom(HFT_LudoViewUserInterface_NAME),
                                                 HFT_LudoViewUserInterface_VERSION);
  return gLudoViewUserInterfaceHFT;
}

#endif
