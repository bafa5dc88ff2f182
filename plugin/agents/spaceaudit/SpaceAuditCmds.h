// The host command "SpaceAuditAgent": its handler, its parameters, the work procedure that
// runs one whole audit, and the report it writes when no dialog is shown.
#ifndef PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITCMDS_H
#define PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITCMDS_H

#include "hostapi/ludoview.h"
#include "hostapi/lsextra.h"

class SpaceAuditAgent;

// The report lines' message ids by row (row 19, embedded files, has an id of its own).
extern const uint16_t piSpaceAuditReportProcStrIDs[22];
extern const LSCabDefault pSpaceAuditDefaultParamsDesc[];
extern LSCab pSpaceAuditDefaultParams;
extern const LVCmdHandlerRec SpaceAuditLVCmdHandler;

LSBool SpaceAuditCmdInit(uint16_t flags);
void SpaceAuditCmdTerm(uint16_t flags);
void SpaceAuditRegisterCommands(uint16_t flags);
void SpaceAuditCmdCreated(LVCommand command);
int32_t SpaceAuditSetParams(LVCommand command, LSCab params);
void SpaceAuditGetParams(LVCommand command, LSCab params);
void SpaceAuditGetProps(LVCommand command, LSCab props);
// Runs one whole audit: 2 done, 3 cancelled, 4 failed.
int32_t SpaceAuditWork(LVCommand command);
int32_t SpaceAuditCancel(LVCommand command);
int32_t SpaceAuditReset(LVCommand command);

void SpaceAuditInitLVCommands();
void SpaceAuditTermLVCommands();
// Writes the command report: the summary, then a line for each row with bytes.
void SpaceAuditReportResults(SpaceAuditAgent* agent, LVCommand command);
// 1 when the audit should not go on: the document has unsaved changes or more end-of-file
// markers than one save leaves; with askUser, only when the user then declines to go on.
LSBool SpaceAuditCheckIfDocNeedsFullSave(PDDoc doc, LSBool askUser);
LSBool SpaceAuditKelObjEnumEOFs(KelDoc doc, int32_t offset, void* counter);

#endif
