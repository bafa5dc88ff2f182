// "Unix": the platform layer: the library's own file, widgets and windows.
#ifndef HOSTAPI_UNIX_H
#define HOSTAPI_UNIX_H

#include "types.h"

#define HFT_Unix_NAME "Unix"
#define HFT_Unix_VERSION 0x80040001u

/* Raises and ownership. Every text answered is the host's and lives until the host stops.
   PluginPath      the file path of the extension's library; LSErrBadParameter for an id no
                   library was loaded with.
   ButtonLabel     the label of a button named by its resource name ("lvOKButton", ...) for a
                   widget of the library; the default text when the host has none.
                   LSErrBadParameter for a null widget.
   MainWidget      the host's main GTK widget, realised, valid while the host runs; null when
                   there is no display. No raise. */
#define HFT_Unix_LIST(X)                                                                           \
  X(Unix, 7, PluginPath, const char*, (uint32_t extensionID))                                      \
  X(Unix, 14, ButtonLabel, const char*,                                                            \
    (void* widget, const char* resourceName, const char* defaultText))                             \
  X(Unix, 22, MainWidget, void*, (void))

#endif
