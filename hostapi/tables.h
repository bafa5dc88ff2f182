// Every table of the host interface, in one list: X(Token). The table's name, version and
// selector list are HFT_<Token>_NAME, HFT_<Token>_VERSION and HFT_<Token>_LIST.
#ifndef HOSTAPI_TABLES_H
#define HOSTAPI_TABLES_H

#include "core.h"
#include "coretool.h"
#include "feathft.h"
#include "flowreflow.h"
#include "kel.h"
#include "lsextra.h"
#include "ludoscriptinterface.h"
#include "ludosupport.h"
#include "ludoview.h"
#include "ludoviewlarkwort.h"
#include "ludoviewuserinterface.h"
#include "mvhft.h"
#include "pagepdecontent.h"
#include "pdfeditread.h"
#include "pdfeditwrite.h"
#include "pdmodel.h"
#include "pdsread.h"
#include "pdswrite.h"
#include "pdsysfont.h"
#include "unix.h"
#include "xfa.h"

// Runs a caller's macro over the host tables: HOST_TABLES(M) becomes M(LudoSupport) M(Core) and so
// on in the order written, with nothing between the calls, so M must supply any comma or semicolon
// it needs. The token is pasted into macro names, so its spelling and case must match the HFT_
// macros exactly, whatever the header is called. A new table needs its header included above and
// its token here; each line but the last must end in a backslash, or the list stops early.
#define HOST_TABLES(X)                                                                             \
  X(LudoSupport)                                                                                   \
  X(Core)                                                                                          \
  X(Kel)                                                                                           \
  X(PDModel)                                                                                       \
  X(PDFEditWrite)                                                                                  \
  X(PDFEditRead)                                                                                   \
  X(PDSysFont)                                                                                     \
  X(PagePDEContent)                                                                                \
  X(LudoView)                                                                                      \
  X(PDSWrite)                                                                                      \
  X(PDSRead)                                                                                       \
  X(Unix)                                                                                          \
  X(LSExtra)                                                                                       \
  X(LudoViewLarkwort)                                                                              \
  X(CoreTool)                                                                                      \
  X(LudoViewUserInterface)                                                                         \
  X(LudoScriptInterface)                                                                           \
  X(MV)                                                                                            \
  X(Feat)                                                                                          \
  X(XFA)                                                                                           \
  X(FLOWReflow)

/* Prototypes and selector numbers of every table. */
#define HOSTAPI_DECLARE_TABLE_PROTOS(T) HFT_##T##_LIST(HFT_PROTO)
// The list is expanded here, not where it is defined, so the table headers must come first. For
// Core the step is HOSTAPI_DECLARE_TABLE_PROTOS(Core), then HFT_Core_LIST(HFT_PROTO), which hands
// HFT_PROTO to that table's selector list. No semicolon follows, so the expansion has to end its
// own declarations.
HOST_TABLES(HOSTAPI_DECLARE_TABLE_PROTOS)

#endif
