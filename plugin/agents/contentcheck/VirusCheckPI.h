// The content detector's menu item and its lifecycle steps (run by the framework's).
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKPI_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKPI_H

#include "hostapi/types.h"

#define kVirusCheckMenuItemName "PDFVantorin:VirusCheck"

extern LSCallback pVirusCheckExecute;
extern LSCallback pVirusCheckComputeEnabled;

// Runs the command as the user's choice of the menu item: with the saved options, through the
// options dialog.
void VirusCheckExecute(void* data);
// Enabled while there is a front document: an analysis changes nothing, so it needs no right
// to change the document (a removal asks for it when it runs).
LSBool VirusCheckComputeEnabled(void* data);
PDDoc GetDocumentToFrelt();

// The lifecycle steps: make the menu item and register the command's handler; destroy the
// menu item's callbacks.
LSBool VirusCheckInit();
LSBool VirusCheckTerm();
LSBool VirusCheckExportHFTs();

#endif
