// Texts of the content detector: its message ids, the names of the object types it counts,
// the names of its options and the result lines of a run.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKPIUISTRINGS_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKPIUISTRINGS_H

#include "plugin/util/miZStrings.h"

#include <cstdint>

class GenericList;

// Message ids of the content detector's texts (their keys are checked by a test).
enum VirusCheckMessage : StrIDS {
  kVCMsgGroupTitle = 22,      // "PDF Vantorin"
  kVCMsgNoOptions = 23,       // never shown: the options dialog disables its buttons instead
  kVCMsgNoneFound = 24,       // "No objects were found."
  kVCMsgAllRemoved = 25,      // "Removal completed successfully."
  kVCMsgSomeRemoved = 26,     // "Some objects could not be removed."
  kVCMsgAnalysisDone = 27,    // "Analysis completed successfully."
  kVCMsgSeparator = 28,       // " - "
  kVCMsgGenericTitle = 29,    // "Detect and Remove"
  kVCMsgTitleRepair = 30,     // "Detect and Remove"
  kVCMsgTitleCheck = 31,      // "Detect and Remove (Analyze Only)"
  kVCMsgMenuItem = 32,        // "&Detect and Remove..."
  kVCMsgInstructions = 33,    // the options dialog's instructions
  kVCMsgRepair = 34,          // "Remove:"
  kVCMsgAnalyze = 35,         // "Analyze:"
  kVCMsgSomeRemovedLine = 36, // "%d %s(s), %d Removed"
  kVCMsgAllRemovedLine = 37,  // "%d %s(s), All Removed"
  kVCMsgFoundLine = 38,       // "%d %s(s) Found"
  kVCMsgOptionBase = 40,      // 40 + option number: the option's name
  kVCMsgAnalyzing = 73,       // "Analyzing document"
  kVCMsgRemoving = 74,        // "Removing items"
  kVCMsgCleaningUp = 75,      // "Cleaning up and preparing results"
  kVCMsgCanceling = 80,       // "Canceling"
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
