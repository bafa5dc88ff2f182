// The utilities that were one header, for the callers that still include it whole: host memory,
// dual-width strings, character helpers, tokenisers, rounding and the page holder. New code
// includes the header of the concept it uses.
#ifndef PLUGIN_UTIL_MIUTILS_H
#define PLUGIN_UTIL_MIUTILS_H

#include "plugin/util/miChars.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miPage.h"
#include "plugin/util/miRounding.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miTokens.h"

#endif
