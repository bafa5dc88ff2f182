// "Unix": the platform layer: widgets and windows.
#ifndef HOSTAPI_UNIX_H
#define HOSTAPI_UNIX_H

#include "types.h"

#define HFT_Unix_NAME "Unix"
#define HFT_Unix_VERSION 0x80040001u

/* Raises and ownership: MainWidget answers the host's main widget, valid while the host runs. */
#define HFT_Unix_LIST(X) X(Unix, 22, MainWidget, void*, (void))

#endif
