// The framework's published table "PDFVantorin": its procedures, its server, and the calls a
// client makes through it (Vantorin_VantorinCreate(...), over the table held in gVantorinHFT).
#ifndef PLUGIN_FRAMEWORK_FRELTERHFT_H
#define PLUGIN_FRAMEWORK_FRELTERHFT_H

#include "hostapi/vantorin.h"
#include "plugin/shell/miHFT.h"

// The published tables; the library's own clients (its agents) call through them too.
extern HFT gVantorinHFT;
extern HFT gVantorinUIHFT;
extern LSTableServer gVantorinHFTServer;
extern LSTableServer gVantorinUIHFTServer;

#define FRELT_DECLARE_TABLE_CALLS(T) HFT_##T##_LIST(HFT_CALL)
LIBRARY_TABLES(FRELT_DECLARE_TABLE_CALLS)

// The procedures of "PDFVantorin", one per selector of its list.
#define FRELT_DECLARE_IMP(T, sel, name, ret, params) ret imp_##name params;
HFT_Vantorin_LIST(FRELT_DECLARE_IMP) HFT_VantorinUI_LIST(FRELT_DECLARE_IMP)

    void CreateVantorinHFT(LSTableServer server);
HFT ProvideVantorinHFT(LSTableServer server, uint32_t version, void* data);
void DestroyVantorinHFT(LSTableServer server, void* data);
LSBool SetupVantorinHFT();
void KillVantorinHFTsAndServers();
void KillHFTsAndServers();

// Forgets the tables and servers held from an earlier export (the host that made them is
// gone), so a fresh export starts from none.
void FreltForgetPublishedTables();

// Traversals alive (created and not destroyed).
uint32_t FreltLiveTraversals();

#endif
