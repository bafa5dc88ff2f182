// Host alerts.
#ifndef PLUGIN_UTIL_MDUTILS_H
#define PLUGIN_UTIL_MDUTILS_H

#include "hostapi/types.h"

// Shows an alert through the host and maps the button pressed to a result by button kind:
// kind 1: 1; kind 2: 1 or 2; kind 3: 3 or 4; kind 4: 3, 4 or 2; 0 when the host raised.
uint16_t miAVAlertEx(void* a, void* b, uint16_t buttonKind, LSText message, void* c, void* d,
                     void* e, uint16_t flag);
uint16_t miAVAlert(void* a, void* b, uint16_t buttonKind, LSText message, uint16_t flag);
uint16_t miAVAlertChar(void* a, void* b, uint16_t buttonKind, const char* message, uint16_t flag);

#endif
