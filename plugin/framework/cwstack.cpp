/*
 * Keeps the walker's path in step across the context stack, a parallel stack of object pointers
 * and, once HaveVisited has been called, a counted set of the objects. Push fills the set first
 * and the context stack last, undoing the earlier steps when a later one fails; Pop reverses it.
 * Contexts stay the caller's property throughout.
 */
#include "cwstack.h"

#include "plugin/shell/miHFT.h"

#include <new>

namespace {

unsigned short PathHash(const void* key) {
  return static_cast<unsigned short>(Kel_Hash(*static_cast<const KelObj*>(key)) & 0xFFFFu);
}

// Reduced to a sign before narrowing: 65536 cast straight to short would be 0 and read as equal.
short PathCompare(const void* a, const void* b) {
  int32_t c = Kel_Compare(*static_cast<const KelObj*>(a), *static_cast<const KelObj*>(b));
  return static_cast<short>(c < 0 ? -1 : c > 0 ? 1 : 0);
}

void PathDelete(const void* key, const void*) {
  LSIfNotNullFree(const_cast<void*>(key));
}

} // namespace

// ---------------------------------------------------------------- KelObjPathSet

KelObjPathSet::KelObjPathSet(unsigned short bucketCount)
    : GenericHashTable(bucketCount, PathHash, PathCompare, PathDelete) {}

KelObjPathSet::~KelObjPathSet() {}

// Stopping at the first greater key relies on each bucket being in ascending order.
_HashBucket* KelObjPathSet::Find(const KelObj* obj) const {
  if (!fBuckets) return nullptr;
  for (_HashBucket* node = *BucketOf(obj); node; node = node->next) {
    short c = fCompare(node->key, obj);
    if (c > 0) return nullptr;
    if (c == 0) return node;
  }
  return nullptr;
}

bool KelObjPathSet::TryInsert(KelObj obj) {
  if (_HashBucket* node = Find(&obj)) {
    // The value pointer is used as a plain counter, so a second insertion turns 1 into 2 and
    // allocates no key.
    node->value = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(node->value) + 1);
    return true;
  }
  KelObj* key = static_cast<KelObj*>(LScalloc(1, sizeof(KelObj)));
  if (!key) return false;
  *key = obj;
  // Until Add succeeds the key copy belongs to this method, which must free it.
  if (!Add(key, reinterpret_cast<void*>(uintptr_t(1)))) {
    LSIfNotNullFree(key);
    return false;
  }
  return true;
}

void KelObjPathSet::Insert(KelObj obj) {
  if (!TryInsert(obj)) Core_Raise(LSErrNoMemory);
}

// Undoes one insertion: a count of 2 drops to 1 and the object stays on the path; the last one
// removes the node. An absent object is ignored.
void KelObjPathSet::Erase(KelObj obj) {
  _HashBucket* node = Find(&obj);
  if (!node) return;
  uintptr_t n = reinterpret_cast<uintptr_t>(node->value);
  if (n > 1)
    node->value = reinterpret_cast<void*>(n - 1);
  else
    Remove(&obj, true);
}

bool KelObjPathSet::Contains(KelObj obj) const {
  return Find(&obj) != nullptr;
}

// ---------------------------------------------------------------- KelWalkerStack

KelWalkerStack::KelWalkerStack(unsigned short bucketCount)
    : IndexedStack(10), fObjects(nullptr), fPath(nullptr), fBucketCount(bucketCount) {
  fObjects = new GenericStack(10);
}

KelWalkerStack::~KelWalkerStack() {
  delete fObjects;
  delete fPath;
}

LSBool KelWalkerStack::Push(_tagKelWalkerContext* ctx) {
  // The set first: it is the step that may raise, and nothing is pushed then.
  if (fPath) fPath->Insert(ctx->object);
  if (!fObjects->Push(&ctx->object)) {
    if (fPath) fPath->Erase(ctx->object);
    Core_Raise(LSErrNoMemory);
  }
  if (!IndexedStack::Push(ctx)) {
    void* dropped;
    fObjects->Pop(&dropped);
    if (fPath) fPath->Erase(ctx->object);
    Core_Raise(LSErrNoMemory);
  }
  return true;
}

LSBool KelWalkerStack::Pop(_tagKelWalkerContext** out) {
  void* objectField = nullptr;
  // The popped pointer leads into the context itself, so the context must still be alive here;
  // free it only after Pop returns.
  if (fObjects->Pop(&objectField) && fPath) fPath->Erase(*static_cast<KelObj*>(objectField));
  void* item = nullptr;
  LSBool ok = IndexedStack::Pop(&item);
  *out = static_cast<_tagKelWalkerContext*>(item);
  return ok;
}

LSBool KelWalkerStack::HaveVisited(KelObj obj) const {
  if (!fPath) {
    // Catches up with the contexts already pushed; from then on Push and Pop maintain the set.
    KelObjPathSet* path = new KelObjPathSet(fBucketCount);
    for (uint32_t i = 0; i < GetCount(); ++i) {
      // A context that cannot be entered leaves no half-made set behind.
      _tagKelWalkerContext* ctx = ContextAt(i);
      if (!path->TryInsert(ctx->object)) {
        delete path;
        Core_Raise(LSErrNoMemory);
      }
    }
    fPath = path;
  }
  return fPath->Contains(obj);
}

_tagKelWalkerContext* KelWalkerStack::GetParentContext(KelObj obj) const {
  uint32_t n = GetCount();
  // For the path A, B, C, B the parent of B is A, since the lower B is met first.
  for (uint32_t i = 0; i < n; ++i)
    if (Kel_Equal(ContextAt(i)->object, obj)) return i == 0 ? nullptr : ContextAt(i - 1);
  return nullptr;
}
