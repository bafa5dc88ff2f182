// A small growable array of pointers in host memory, with an optional locator that chooses
// where a new item goes, and a shell sort. Counts and indexes are 16-bit: the array refuses
// to grow past 32,767 items (error LSErrBadParameter), so an index can never wrap.
#ifndef PLUGIN_UTIL_MIARRAY_H
#define PLUGIN_UTIL_MIARRAY_H

#include <cstdint>

struct _t_miArray;
typedef _t_miArray* miArray;

// Answers the index at which item is to be inserted (0..count).
typedef int16_t (*ArrayLocatorProc)(miArray array, void* item);
// Answers -1 when x belongs after y, 0 when equal, 1 when x belongs before y.
typedef int16_t (*ArrayCompareProc)(void* context, void* x, void* y);

struct _t_miArray {
  int16_t count;
  int16_t capacity;
  ArrayLocatorProc locator;
  void** items;
};

const int16_t kArrayMaxCount = 32767;

miArray ArrayNew(ArrayLocatorProc locator);
void ArrayDelete(miArray array);
int16_t ArrayGetCount(miArray array);
// An index outside 0..count-1 raises LSErrBadParameter.
void* ArrayGetItem(miArray array, int16_t index);
int16_t ArrayGetItemIndex(miArray array, void* item);
int16_t ArrayAddItem(miArray array, void* item);
void ArrayDeleteItem(miArray array, int16_t index);
void ArrayCheck(miArray array, int16_t needed);
void ArraySort(miArray array, ArrayCompareProc compare, void* context);
// Items are C strings / unsigned 32-bit values carried in the pointer; both sort ascending.
int16_t ArrayCompareStrings(void* context, void* a, void* b);
int16_t ArrayCompareUnsignedLongs(void* context, void* a, void* b);

#endif
