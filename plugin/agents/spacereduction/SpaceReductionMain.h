// Space Reduction's menu item "PDFVantorin:SpaceReduction" and its lifecycle steps, which the
// framework's lifecycle runs for it.
#ifndef PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONMAIN_H
#define PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONMAIN_H

#include "hostapi/hft.h"

#define kSpaceReductionMenuItemName "PDFVantorin:SpaceReduction"

extern LSCallback gpSpaceReductionAgentExecProc;
extern LSCallback gpSpaceReductionAgentEnabledProc;

// Runs the command as a user's click does: with the saved options, the application's progress
// monitor and the results dialog.
void SpaceReductionAgentExecute(void* data);
// True when there is a front document that may be changed.
LSBool SpaceReductionAgentMenuItemEnabled(void* data);

// True when the tables the agent calls are at hand (the content detector's import step imports
// them for all three agents).
LSBool SpaceReductionAgentImportHFTs();
// Makes the menu item and registers the command's handler.
LSBool SpaceReductionAgentInit();
LSBool SpaceReductionAgentUnload();

// The same, in the form of the framework's table of agent steps.
void SpaceReductionAgentInitStep();
void SpaceReductionAgentUnloadStep();

#endif
