// The library's embedded resources: the table of resource records, the four exported lookup
// functions through which the host reads them, and the scoped resource context that points
// the host's dialog manager at them.
#ifndef PLUGIN_SHELL_PLUGIN_H
#define PLUGIN_SHELL_PLUGIN_H

#include "hostapi/ludoviewlarkwort.h"
#include "hostapi/resources.h"

#include <cstdint>

// One resource. The data symbol holds the bytes followed by one zero byte size does not count.
struct _t_ResourceRecord {
  uint32_t id;
  char type[255]; // four characters, zero-ended
  char name[257]; // zero-ended; empty in every record
  uint32_t size;
  const char* symbol; // name of the exported data symbol
};

#define kResourceCount 9
extern const ResourceRecord _resourceData[kResourceCount];

#define VETTLERS_EXPORT extern "C" __attribute__((visibility("default")))

VETTLERS_EXPORT const ResourceRecord* _localFindResource(uintptr_t host, int32_t id,
                                                         const char* type, const char* name);
VETTLERS_EXPORT const char* _localLoadResource(uintptr_t host, const ResourceRecord* record);
VETTLERS_EXPORT uint32_t _localSizeOfResource(uintptr_t host, const ResourceRecord* record);
VETTLERS_EXPORT int32_t _enumResourcesInType(int32_t a, const char* type, ResourceEnumProc proc,
                                             int32_t b);

// The handle of the per-language resource module; 0 until set.
uintptr_t mdGetLocaleDependentResourceHandle();
void mdSetLocaleDependentResourceHandle(uintptr_t handle);

// Points the host's dialog manager at a module's resources for the length of a scope: the
// given handle, else the locale module, else this library. The previous context comes back
// when the scope ends, also when a host raise passes through it (the context is then restored
// before the raise goes on to the next frame).
class StQDMResourceContext {
public:
  explicit StQDMResourceContext(uintptr_t handle = 0);
  explicit StQDMResourceContext(void* handle)
      : StQDMResourceContext(reinterpret_cast<uintptr_t>(handle)) {}
  virtual ~StQDMResourceContext();
  StQDMResourceContext(const StQDMResourceContext&) = delete;
  StQDMResourceContext& operator=(const StQDMResourceContext&) = delete;

  uintptr_t handle() const { return fHandle; }
  uintptr_t saved() const { return fSaved; }

  static void _ra_handleRaise(void* context);

private:
  void restore();

  uintptr_t fHandle;
  uintptr_t fSaved;
  bool fPushed;
  bool fRestored;
};

#endif
