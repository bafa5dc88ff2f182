// The check run's helpers: the report file's name and the document's URL.
#ifndef PLUGIN_ACCCHECK_ACCCHECKRUN_H
#define PLUGIN_ACCCHECK_ACCCHECKRUN_H

#include "hostapi/hft.h"
#include "hostapi/records.h"
#include "hostapi/tables.h"

// Cuts the name at its last "."; a name without one, or whose only dot is its first
// character (".pdf"), stays as it is.
void StripExtension(char* name);
// Opens the report and keeps its stream in state; answers a host code, 0 for success (also
// when there is no folder or document file, and so no report). When the report cannot be
// opened, its folder is written into failedFolder (cut to size).
LSErrorCode GetLogFile(LSCab params, LSCab state, PDDoc doc, char* failedFolder, uint32_t size);
// The URL of the document's file in host memory (LudoSupport Free), or null.
char* GetURL(PDDoc doc);

#endif
