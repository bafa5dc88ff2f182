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

#endif
