/*
 * Keeps pointers in one block whose capacity moves in steps of eight. Adding asks the optional
 * locator for a position, makes room and shifts the tail up; deleting shifts the tail down and may
 * then shrink the block. Both resize through ArrayCheck, so an items pointer saved earlier may be
 * stale after either.
 */
#include "miArray.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/shell/miHFT.h"

#include <cstring>

miArray ArrayNew(ArrayLocatorProc locator) {
  miArray a = static_cast<miArray>(LSSureCalloc(1, sizeof(_t_miArray)));
  a->locator = locator;
  return a;
}

// Frees the pointer table and the array; whatever the items point to is left to the caller.
void ArrayDelete(miArray array) {
  if (!array) return;
  LSIfNotNullFree(array->items);
  LudoSupport_Free(array);
}

int16_t ArrayGetCount(miArray array) {
  return array->count;
}

void* ArrayGetItem(miArray array, int16_t index) {
  if (index < 0 || index >= array->count) Core_Raise(LSErrBadParameter);
  return array->items[index];
}

int16_t ArrayGetItemIndex(miArray array, void* item) {
  for (int16_t i = 0; i < array->count; ++i)
    if (array->items[i] == item) return i;
  return -1;
}

void ArrayCheck(miArray array, int16_t needed) {
  if (needed < 0 || needed > kArrayMaxCount) Core_Raise(LSErrBadParameter);
  // The multiple of 8 just above needed; 32,767 rounds to 32,768, one more than an int16.
  const int32_t want = (needed / 8) * 8 + 8;
  // Keeps the block while the wanted size fits and exceeds half of it. With capacity 32, 16 items
  // want 24 and stay, but 15 want 16, which is not above half, so the block shrinks.
  if (want <= array->capacity && want > array->capacity / 2) return;
  const uint32_t bytes = static_cast<uint32_t>(want) * sizeof(void*);
  if (array->items)
    array->items = static_cast<void**>(LSSureRealloc(array->items, bytes));
  else
    array->items = static_cast<void**>(LSSureCalloc(static_cast<uint32_t>(want), sizeof(void*)));
  array->capacity = static_cast<int16_t>(want > kArrayMaxCount ? kArrayMaxCount : want);
}

int16_t ArrayAddItem(miArray array, void* item) {
  if (array->count >= kArrayMaxCount) Core_Raise(LSErrBadParameter);
  int16_t index = array->count;
  if (array->locator) {
    // The locator sees the array before the insertion, so an answer equal to count means append.
    index = array->locator(array, item);
    if (index < 0 || index > array->count) Core_Raise(LSErrBadParameter);
  }
  ArrayCheck(array, static_cast<int16_t>(array->count + 1));
  std::memmove(array->items + index + 1, array->items + index,
               static_cast<std::size_t>(array->count - index) * sizeof(void*));
  array->items[index] = item;
  ++array->count;
  return index;
}

void ArrayDeleteItem(miArray array, int16_t index) {
  if (index < 0 || index >= array->count) Core_Raise(LSErrBadParameter);
  // Lowered first so that count - index is the number of items behind the removed one: deleting
  // index 1 of 5 moves 3.
  --array->count;
  std::memmove(array->items + index, array->items + index + 1,
               static_cast<std::size_t>(array->count - index) * sizeof(void*));
  ArrayCheck(array, array->count);
}

void ArraySort(miArray array, ArrayCompareProc compare, void* context) {
  const int32_t count = array->count;
  if (count < 2) return;
  void** items = array->items;
  int32_t gap = count;
  do {
    // 20 items give gaps 9, 4 and 1; the closing pass with gap 1 is a plain insertion sort. The
    // wider gaps can reorder equal items.
    gap = gap < 5 ? 1 : (5 * gap - 1) / 11;
    for (int32_t i = count - gap - 1; i >= 0; --i) {
      void* lifted = items[i];
      int32_t j = i;
      // Only exactly -1 moves an item, so a compare procedure must not answer with other negative
      // numbers.
      while (j + gap < count && compare(context, lifted, items[j + gap]) == -1) {
        items[j] = items[j + gap];
        j += gap;
      }
      items[j] = lifted;
    }
  } while (gap > 1);
}

int16_t ArrayCompareStrings(void*, void* a, void* b) {
  const int c = miStrcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  return c < 0 ? 1 : c == 0 ? 0 : -1;
}

int16_t ArrayCompareUnsignedLongs(void*, void* a, void* b) {
  const uint32_t x = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a));
  const uint32_t y = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
  return x < y ? 1 : x == y ? 0 : -1;
}
