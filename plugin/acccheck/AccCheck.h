// The accessibility checker's lifecycle hooks.
#ifndef PLUGIN_ACCCHECK_ACCCHECK_H
#define PLUGIN_ACCCHECK_ACCCHECK_H

#include "hostapi/hft.h"

LSBool AccCheckExtensionReplaceAndRegister();
LSBool AccCheckInit();
LSBool AccCheckUnload();

#endif
