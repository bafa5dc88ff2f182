// Texts of the content detector: its message ids, the names of the object types it counts,
// the names of its options and the result lines of a run.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKPIUISTRINGS_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKPIUISTRINGS_H

#include "plugin/util/miZStrings.h"

#include <cstdint>

class GenericList;

// Message ids of the content detector's texts (a test checks their keys).
enum VirusCheckMessage : StrIDS {
  kVCMsgGroupTitle = IDS_AGENTS_GROUP,               // "PDF Vantorin"
  kVCMsgNoOptions = IDS_VIRUSCHECK_ERROR_NOOPTIONS,  // never shown: the options dialog disables its
                                                     // buttons instead
  kVCMsgNoneFound = IDS_VIRUSCHECK_RESULT_NONEFOUND, // "No objects were found."
  kVCMsgAllRemoved = IDS_VIRUSCHECK_RESULT_ALLREMOVED,     // "Removal completed successfully."
  kVCMsgSomeRemoved = IDS_VIRUSCHECK_RESULT_SOMEREMOVED,   // "Some objects could not be removed."
  kVCMsgAnalysisDone = IDS_VIRUSCHECK_RESULT_SUCCESS,      // "Analysis completed successfully."
  kVCMsgSeparator = IDS_VIRUSCHECK_RESULT_SEPARATOR,       // " - "
  kVCMsgGenericTitle = IDS_VIRUSCHECK_CMDNAME_GENERIC,     // "Detect and Remove"
  kVCMsgTitleRepair = IDS_VIRUSCHECK_CMDNAME_REPAIR,       // "Detect and Remove"
  kVCMsgTitleCheck = IDS_VIRUSCHECK_CMDNAME_CHECK,         // "Detect and Remove (Analyze Only)"
  kVCMsgMenuItem = IDS_VIRUSCHECK_MENUITEM,                // "&Detect and Remove..."
  kVCMsgInstructions = IDS_VIRUSCHECK_DIALOG_INSTRUCTIONS, // the options dialog's instructions
  kVCMsgRepair = IDS_VIRUSCHECK_REPAIR,                    // "Remove:"
  kVCMsgAnalyze = IDS_VIRUSCHECK_ANALYZE,                  // "Analyze:"
  kVCMsgSomeRemovedLine = IDS_VIRUSCHECK_SOMEREMOVED,      // "%d %s(s), %d Removed"
  kVCMsgAllRemovedLine = IDS_VIRUSCHECK_ALLREMOVED,        // "%d %s(s), All Removed"
  kVCMsgFoundLine = IDS_VIRUSCHECK_SOMEFOUND,              // "%d %s(s) Found"
  kVCMsgOptionBase = IDS_VIRUSCHECK_JAVASCRIPTCAT,         // + option number: the option's name
  kVCMsgAnalyzing = IDS_ANALYZING,                         // "Analyzing document"
  kVCMsgRemoving = IDS_REMOVING,                           // "Removing items"
  kVCMsgCleaningUp = IDS_CLEANING_UP,                      // "Cleaning up and preparing results"
  kVCMsgCanceling = IDS_CANCELING,                         // "Canceling"
};

// The name of an object type the detector counts ("JavaScript Action", ...) into buffer;
// false, with buffer untouched, for a type that has none.
uint16_t GetPDFTypeFriendlyString(unsigned long type, char* buffer, unsigned short size);
// The name of an option (0..17).
void GetVCOptionString(uint32_t option, char* buffer, unsigned short size);
// "Remove:" or "Analyze:".
void GetRepairString(unsigned short repair, char* buffer, unsigned short size);
// One result line in a new block of host memory (the caller frees it): "3 JavaScript
// Action(s) Found", "4 Comment(s), All Removed", "4 Comment(s), 1 Removed".
char* GetResultsString(unsigned long type, unsigned long count, unsigned long removed,
                       unsigned short repair);

// What the results enumeration collects: the lines, whether every count was removed, and
// whether the run removed.
struct VirusCheckResultsState {
  GenericList* lines;
  uint16_t allRemoved;
  uint16_t repair;
};
// Adds the line of one object type to the state (a type with nothing found gives none).
void ResultsEnumProc(unsigned long type, unsigned long found, unsigned long removed,
                     const void* state);

#endif
