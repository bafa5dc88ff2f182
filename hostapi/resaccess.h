/* The resource-access library (libResAccess): data and icon resources of a module, read by
   a four-character type and a numeric id, the GLib string hash (g_str_hash) of the resource's
   name. A library links it as a needed library; it is not a host table. */
#ifndef HOSTAPI_RESACCESS_H
#define HOSTAPI_RESACCESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _t_QrvResource QrvResource; /* one resource; lives as long as the library */

/* The resource of that type and id in the module (a dlopen handle), or null. Module 0 names
   no module. When name is not null, the resource's name must also be that name. */
const QrvResource* QrvFindResource(uintptr_t module, uint32_t id, const char* type,
                                   const char* name);
/* The size in bytes of a resource found in that module; 0 for null. */
uint32_t QrvSizeofResource(uintptr_t module, const QrvResource* resource);
/* The bytes of a resource found in that module (not to be freed); null for null. */
const void* QrvLoadResource(uintptr_t module, const QrvResource* resource);

#ifdef __cplusplus
}
#endif

#endif
