// What the content detector shows: the options dialog run for a command, the summary and
// result lines handed to a report procedure, and the built-in report procedure, which shows
// them in the results dialog.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKUI_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKUI_H

#include "VirusCheck.h"

#include "hostapi/types.h"

class GenericList;

// Resource ids and names of the two dialog layouts.
const int kVirusCheckOptionsResID = 2;
const int kVirusCheckResultsResID = 3;
#define kVirusCheckOptionsLayout "qdmVirusCheckOptions"
#define kVirusCheckResultsLayout "qdmVirusCheckResults"

// Runs the options dialog over settings (a copy of the command's "Params"). With interactive,
// each Remove or Analyze runs the command at once and the dialog comes back; otherwise the
// first of them ends it. Answers how the dialog ended: the button that ended it last (2500
// Remove, 2501 Analyze), or 2002 when it was closed (by Close, the window, Escape, or because
// it could not be shown).
int32_t VirusCheckShowConfigDialog(LVCommand command, LSCab settings, unsigned short interactive);

// The result lines as a details cabinet: "MoreText" holding one text per line under "10",
// "11", ...
LSCab MakeMoreInfoCab(GenericList* lines);
// Builds the summary ("Detect and Remove - Analysis completed successfully." and so on) and
// hands it with the lines to reportProc, which takes both over.
void DisplayResults(GenericList* lines, unsigned short allRemoved, unsigned short repair,
                    VirusCheckReportProc reportProc, void* data);
// The built-in report procedure: shows the summary and the lines in the results dialog. It
// takes over what it is given.
void VirusCheckCmdReportProc(uint16_t severity, LSErrorCode code, LSText summary, LSText details,
                             LSCab detailsCab, void* data);

#endif
