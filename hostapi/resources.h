// Resources a library carries inside itself, and the four exported functions through which the
// host's resource reader finds them. A lookup answers a record; the record names an exported
// data symbol that holds the resource's bytes followed by one zero byte its size does not count.
#ifndef HOSTAPI_RESOURCES_H
#define HOSTAPI_RESOURCES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _t_ResourceRecord ResourceRecord; /* opaque to the host */

/* The host's own word comes first in every call; the library ignores it. */
typedef const ResourceRecord* (*LocalFindResourceProc)(uintptr_t host, int32_t id, const char* type,
                                                       const char* name);
typedef const char* (*LocalLoadResourceProc)(uintptr_t host, const ResourceRecord* record);
typedef uint32_t (*LocalSizeOfResourceProc)(uintptr_t host, const ResourceRecord* record);
typedef int32_t (*ResourceEnumProc)(int32_t a, const char* type, int32_t id, int32_t b);
typedef int32_t (*EnumResourcesInTypeProc)(int32_t a, const char* type, ResourceEnumProc proc,
                                           int32_t b);

#define RESOURCE_FIND_SYMBOL "_localFindResource"
#define RESOURCE_LOAD_SYMBOL "_localLoadResource"
#define RESOURCE_SIZE_SYMBOL "_localSizeOfResource"
#define RESOURCE_ENUM_SYMBOL "_enumResourcesInType"

#define RESOURCE_TYPE_DICTIONARY "ZDCT" /* a string dictionary in the ZString Binary Format */
#define RESOURCE_TYPE_LAYOUT "EXVW"     /* a dialog layout, text in the host's layout language */

#ifdef __cplusplus
}
#endif

#endif
