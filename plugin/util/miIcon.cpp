/*
 * Turns an icon name into a bundle of up to three state images and keeps the answers in a
 * process-wide cache. miGetIconBundle6FromName looks in the cache, derives the state names, has
 * mdCreateIconBundle6FromName fetch a stream for each through iconData, and remembers the result.
 * Separately, IconLayer wraps two bundles in one that opens both and hands their streams to
 * join2Stms, which reads the first to its end and then the second.
 */
#include "miIcon.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cstring>

// The platform layer's named icon data, when it is linked in.
LSStm mdGetIconDataFromName(const char* name) __attribute__((weak));

namespace {

miIconDataSource sSource = nullptr;
// Kept apart from sSource so that a null source can be set on purpose: lookups then find nothing
// and do not fall back to the platform.
bool sSourceSet = false;

LSStm iconData(const char* name) {
  if (sSourceSet) return sSource ? sSource(name) : nullptr;
  // A weak function that was not linked in has a null address, hence the test before the call.
  return mdGetIconDataFromName ? mdGetIconDataFromName(name) : nullptr;
}

struct LayerData {
  LVIconBundle* a;
  LVIconBundle* b;
};

LayerData* layersOf(LVIconBundle* bundle) {
  return static_cast<LayerData*>(bundle->data);
}

// The cache: names (host memory) and their bundles, in a host-memory array that only grows.
struct CacheEntry {
  char* name;
  LVIconBundle* bundle;
};
CacheEntry* s_iconCache = nullptr;
uint32_t sCacheCount = 0, sCacheCapacity = 0;

CacheEntry* cached(const char* name) {
  for (uint32_t i = 0; i < sCacheCount; ++i)
    if (std::strcmp(s_iconCache[i].name, name) == 0) return &s_iconCache[i];
  return nullptr;
}

// Growing can move the array, so a CacheEntry pointer from cached must not be held across this
// call. The capacity goes 8, 16, 32 and so on; the count rises last, once the entry has its own
// copy of the name.
void remember(const char* name, LVIconBundle* bundle) {
  if (sCacheCount == sCacheCapacity) {
    const uint32_t grown = sCacheCapacity ? 2 * sCacheCapacity : 8;
    s_iconCache = static_cast<CacheEntry*>(
        s_iconCache ? LSSureRealloc(s_iconCache, grown * uint32_t(sizeof(CacheEntry)))
                    : LSSureCalloc(grown, sizeof(CacheEntry)));
    sCacheCapacity = grown;
  }
  char* copy = static_cast<char*>(LSSureMalloc(uint32_t(std::strlen(name)) + 1));
  std::memcpy(copy, name, std::strlen(name) + 1);
  s_iconCache[sCacheCount++] = {copy, bundle};
}

} // namespace

const LSStmHandlerRec sJoin2StmsHandler = {sizeof(LSStmHandlerRec),
                                           Join2StmsHandlerReadProc,
                                           Join2StmsHandlerDestroyProc,
                                           {nullptr, nullptr, nullptr}};

const LVIconBundleHandler sIconLayerHandler = {sizeof(LVIconBundleHandler),
                                               0,
                                               IconLayerMeasure,
                                               IconLayerOpenStm,
                                               IconLayerGetFlags,
                                               IconLayerRelease};

// Answers already cached stay, null ones included, so a source has to be set before the first
// lookup of a name it should serve.
void miSetIconDataSource(miIconDataSource source) {
  sSource = source;
  sSourceSet = true;
}

LSStm join2Stms(LSStm first, LSStm second) {
  join2StmsState* state = static_cast<join2StmsState*>(LSSureCalloc(1, sizeof(join2StmsState)));
  state->current = first;
  state->first = first;
  state->second = second;
  return LudoSupport_ProcReadStream(&sJoin2StmsHandler, state);
}

// One call never mixes bytes of the two streams. With 3 and 5 bytes in them and a count of 8, the
// calls yield 3, then 5, then 0. A null first stream counts as empty and leads straight to the
// second.
int32_t Join2StmsHandlerReadProc(char* buffer, int32_t count, void* state) {
  join2StmsState* s = static_cast<join2StmsState*>(state);
  const int32_t n = s->current ? LudoSupport_StreamRead(buffer, 1, count, s->current) : 0;
  if (n > 0 || s->current != s->first) return n;
  s->current = s->second;
  return s->second ? LudoSupport_StreamRead(buffer, 1, count, s->second) : 0;
}

