// The object-inspection framework's lifecycle hooks.
#ifndef PLUGIN_FRAMEWORK_FRELTPI_H
#define PLUGIN_FRAMEWORK_FRELTPI_H

#include "hostapi/hft.h"

LSBool FreltExtensionExportHFT();
LSBool FreltExtensionImportAndRegister();
LSBool FreltExtensionInit();
LSBool FreltExtensionTerm();

#endif
