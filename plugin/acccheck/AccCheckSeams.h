// Where the checks, the report writer, the comments, the options dialog and the report panel
// plug into the check run. Each entry point has a plain first form here (AccCheckSeams.cpp)
// that later work replaces: no page check finds anything yet, the structure pass finds
// nothing, and the report holds only its head and the summary.
//
// These are called inside the run's host exception frame: they may raise a host error and
// they may throw a library exception; they keep nothing with a destructor alive across a host
// call.
#ifndef PLUGIN_ACCCHECK_ACCCHECKSEAMS_H
#define PLUGIN_ACCCHECK_ACCCHECKSEAMS_H

#include "AccCheckData.h"

#include "plugin/talm/streambase.h"

// ---- page checks ----
// Runs the checks of one page into data; false when a check could not run.
bool AccessibilityCheckOnePage(AccCheckData* data);
// The document's accessibility security word (kAccSecurity... bits).
uint32_t PDDocGetAccSecurity(PDDoc doc);
// Whether any page of the document uses a font.
bool PDDocHasFonts(PDDoc doc);

// ---- structure pass ----
// The run's view of the document's structure tree: bHasValidStructure for any tree to check,
// bStructTreeLoops for one whose /K graph loops; a document without a tree, or with one that
// loops, has a problem.
void AccCheckStructTree(AccCheckResults* results, PDDoc doc);
void AccessibilityCheckValidStructure(AccStructCheckData* sdata);
// How many structure passes ran since the library started (tests).
uint32_t AccCheckStructurePasses();

// ---- report writer ----
#include "plugin/acccheck/AccReportWriter.h"

// ---- comments ----
void AttachErrorAnnots(AccCheckResults* results, AccCheckData* data);
void AttachStructErrorAnnots(AccCheckResults* results, AccStructCheckData* sdata);

// ---- options dialog ----
// Shows the options over params and writes the choices into it; 0 when cancelled.
uint16_t AccCheckShowOptionsDialog(LSCab params, uint16_t isBatch);

// ---- report panel ----
#include "plugin/acccheck/AccLogViewerPanel.h"

#endif
