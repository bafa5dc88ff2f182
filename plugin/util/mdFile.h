// Temporary files: each lives alone in a folder of its own, made next to a path the host
// hands out, so its name can be the one the caller wants.
#ifndef PLUGIN_UTIL_MDFILE_H
#define PLUGIN_UTIL_MDFILE_H

#include "hostapi/types.h"

LSPathName miCreateTempFile(const char* name);
LSPathName miCreateLSTempFile(LSText name);
void miDestroyTempFile(LSPathName path);

#endif
