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
// An alert of a numbered message; when argument is given it fills the message's "%s".
uint16_t miAVAlertCode(void* a, void* b, uint16_t buttonKind, uint16_t messageId, LSText argument,
                       uint16_t flag);
// The same with the argument as a C string in the user-interface encoding.
uint16_t miAVAlertCodeEx(void* a, void* b, uint16_t buttonKind, uint16_t messageId,
                         const char* argument, uint16_t flag);

#endif
