/*
 * Stores pointers in one contiguous host-memory array that is allocated on the first add, grown
 * when full and optionally halved on removal. Both list types insert through
 * AddItemToExistingArray; the sorted one first finds the position by binary search. That shared
 * insert checks only the bounds, so calling it directly on a sorted list leaves keeping the order
 * to the caller.
 */
#include "listobj.h"

#include "plugin/shell/miHFT.h"

#include <cstring>

namespace {

// Bytes for n pointer slots, or 0 when that does not fit the host's 32-bit sizes.
uint32_t slotBytes(uint64_t n) {
  // The product is formed in 64 bits so an oversized request is seen instead of wrapping: with
  // 8-byte pointers, 2^29 slots need 2^32 bytes and answer 0.
  uint64_t bytes = n * sizeof(void*);
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

} // namespace

// ---------------------------------------------------------------- GenericList

GenericList::GenericList(uint32_t initialCapacity)
    : fCount(0), fItems(nullptr), fCapacity(0),
      fInitialCapacity(initialCapacity ? initialCapacity : 1) {}

GenericList::~GenericList() {
  ClearList(true);
}

void GenericList::ClearList(LSBool freeArray) {
  fCount = 0;
  if (freeArray) {
    LSIfNotNullFree(fItems);
    fItems = nullptr;
    fCapacity = 0;
  }
}

// Overwrites fItems without releasing it, so the callers here run it only while fItems is null. On
// failure the fields stay as they were.
LSBool GenericList::CreateNewArray() {
  uint32_t bytes = slotBytes(fInitialCapacity);
  void* block = bytes ? LScalloc(1, bytes) : nullptr;
  if (!block) return false;
  fItems = static_cast<void**>(block);
  fCapacity = fInitialCapacity;
  return true;
}

LSBool GenericList::AddItemToList(void* item) {
  if (!fItems) {
    if (!CreateNewArray()) return false;
    fItems[0] = item;
    fCount = 1;
    return true;
  }
  return AddItemToExistingArray(item, fCount);
}

LSBool GenericList::AddItemToExistingArray(void* item, uint32_t position) {
  if (!fItems && !CreateNewArray()) return false;
  if (position > fCount) return false;
  if (fCount == fCapacity) {
    // Double; when the host refuses, ask for half as much more, down to one slot.
    uint32_t increment = fCount;
    // With 8 slots full, the requests are for 16, 12, 10 and then 9 slots. fItems and fCapacity
    // change only on success, so a failed add leaves the list as it was.
    for (;;) {
      uint32_t bytes = slotBytes(static_cast<uint64_t>(fCapacity) + increment);
      void* grown = bytes ? LudoSupport_Realloc(fItems, bytes) : nullptr;
      if (grown) {
        fItems = static_cast<void**>(grown);
        fCapacity += increment;
        break;
      }
      if (increment <= 1) return false;
      increment /= 2;
    }
  }
  if (position < fCount)
    std::memmove(fItems + position + 1, fItems + position, (fCount - position) * sizeof(void*));
  fItems[position] = item;
  ++fCount;
  return true;
}

void* GenericList::GetItemByIndex(uint32_t index) const {
  if (!fItems || index >= fCount) return nullptr;
  return fItems[index];
}

LSBool GenericList::SetItemForIndex(uint32_t index, void* item) {
  if (!fItems || index >= fCount) return false;
  fItems[index] = item;
  return true;
}

LSBool GenericList::IsItemInList(void* item, uint32_t* indexOut) const {
  if (!fItems) return false;
  for (uint32_t i = 0; i < fCount; ++i)
    if (fItems[i] == item) {
      if (indexOut) *indexOut = i;
      return true;
    }
  return false;
}

LSBool GenericList::RemoveItemByIndex(uint32_t index, LSBool mayShrink) {
  if (!fItems || index >= fCount) return false;
  if (index + 1 < fCount)
    std::memmove(fItems + index, fItems + index + 1, (fCount - index - 1) * sizeof(void*));
  --fCount;
  // A capacity of 1 is never halved, which keeps the requested size above zero.
  if (mayShrink && fCapacity > 1) {
    float use = static_cast<float>(fCount) / static_cast<float>(fCapacity);
    // Under 40% use, the remaining items fit in half the slots: capacity 10 with 3 left becomes 5.
    // If the realloc fails, the larger array stays and the removal still succeeds.
    if (static_cast<double>(use) < 0.4) {
      uint32_t smaller = fCapacity / 2;
      void* block = LudoSupport_Realloc(fItems, slotBytes(smaller));
      if (block) {
        fItems = static_cast<void**>(block);
        fCapacity = smaller;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- SortedGenericList

SortedGenericList::SortedGenericList(GenCompareProc compare, uint32_t initialCapacity)
    : GenericList(initialCapacity), fCompare(compare) {}

LSBool SortedGenericList::AddItemToList(void* item) {
  // An empty list must be handled first, because the next line reads the item at fCount - 1.
  if (!fItems || fCount == 0) return AddItemToExistingArray(item, 0);
  // Items arriving in ascending order cost one compare and no search.
  if (fCompare(item, fItems[fCount - 1]) > 0) return AddItemToExistingArray(item, fCount);
  LSBool found = 0;
  int32_t at = BinarySearchForItem(item, &found);
  if (found) return false;
  return AddItemToExistingArray(item, static_cast<uint32_t>(at + 1));
}

LSBool SortedGenericList::SetItemForIndex(uint32_t, void*) {
  return false;
}

LSBool SortedGenericList::IsItemInList(void* item, uint32_t* indexOut) const {
  if (!fItems || fCount == 0) return false;
  LSBool found = 0;
  int32_t at = BinarySearchForItem(item, &found);
  if (!found) return false;
  if (indexOut) *indexOut = static_cast<uint32_t>(at);
  return true;
}

int32_t SortedGenericList::BinarySearchForItem(void* item, LSBool* found) const {
  *found = 0;
  if (!fItems || fCount == 0) return -1;
  int32_t lo = 0, hi = static_cast<int32_t>(fCount) - 1, mid = 0;
  short c = 0;
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    c = fCompare(item, fItems[mid]);
    if (c == 0) {
      *found = 1;
      return mid;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  // The last compare tells on which side of mid the item falls. For 25 in 10, 20, 30, the probes
  // hit 20, then 30, and the answer is 1, so the insert goes to 2.
  return c > 0 ? mid : mid - 1;
}
