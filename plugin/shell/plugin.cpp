/*
 * Answers resource lookups from a fixed table and switches the host's resource context for the
 * length of a scope. A caller finds a record, then passes it back for its symbol or its size; the
 * records are static, so nothing is released. The scope object pairs its change of context with a
 * frame on the host's raise stack, so the old context is put back both on a normal exit and when a
 * raise cuts through.
 */
#include "plugin.h"

#include "PIMain.h"
#include "miFrame.h"
#include "miHFT.h"
#include "plugin/resources/resources_data.h"

#include <strings.h>
#include <cstring>

#define RESOURCE(id, type, sym)                                                                    \
  { id, type, "", SIZE##sym, #sym }

// In table order; lookups answer the first match.
const ResourceRecord _resourceData[kResourceCount] = {
    RESOURCE(10000, RESOURCE_TYPE_DICTIONARY, _RefValue00000005),
    RESOURCE(10001, RESOURCE_TYPE_DICTIONARY, _RefValue00000006),
    RESOURCE(4, RESOURCE_TYPE_LAYOUT, _RefValue00000008),
    RESOURCE(5, RESOURCE_TYPE_LAYOUT, _RefValue00000009),
    RESOURCE(6, RESOURCE_TYPE_LAYOUT, _RefValue0000000a),
    RESOURCE(7, RESOURCE_TYPE_LAYOUT, _RefValue0000000b),
    RESOURCE(1, RESOURCE_TYPE_LAYOUT, _RefValue0000000c),
    RESOURCE(2, RESOURCE_TYPE_LAYOUT, _RefValue0000000d),
    RESOURCE(3, RESOURCE_TYPE_LAYOUT, _RefValue0000000e),
};

// A null type or name matches any record. The text comparison ignores case, unlike the one in
// _enumResourcesInType.
VETTLERS_EXPORT const ResourceRecord* _localFindResource(uintptr_t, int32_t id, const char* type,
                                                         const char* name) {
  for (const ResourceRecord& r : _resourceData) {
    if (static_cast<int32_t>(r.id) != id) continue;
    if (type && strcasecmp(r.type, type) != 0) continue;
    if (name && strcasecmp(r.name, name) != 0) continue;
    return &r;
  }
  return nullptr;
}

// The answer is the name of the data symbol, not the resource's bytes.
VETTLERS_EXPORT const char* _localLoadResource(uintptr_t, const ResourceRecord* record) {
  return record ? record->symbol : nullptr;
}

VETTLERS_EXPORT uint32_t _localSizeOfResource(uintptr_t, const ResourceRecord* record) {
  return record ? record->size : 0;
}

VETTLERS_EXPORT int32_t _enumResourcesInType(int32_t a, const char* type, ResourceEnumProc proc,
                                             int32_t b) {
  int32_t answer = 0;
  if (!type || !proc) return 0;
  for (const ResourceRecord& r : _resourceData) {
    if (std::strcmp(r.type, type) != 0) continue;
    // An answer of 0 from proc ends the walk and makes the result 1. Otherwise the result is the
    // last call's answer, or 0 if no record had the type.
    answer = proc(a, type, static_cast<int32_t>(r.id), b);
    if (answer == 0) return 1;
  }
  return answer;
}

namespace {
uintptr_t gLocaleResourceHandle = 0;
} // namespace

uintptr_t mdGetLocaleDependentResourceHandle() {
  return gLocaleResourceHandle;
}

void mdSetLocaleDependentResourceHandle(uintptr_t handle) {
  gLocaleResourceHandle = handle;
}

StQDMResourceContext::StQDMResourceContext(uintptr_t handle)
    : fHandle(0), fSaved(0), fPushed(false), fRestored(false) {
  LWPluginRef plugin = LudoViewLarkwort_PluginRef();
  LudoViewLarkwort_GetResourceContext(plugin, &fSaved);
  fHandle = handle ? handle
                   : (mdGetLocaleDependentResourceHandle() ? mdGetLocaleDependentResourceHandle()
                                                           : gHandle);
  LudoViewLarkwort_SetResourceContext(plugin, fHandle);
  // From here on a raise that passes through the scope restores the saved context first.
  Core_PushFrame(this, &StQDMResourceContext::_ra_handleRaise);
  fPushed = true;
}

void StQDMResourceContext::restore() {
  if (fRestored) return;
  // Set before the host call, so the context is put back at most once even if that call raises.
  fRestored = true;
  volatile uintptr_t saved = fSaved;
  MI_DURING
  LudoViewLarkwort_SetResourceContext(LudoViewLarkwort_PluginRef(), saved);
  MI_HANDLER
  // The host could not take its context back; nothing here can do better.
  MI_END_HANDLER
}

void StQDMResourceContext::_ra_handleRaise(void* context) {
  StQDMResourceContext* self = static_cast<StQDMResourceContext*>(context);
  // Read first, because restore makes a guarded call of its own that could raise and change the
  // current code.
  LSErrorCode code = Core_ErrorCode();
  self->fPushed = false;
  // This frame must be off the stack before Core_Raise, or the raise would come back here instead
  // of reaching the next frame.
  Core_PopFrame();
  self->restore();
  Core_Raise(code);
}

StQDMResourceContext::~StQDMResourceContext() {
  if (fPushed) {
    fPushed = false;
    Core_PopFrame();
  }
  restore();
}
