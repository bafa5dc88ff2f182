// The pointer array: growth in steps of 8, the locator, the shell sort and its limits.
#include "plugin/util/miArray.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// Runs the pointer array through its whole life: ArrayNew, adds and deletes, a sort, a read back
// and ArrayDelete. Small integers cast to pointers serve as items, so values() can compare the
// contents in order without following them. With a null locator new items go to the end; with a
// locator, its answer picks the slot. Refusals are caught by testenv::raisedBy, which gives the
// raised code.
void* u(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}
std::vector<uintptr_t> values(miArray a) {
  std::vector<uintptr_t> out;
  for (int16_t i = 0; i < ArrayGetCount(a); ++i)
    out.push_back(reinterpret_cast<uintptr_t>(ArrayGetItem(a, i)));
  return out;
}

TEST_F(LibraryTest, ArrayGrowsAndShrinksInStepsOfEight) {
  miArray a = ArrayNew(nullptr);
  EXPECT_EQ(ArrayAddItem(a, u(1)), 0);
  EXPECT_EQ(a->capacity, 8);
  // Eight items fill the first block, so the ninth takes the capacity to 16.
  for (uintptr_t i = 2; i <= 9; ++i)
    ArrayAddItem(a, u(i));
  EXPECT_EQ(a->capacity, 16);
  ArrayDeleteItem(a, 0);
  EXPECT_EQ(a->capacity, 16);
  // Eight items left still hold 16 slots; the second block is given back only when the count falls
  // to seven.
  ArrayDeleteItem(a, 0);
  EXPECT_EQ(ArrayGetCount(a), 7);
  EXPECT_EQ(a->capacity, 8);
  EXPECT_EQ(values(a), (std::vector<uintptr_t>{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ArrayGetItemIndex(a, u(5)), 2);
  EXPECT_EQ(ArrayGetItemIndex(a, u(99)), -1);
  // Items are whole pointers, not 32-bit words.
  int local = 0;
  // Seven items remain, so the address lands at index 7.
  ArrayAddItem(a, &local);
  EXPECT_EQ(ArrayGetItem(a, 7), &local);
  ArrayDelete(a);
}

TEST_F(LibraryTest, ArrayRefusesBadIndexesAndGrowthPastItsLimit) {
  miArray a = ArrayNew(nullptr);
  ArrayAddItem(a, u(1));
  for (int16_t bad : {int16_t(-1), int16_t(1), int16_t(500)}) {
    EXPECT_EQ(testenv::raisedBy([&] { ArrayGetItem(a, bad); }), LSErrBadParameter) << bad;
    EXPECT_EQ(testenv::raisedBy([&] { ArrayDeleteItem(a, bad); }), LSErrBadParameter) << bad;
  }
  // Item 0 is already there, so from here each item's value equals its index, which the check of
  // the last item relies on.
  for (int32_t i = 1; i < kArrayMaxCount; ++i)
    ArrayAddItem(a, u(uintptr_t(i)));
  EXPECT_EQ(ArrayGetCount(a), kArrayMaxCount);
  EXPECT_EQ(testenv::raisedBy([&] { ArrayAddItem(a, u(7)); }), LSErrBadParameter);
  EXPECT_EQ(ArrayGetCount(a), kArrayMaxCount);
  EXPECT_EQ(ArrayGetItem(a, kArrayMaxCount - 1), u(kArrayMaxCount - 1));
  ArrayDelete(a);

  // A locator that answers an index outside the array is refused.
  miArray bad = ArrayNew([](miArray, void*) -> int16_t { return 5; });
  EXPECT_EQ(testenv::raisedBy([&] { ArrayAddItem(bad, u(1)); }), LSErrBadParameter);
  EXPECT_EQ(ArrayGetCount(bad), 0);
  ArrayDelete(bad);
}

TEST_F(LibraryTest, ArraySortAndOrderedInsertion) {
  miArray a = ArrayNew(nullptr);
  for (uintptr_t v : {5, 3, 9, 1})
    ArrayAddItem(a, u(v));
  ArraySort(a, ArrayCompareUnsignedLongs, nullptr);
  EXPECT_EQ(values(a), (std::vector<uintptr_t>{1, 3, 5, 9}));
  ArrayDelete(a);

  // Many items, with repeats, through every gap of the sort.
  std::vector<uintptr_t> many;
  miArray b = ArrayNew(nullptr);
  for (uintptr_t i = 0; i < 1000; ++i) {
    // 101 is prime, so the 1000 items take all 101 values, nine or ten times each.
    many.push_back((i * 7919) % 101);
    ArrayAddItem(b, u(many.back()));
  }
  ArraySort(b, ArrayCompareUnsignedLongs, nullptr);
  std::sort(many.begin(), many.end());
  EXPECT_EQ(values(b), many);
  ArrayDelete(b);

  const char* words[] = {"pear", "apple", "fig"};
  miArray c = ArrayNew(nullptr);
  for (const char* w : words)
    ArrayAddItem(c, const_cast<char*>(w));
  ArraySort(c, ArrayCompareStrings, nullptr);
  EXPECT_STREQ(static_cast<char*>(ArrayGetItem(c, 0)), "apple");
  EXPECT_STREQ(static_cast<char*>(ArrayGetItem(c, 2)), "pear");
  ArrayDelete(c);

  // A locator keeps the array in order as items arrive.
  miArray d = ArrayNew([](miArray arr, void* item) -> int16_t {
    int16_t i = 0;
    // Stops at the first item not below the new one: 6 arriving in {2, 4, 8} gets index 2.
    while (i < arr->count && arr->items[i] < item)
      ++i;
    return i;
  });
  for (uintptr_t v : {4, 2, 8, 6})
    ArrayAddItem(d, u(v));
  EXPECT_EQ(values(d), (std::vector<uintptr_t>{2, 4, 6, 8}));
  ArrayDelete(d);
}

} // namespace
