/* The resource-access library. It serves the resources built into it (host/resaccess/data)
   to every module that asks: the resources are the library's, not one module's, so any
   module handle but 0 finds them. */
#include "resaccess_table.h"

#include <string.h>

#define QRV_EXPORT __attribute__((visibility("default")))

/* Only a record this library handed out is read. */
static int known(const QrvResource* r) {
  unsigned i;
  for (i = 0; i < kQrvResourceCount; ++i)
    if (r == &kQrvResources[i]) return 1;
  return 0;
}

QRV_EXPORT const QrvResource* QrvFindResource(uintptr_t module, uint32_t id, const char* type,
                                              const char* name) {
  unsigned i;
  if (!module || !type) return 0;
  for (i = 0; i < kQrvResourceCount; ++i) {
    const QrvResource* r = &kQrvResources[i];
    if (r->id != id || strcmp(r->type, type) != 0) continue;
    if (name && strcmp(r->name, name) != 0) continue;
    return r;
  }
  return 0;
}

QRV_EXPORT uint32_t QrvSizeofResource(uintptr_t module, const QrvResource* resource) {
  (void)module;
  return resource && known(resource) ? resource->size : 0;
}

QRV_EXPORT const void* QrvLoadResource(uintptr_t module, const QrvResource* resource) {
  (void)module;
  return resource && known(resource) ? resource->data : 0;
}
