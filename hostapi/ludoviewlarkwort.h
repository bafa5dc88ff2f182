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
#ifdef __cplusplus
}
#endif

#define HFT_LudoViewLarkwort_LIST(X)                                                               \
  X(LudoViewLarkwort, 1, SuiteService, const LSSuiteService*, (void))                              \
  X(LudoViewLarkwort, 6, ProcessEvents, void, (void* platformWindow))

#endif
