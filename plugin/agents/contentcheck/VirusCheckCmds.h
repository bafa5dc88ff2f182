// The host command "VirusCheck": its handler, its default parameters, and the run of the
// content detector over the command's document.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKCMDS_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKCMDS_H

#include "hostapi/ludoview.h"
#include "hostapi/lsextra.h"

// The preferences the options dialog saves and the menu item reads.
#define kVCPrefsSection "ForeignDataCheck"
#define kVCPrefsKey "Options"

extern const LVCmdHandlerRec VirusCheckHandler;
extern LSCabDefault hDefaultVirusCheckParamsDesc[];
extern LSCabDefault hDefaultSelectedOptionsDesc[];
extern LSCab pDefaultVirusCheckParamsCab;

LSBool VirusCheckInit(uint16_t flags);
void VirusCheckTerm(uint16_t flags);
void VirusCheckRegisterCommands(uint16_t flags);
void VirusCheckCreated(LVCommand command);
int32_t VirusCheckSetParams(LVCommand command, LSCab given);
void VirusCheckGetParams(LVCommand command, LSCab out);
void VirusCheckGetProps(LVCommand command, LSCab props);
// The options dialog. Answers 0 when the host is to run the work with the choice made (a
// dialog without the user, ended by Remove or Analyze), 3 when there is nothing more to run
// (closed, or every run already made from the dialog), 4 when it could not be shown.
int32_t VirusCheckShowDialog(LVCommand command);
// The whole run in one call: 2 done, 3 cancelled, 4 failed (reported with severity 2).
int32_t VirusCheckWork(LVCommand command);
int32_t VirusCheckCancel(LVCommand command);
int32_t VirusCheckReset(LVCommand command);
int32_t StdVirusCheckReset(LVCommand command, LSCab defaults, int16_t answer);
LSBool BuildDescEnumProc(LSCab cab, const char* key, int16_t type, void* state);

void VirusCheckCommandsInit();

#endif
