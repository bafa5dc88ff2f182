// A growable array of 8-byte values in host memory, used by Space Audit for the objects it
// still has to visit. It grows by its current count (halving the step when the host has no
// memory for it) and shrinks by half when less than 40 % of it is used, never below the
// capacity it started with.
#ifndef PLUGIN_AGENTS_SPACEAUDIT_GENVECTORTEMPLATE_H
#define PLUGIN_AGENTS_SPACEAUDIT_GENVECTORTEMPLATE_H

#include "hostapi/errors.h"
#include "hostapi/types.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMemory.h"

#include <cstdint>
#include <cstring>
#include <new>

typedef KelObj OPAQUE_64_BITS;
static_assert(sizeof(OPAQUE_64_BITS) == 8, "the vector holds 8-byte values");

template <class T> class GenVectorTemplate : public CmiAlloc {
public:
  // Room for n items (and one more slot). Without memory the vector holds no items
  // (HasItems() is false) and takes none; New() is the form that raises.
  explicit GenVectorTemplate(uint32_t n)
      : fCount(0), fCapacity(n), fInitialCapacity(n), fItems(nullptr) {
    uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T) + sizeof(T);
    if (bytes <= UINT32_MAX) fItems = static_cast<T*>(LScalloc(1, static_cast<uint32_t>(bytes)));
    if (!fItems) fCapacity = 0;
  }
  // A new vector of capacity n; without memory for it or its items, raises LSErrNoMemory
  // (having freed what it got, so a raise leaks nothing).
  static GenVectorTemplate* New(uint32_t n) {
    // The raise never returns; the returns after it only tell the compiler so.
    void* block = LScalloc(1, sizeof(GenVectorTemplate));
    if (!block) {
      Core_Raise(LSErrNoMemory);
      return nullptr;
    }
    GenVectorTemplate* v = ::new (block) GenVectorTemplate(n);
    if (!v->fItems) {
      delete v;
      Core_Raise(LSErrNoMemory);
      return nullptr;
    }
    return v;
  }
  virtual ~GenVectorTemplate() { LSIfNotNullFree(fItems); }

  GenVectorTemplate(const GenVectorTemplate&) = delete;
  GenVectorTemplate& operator=(const GenVectorTemplate&) = delete;

  // False, with nothing changed, when the items cannot grow.
  LSBool AddItem(const T& x) {
    if (!fItems) return 0;
    if (fCount < fCapacity) {
      fItems[fCount++] = x;
      return 1;
    }
    for (uint32_t increment = fCount > 0 ? fCount : 1; increment > 0; increment /= 2) {
      uint64_t capacity = static_cast<uint64_t>(fCapacity) + increment;
      uint64_t bytes = capacity * sizeof(T);
      if (capacity > UINT32_MAX || bytes > UINT32_MAX) continue;
      void* grown = LudoSupport_Realloc(fItems, static_cast<uint32_t>(bytes));
      if (!grown) continue;
      fItems = static_cast<T*>(grown);
      fCapacity = static_cast<uint32_t>(capacity);
      fItems[fCount++] = x;
      return 1;
    }
    return 0;
  }

  // Removes item i, keeping the order of the others; false when there is no item i.
  LSBool RemoveAtIndex(uint32_t i) {
    if (fCount == 0 || i >= fCount) return 0;
    std::memmove(fItems + i, fItems + i + 1, (fCount - i - 1) * sizeof(T));
    --fCount;
    if (fCapacity > fInitialCapacity &&
        static_cast<double>(static_cast<float>(fCount) / static_cast<float>(fCapacity)) < 0.4) {
      uint32_t capacity = fCapacity / 2 > fInitialCapacity ? fCapacity / 2 : fInitialCapacity;
      void* shrunk = LudoSupport_Realloc(fItems, capacity * static_cast<uint32_t>(sizeof(T)));
      if (shrunk) {
        fItems = static_cast<T*>(shrunk);
        fCapacity = capacity;
      }
    }
    return 1;
  }

  // Empties the vector; its capacity stays.
  void RemoveAll() { fCount = 0; }

  bool HasItems() const { return fItems != nullptr; }
  uint32_t GetCount() const { return fCount; }
  uint32_t GetCapacity() const { return fCapacity; }
  // Item i, for i below the count.
  const T& operator[](uint32_t i) const { return fItems[i]; }

private:
  uint32_t fCount;
  uint32_t fCapacity;
  uint32_t fInitialCapacity;
  T* fItems;
};

#endif
