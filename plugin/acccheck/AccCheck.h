// The accessibility checker's lifecycle hooks and its menu procedures.
#ifndef PLUGIN_ACCCHECK_ACCCHECK_H
#define PLUGIN_ACCCHECK_ACCCHECK_H

#include "hostapi/hft.h"

LSBool AccCheckExtensionReplaceAndRegister();
LSBool AccCheckInit();
LSBool AccCheckUnload();

LSBool AccCheckComputeEnabled(void* clientData);
void DoCheck(void* clientData);
void AccCheckOpenReportExecuteProc(void* clientData);

// Forgets what the checker took from a host that is gone (tests start one host after another).
void AccCheckForgetHost();

#endif
