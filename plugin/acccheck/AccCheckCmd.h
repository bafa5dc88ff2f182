// The host command "AccessibilityCheck": its handler, its parameters and their defaults.
#ifndef PLUGIN_ACCCHECK_ACCCHECKCMD_H
#define PLUGIN_ACCCHECK_ACCCHECKCMD_H

#include "hostapi/hft.h"
#include "hostapi/records.h"
#include "hostapi/tables.h"

#define kAccParamsCab "Params"
#define kAccStateCab "State"
#define kAccParamsDescCab "ParamsDesc"

extern LSCab defaultAccessibilityCheckParams;
extern const LSCabDefault defaultAccessibilityCheckParamsDesc[];
extern const LVCmdHandlerRec AccessibilityCheckHandler;

LSBool AccessibilityCheckInit(uint16_t);
void AccessibilityCheckTerm(uint16_t);
void AccessibilityCheckRegisterCommands(uint16_t);
void AccessibilityCheckCreated(LVCommand cmd);
void AccessibilityCheckDestroy(LVCommand cmd);
int32_t AccessibilityCheckSetParams(LVCommand cmd, LSCab params);
void AccessibilityCheckGetParams(LVCommand cmd, LSCab out);
void AccessibilityCheckGetProps(LVCommand cmd, LSCab props);
int32_t AccessibilityCheckShowDialog(LVCommand cmd);
int32_t AccessibilityCheckWork(LVCommand cmd);
int32_t AccessibilityCheckCancel(LVCommand cmd);
int32_t AccessibilityCheckReset(LVCommand cmd);
int32_t StdAccessibilityCheckReset(LVCommand cmd, LSCab defaults, int32_t status);
int32_t AccessibilityCheckPreflightSequence(LVCommand cmd);
int32_t AccessibilityCheckPostflightSequence(LVCommand cmd);
void AccessibilityCheckCommandsInit();

void FreeSeekableWriteStream(void* stream);
void FreeWordFinder(void* finder);

// What a run leaves in "State" that an ended run must give back (the results record, the
// structure panel's toggle): done by the closing call, Cancel and Reset alike.
void AccCheckEndRunState(LVCommand cmd, LSCab state);

// The report names given out during the present batch sequence, so that two documents of one
// sequence never share a report. Cleared at each sequence's pre-flight and post-flight.
bool AccCheckReportNameTaken(const char* path);
void AccCheckTakeReportName(const char* path);
void AccCheckForgetReportNames();

#endif
