// Space Audit's lifecycle hooks, which the framework calls in its agent order, and its menu
// item "PDFVantorin:SpaceAudit".
#ifndef PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITMAIN_H
#define PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITMAIN_H

#include "hostapi/hft.h"

// True when the tables the agent calls were imported (by the content detector's import
// step, which runs first) and are valid.
LSBool SpaceAuditAgentImportHFTs();
// Makes the menu item and registers the command.
LSBool SpaceAuditAgentInit();
// Lets go of the menu procedures; copes with an agent that never loaded.
LSBool SpaceAuditAgentUnload();

void SpaceAuditAgentExecute(void* client);
LSBool SpaceAuditAgentMenuItemEnabled(void* client);

extern LSCallback gpSpaceAuditExecProc;
extern LSCallback gpSpaceAuditEnabledProc;

#endif
