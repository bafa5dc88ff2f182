// Growable lists of pointers in host memory: GenericList keeps insertion order,
// SortedGenericList keeps the order of a compare function and refuses equal items.
// The lists never own what they point to and never raise: failures answer false.
#ifndef PLUGIN_FRAMEWORK_LISTOBJ_H
#define PLUGIN_FRAMEWORK_LISTOBJ_H

#include "plugin/util/miMemory.h"

#include <cstdint>

// Negative when a orders before b, 0 when equal, positive when after.
typedef short (*GenCompareProc)(const void* a, const void* b);

class GenericList : public CmiAlloc {
public:
  // initialCapacity: the slots the first add allocates (0 is taken as 1).
  explicit GenericList(uint32_t initialCapacity);
  virtual ~GenericList();

  virtual LSBool AddItemToList(void* item);
  // Overwrites the item at index; false (nothing stored) when index is not below the count.
  virtual LSBool SetItemForIndex(uint32_t index, void* item);
  // Linear search by identity; the first match's position goes to indexOut when given.
  virtual LSBool IsItemInList(void* item, uint32_t* indexOut) const;

  // count = 0; with freeArray the array is released too, else kept for reuse.
  void ClearList(LSBool freeArray);
  // Inserts at position (<= count), growing the array when it is full.
  LSBool AddItemToExistingArray(void* item, uint32_t position);
  LSBool CreateNewArray();
  void* GetItemByIndex(uint32_t index) const;
  // Keeps the order of the rest; with mayShrink the array may halve when under 40% is used.
  LSBool RemoveItemByIndex(uint32_t index, LSBool mayShrink);

  uint32_t GetCount() const { return fCount; }
  uint32_t GetCapacity() const { return fCapacity; }
  void* const* GetItems() const { return fItems; }

  GenericList(const GenericList&) = delete;
  GenericList& operator=(const GenericList&) = delete;

protected:
  uint32_t fCount;
  void** fItems;
  uint32_t fCapacity;
  uint32_t fInitialCapacity;
};

class SortedGenericList : public GenericList {
public:
  SortedGenericList(GenCompareProc compare, uint32_t initialCapacity);

  // False for an item equal to one in the list, or when no memory can be had.
  LSBool AddItemToList(void* item) override;
  // Always false: an overwrite could break the order.
  LSBool SetItemForIndex(uint32_t index, void* item) override;
  // Binary search by the compare function.
  LSBool IsItemInList(void* item, uint32_t* indexOut) const override;

  // Position of an equal item (*found = 1), or of the last item ordering before it
  // (*found = 0; -1 when it orders before everything). The caller inserts at answer + 1.
  int32_t BinarySearchForItem(void* item, LSBool* found) const;

private:
  GenCompareProc fCompare;
};

#endif
