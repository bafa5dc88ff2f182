// The host command "SpaceReductionAgent": its handler record and procedures, and the report of
// a run.
//
// Parameters ("Params"): "KillBrokenBookmarks", "KillBrokenLinkAnnots", "KillUnusedNamedDests"
// (booleans, true by default) and "ConversionType" (the four-character code 'remv', 'fltn' or
// 'flna'); the sub-cabinet "State" holds a run's progress monitor ("ProgMon", "ProgMonData")
// and whether the results go to the results dialog ("ShowResultsDialog").
//
// A run changes the document only when it ends well or is cancelled: a run that fails leaves
// the document as it was, and shows or reports no results.
#ifndef PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONCMDS_H
#define PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONCMDS_H

#include "SpaceReductionAgent.h"

#include "hostapi/lsextra.h"
#include "hostapi/ludoview.h"

#define kSpaceReductionCommandName "SpaceReductionAgent"

extern const LVCmdHandlerRec SpaceReductionLVCmdHandler;
extern const LSCabDefault pSpaceReductionDefaultParamsDesc[];
extern LSCab pSpaceReductionDefaultParams;

struct SpaceReductionParamDesc {
  uint32_t code;
  uint16_t labelID;
  const char* paramKey;
  const char* descKey;
};
extern const SpaceReductionParamDesc pSpaceReductionKillParamDescs[3];
struct SpaceReductionConvertDesc {
  uint32_t code;
  uint16_t messageID;
};
extern const SpaceReductionConvertDesc pSpaceReductionConvertParamDescs[3];
// The labels of the nine result rows.
extern const uint16_t piSpaceReductionResultsStrIDs[kSpaceReductionNumCounts];

LSBool SpaceReductionCmdInit(uint16_t flags);
void SpaceReductionCmdTerm(uint16_t flags);
void SpaceReductionRegisterCommands(uint16_t flags);
void SpaceReductionCmdCreated(LVCommand cmd);
int32_t SpaceReductionSetParams(LVCommand cmd, LSCab given);
void SpaceReductionGetParams(LVCommand cmd, LSCab out);
void SpaceReductionGetProps(LVCommand cmd, LSCab props);
int32_t SpaceReductionShowDialog(LVCommand cmd);
int32_t SpaceReductionWork(LVCommand cmd);
int32_t SpaceReductionCancel(LVCommand cmd);
int32_t SpaceReductionReset(LVCommand cmd);

// Sends the nine results of the agent to the command's report procedure.
void SpaceReductionReportResults(SpaceReductionAgent* agent, LVCommand cmd);
void SpaceReductionInitLVCommands();
void SpaceReductionCmdShutdown();

void SpaceReductionCmdDestroy(LVCommand cmd);
void SpaceReductionCmdPointerDestroy(void* pointer);
LSBool SpaceReductionKelObjEnumEOFs(KelDoc doc, int32_t offset, void* count);

#endif
