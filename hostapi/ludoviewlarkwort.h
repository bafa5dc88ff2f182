// "LudoViewLarkwort": the suite service and the dialog manager's resource context.
#ifndef HOSTAPI_LUDOVIEWLARKWORT_H
#define HOSTAPI_LUDOVIEWLARKWORT_H

#include "types.h"

#define HFT_LudoViewLarkwort_NAME "LudoViewLarkwort"
#define HFT_LudoViewLarkwort_VERSION 0x50000u

#ifdef __cplusplus
extern "C" {
#endif
/* The suite service: suites are function tables found by name and version. Acquire answers 0
   and writes the suite, or a host error code and writes null. */
typedef int32_t (*LSSuiteAcquireProc)(const char* name, int32_t version, const void** out);
typedef int32_t (*LSSuiteReleaseProc)(const char* name, int32_t version);
typedef struct _t_LSSuiteService {
  LSSuiteAcquireProc acquire;
  LSSuiteReleaseProc release;
} LSSuiteService;

/* A plug-in as the dialog manager knows it (LudoViewLarkwort 2). */
typedef struct _t_LWPlugin* LWPluginRef;
/* A resource context: the module handle whose exported resources the dialog manager reads. */
typedef uintptr_t LWResourceContext;
/* What slot 7 of the "LW Access Suite" gives: the reference through which a plug-in's
   dictionary strings are read (LudoViewUserInterface 536). */
typedef struct _t_LWStringAccess* LWStringAccess;

#define LW_ACCESS_SUITE_NAME "LW Access Suite"
#define LW_ACCESS_SUITE_VERSION 3
/* The "LW Access Suite", version 3. Only slot 7 is called by the library; the others stay null. */
typedef struct _t_LWAccessSuite {
  void (*reserved[7])(void);
  int32_t (*GetStringAccess)(LWPluginRef plugin, LWStringAccess* out);
} LWAccessSuite;
#ifdef __cplusplus
}
#endif

/* Raises and ownership:
   SuiteService    the host's suite service, valid while the host runs; suites it gives are
                   released through it (hostapi/qdmsuites.h).
   PluginRef       the plug-in whose callback is running.
   GetResourceContext, SetResourceContext  LSErrBadParameter with nowhere to store the context.
   ProcessEvents   no raise. */
#define HFT_LudoViewLarkwort_LIST(X)                                                               \
  X(LudoViewLarkwort, 1, SuiteService, const LSSuiteService*, (void))                              \
  X(LudoViewLarkwort, 2, PluginRef, LWPluginRef, (void))                                           \
  X(LudoViewLarkwort, 3, GetResourceContext, void,                                                 \
    (LWPluginRef plugin, LWResourceContext * saved))                                               \
  X(LudoViewLarkwort, 4, SetResourceContext, void,                                                 \
    (LWPluginRef plugin, LWResourceContext context))                                               \
  X(LudoViewLarkwort, 6, ProcessEvents, void, (void* platformWindow))

#endif