void Join2StmsHandlerDestroyProc(void* state) {
  join2StmsState* s = static_cast<join2StmsState*>(state);
  // Closes both by their own fields, since current may have moved on to the second stream or be
  // null.
  if (s->first) LudoSupport_StreamClose(s->first);
  if (s->second) LudoSupport_StreamClose(s->second);
  LudoSupport_Free(s);
}

// Only borrows a and b, which must therefore outlive the composite. If the layer data cannot be
// allocated, the half-made bundle is freed and the raise passed on.
LVIconBundle* IconLayer(LVIconBundle* a, LVIconBundle* b) {
  LVIconBundle* volatile bundle = static_cast<LVIconBundle*>(LSSureCalloc(1, sizeof(LVIconBundle)));
  bundle->tag[0] = LV_ICON_BUNDLE_TAG0;
  bundle->tag[1] = LV_ICON_BUNDLE_TAG1;
  bundle->version = LV_ICON_BUNDLE_VERSION;
  bundle->handler = &sIconLayerHandler;
  MI_DURING
  LayerData* data = static_cast<LayerData*>(LSSureCalloc(1, sizeof(LayerData)));
  data->a = a;
  data->b = b;
  bundle->data = data;
  MI_HANDLER
  LudoSupport_Free(bundle);
  MI_RERAISE();
  MI_END_HANDLER
  return bundle;
}

void IconLayerMeasure(LVIconBundle* bundle, int32_t* width, int32_t* height) {
  LVIconBundle* a = layersOf(bundle)->a;
  a->handler->measure(a, width, height);
}

uint32_t IconLayerGetFlags(LVIconBundle* bundle) {
  LVIconBundle* a = layersOf(bundle)->a;
  return a->handler->getFlags(a);
}

LSStm IconLayerOpenStm(LVIconBundle* bundle, int16_t state) {
  LayerData* d = layersOf(bundle);
  LSStm first = d->a->handler->openStm(d->a, state);
  LSStm second = d->b->handler->openStm(d->b, state);
  return join2Stms(first, second);
}

void IconLayerRelease(LVIconBundle* bundle) {
  LSIfNotNullFree(bundle->data);
  LudoSupport_Free(bundle);
}

LVIconBundle* mdCreateIconBundle6FromName(const char* name0, const char* name1, const char* name2) {
  const char* names[3] = {name0, name1, name2};
  LVIconBundleEntry entries[3];
  int32_t count = 0;
  uint16_t bundleFlag = 0;
  for (uint16_t i = 0; i < 3; ++i) {
    const char* name = names[i];
    if (!name || !name[0]) continue;
    LSStm stream = iconData(name);
    // The state is the place in the argument list, not count: with the middle image missing, the
    // entries are states 0 and 2.
    if (stream) entries[count++] = {stream, i};
    if (std::strstr(name, ".bundle")) {
      bundleFlag = 1;
      break;
    }
  }
  if (count == 0) return nullptr;
  return LudoView_IconBundleNew(bundleFlag, entries, count);
}

LVIconBundle* mdCreateIconBundle6(uint16_t, uint32_t, uint32_t, uint32_t) {
  return nullptr;
}

// The cache keeps pointing at the bundle it returns, so a caller that released it would leave a
// dangling entry for the next lookup.
LVIconBundle* miGetIconBundle6FromName(const char* name) {
  if (!name) return nullptr;
  // Tests the entry, not its bundle: a remembered null is returned without another search.
  if (CacheEntry* e = cached(name)) return e->bundle;
  char names[3][256] = {{0}, {0}, {0}};
  miStrncpySAFE(names[0], name, sizeof names[0]);
  const char* dot = std::strrchr(names[0], '.');
  // The state letter stands just before the last '.'; a name that begins with '.' has none.
  const bool variants =
      dot && dot > names[0] && (dot[-1] == 'N' || dot[-1] == 'D' || dot[-1] == 'H');
  // Any of the three letters asks for the whole set: for saveD.png, at is 4 and the names become
  // saveN.png, saveD.png and saveH.png, with N as state 0. The cache key stays the name asked for,
  // so saveN.png and saveD.png get separate entries.
  if (variants) {
    const std::size_t at = static_cast<std::size_t>(dot - 1 - names[0]);
    std::memcpy(names[1], names[0], sizeof names[0]);
    std::memcpy(names[2], names[0], sizeof names[0]);
    names[0][at] = 'N';
    names[1][at] = 'D';
    names[2][at] = 'H';
  }
  if (!names[0][0]) return nullptr;
  LVIconBundle* bundle = mdCreateIconBundle6FromName(names[0], variants ? names[1] : nullptr,
                                                     variants ? names[2] : nullptr);
  remember(name, bundle);
  return bundle;
}
