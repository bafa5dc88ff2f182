/*
 * Tests the growable lists, the stack and the hash tables, with expected capacities, orders and
 * item counts worked out by hand. Most tests store small integers disguised as pointers, which
 * works because the containers pass items to the given compare and hash functions without reading
 * through them. Failures are provoked by telling the host to refuse chosen allocations, after
 * which the container must still hold what it held before. The tests at the end use real object
 * keys from the fake Kel table and also check who frees keys and values.
 */
#include "fake_kel.h"
#include "host/core/memory.h"
#include "plugin/framework/classkelhash.h"
#include "plugin/framework/genhash.h"
#include "plugin/framework/genstcka.h"
#include "plugin/framework/kelhash.h"
#include "plugin/framework/listobj.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <cstdint>
#include <vector>

namespace {

class Containers : public testenv::LibraryTest {
protected:
  // A fatal assertion can leave a test while a refusal is still armed. It is cleared before the
  // base class tears down, so that no allocation there is refused.
  void TearDown() override {
    host::failAllocation(0);
    testenv::LibraryTest::TearDown();
  }
};

void* P(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}
uintptr_t V(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// Compares as unsigned numbers and avoids subtraction, whose result might not fit in a short.
short compareInts(const void* a, const void* b) {
  return V(a) < V(b) ? -1 : V(a) > V(b) ? 1 : 0;
}
// Keeps only the low 16 bits, so 65536 hashes to 0. Keys that collide this way are still told
// apart by compareInts.
unsigned short hashInt(const void* key) {
  return static_cast<unsigned short>(V(key));
}

std::vector<uintptr_t> itemsOf(const GenericList& l) {
  std::vector<uintptr_t> v;
  for (uint32_t i = 0; i < l.GetCount(); ++i)
    v.push_back(V(l.GetItemByIndex(i)));
  return v;
}

TEST_F(Containers, ListGrowsByDoublingFromTheInitialCapacity) {
  GenericList l(4);
  // No array exists until the first item is added; the constructor only remembers the initial
  // size.
  EXPECT_EQ(l.GetCapacity(), 0u);
  EXPECT_EQ(l.GetItemByIndex(0), nullptr);
  std::vector<uint32_t> capacities;
  for (uintptr_t i = 1; i <= 9; ++i) {
    ASSERT_TRUE(l.AddItemToList(P(i)));
    capacities.push_back(l.GetCapacity());
  }
  // The fifth item finds 4 slots full and doubles them to 8, and the ninth doubles 8 to 16.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(itemsOf(l), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(l.GetItemByIndex(9), nullptr);
  // The same pointer may stand twice; the search finds the first.
  ASSERT_TRUE(l.AddItemToList(P(3)));
  uint32_t at = 99;
  EXPECT_TRUE(l.IsItemInList(P(3), &at));
  EXPECT_EQ(at, 2u);
  EXPECT_FALSE(l.IsItemInList(P(42), &at));
  EXPECT_TRUE(l.SetItemForIndex(0, P(7)));
  // Ten items are stored, so index 10 is one past the end. Setting replaces an existing item and
  // does not append.
  EXPECT_FALSE(l.SetItemForIndex(10, P(7)));
  EXPECT_EQ(V(l.GetItemByIndex(0)), 7u);
}

// When doubling is refused, the list tries steps half as large each time, down to one slot, before
// it gives up. A failed add must leave the count, the capacity and the items as they were.
TEST_F(Containers, RefusedGrowthFallsBackToSmallerSteps) {
  GenericList l(8);
  for (uintptr_t i = 0; i < 8; ++i)
    ASSERT_TRUE(l.AddItemToList(P(i)));
  host::failAllocation(1); // doubling refused, +4 given
  ASSERT_TRUE(l.AddItemToList(P(8)));
  EXPECT_EQ(l.GetCapacity(), 12u);
  while (l.GetCount() < 12)
    ASSERT_TRUE(l.AddItemToList(P(l.GetCount())));
  host::failAllocationsFrom(1); // +12, +6, +3, +1 all refused
  EXPECT_FALSE(l.AddItemToList(P(99)));
  // Unlike the single refusal above, failAllocationsFrom keeps refusing until it is switched off,
  // and the fresh list below needs a refusal of its own.
  host::failAllocation(0);
  EXPECT_EQ(l.GetCount(), 12u);
  EXPECT_EQ(l.GetCapacity(), 12u);
  EXPECT_EQ(V(l.GetItemByIndex(11)), 11u);
  // A first array the host refuses leaves the list empty.
  GenericList fresh(4);
  host::failAllocation(1);
  EXPECT_FALSE(fresh.AddItemToList(P(1)));
  EXPECT_EQ(fresh.GetCount(), 0u);
  EXPECT_EQ(fresh.GetCapacity(), 0u);
}

// Shrinking starts only when fewer than 40 percent of the slots are used, and it halves the array.
// It also needs the caller's permission, given by the second argument.
TEST_F(Containers, RemovalKeepsOrderAndShrinksBelowFortyPercent) {
  GenericList l(10);
  for (uintptr_t i = 1; i <= 5; ++i)
    ASSERT_TRUE(l.AddItemToList(P(i)));
  EXPECT_FALSE(l.RemoveItemByIndex(5, true)); // index = count
  ASSERT_TRUE(l.RemoveItemByIndex(1, true));  // 4 of 10 left: exactly 40%
  EXPECT_EQ(l.GetCapacity(), 10u);
  EXPECT_EQ(itemsOf(l), (std::vector<uintptr_t>{1, 3, 4, 5}));
  ASSERT_TRUE(l.RemoveItemByIndex(3, false)); // 30%, but shrinking not allowed
  EXPECT_EQ(l.GetCapacity(), 10u);
  ASSERT_TRUE(l.AddItemToList(P(6)));
  // The list holds four items again, so this removal leaves 3 of 10 and a shrink is attempted. The
  // removal succeeds even though the smaller block is refused, because the old array can still be
  // used.
  host::failAllocation(1); // the smaller block cannot be had: the list keeps its array
  ASSERT_TRUE(l.RemoveItemByIndex(0, true));
  EXPECT_EQ(l.GetCapacity(), 10u);
  ASSERT_TRUE(l.AddItemToList(P(7)));
  ASSERT_TRUE(l.RemoveItemByIndex(0, true)); // 3 of 10
  // Three of ten is 30 percent, so the capacity is halved to 5. The items are now 4, 6 and 7: 1
  // and 3 were taken from the front and 5 from the end.
  EXPECT_EQ(l.GetCapacity(), 5u);
  EXPECT_EQ(itemsOf(l), (std::vector<uintptr_t>{4, 6, 7}));

  GenericList one(1);
  ASSERT_TRUE(one.AddItemToList(P(1)));
  ASSERT_TRUE(one.RemoveItemByIndex(0, true));
  // Halving a capacity of 1 would give 0, so the single slot is kept even though the list is
  // empty.
  EXPECT_EQ(one.GetCapacity(), 1u);
  EXPECT_FALSE(one.RemoveItemByIndex(0, true));

  // Clearing without freeing keeps the array for reuse.
  l.ClearList(false);
  EXPECT_EQ(l.GetCount(), 0u);
  EXPECT_EQ(l.GetCapacity(), 5u);
  l.ClearList(true);
  EXPECT_EQ(l.GetCapacity(), 0u);
  EXPECT_EQ(l.GetItems(), nullptr);
}

TEST_F(Containers, SortedListKeepsOrderAndRefusesEqualItems) {
  SortedGenericList l(compareInts, 2);
  // Starts at 1 so that the 0 written by an unsuccessful search can be seen.
  LSBool found = 1;
  EXPECT_FALSE(l.IsItemInList(P(1), nullptr));
  for (uintptr_t v : {5, 1, 3})
    ASSERT_TRUE(l.AddItemToList(P(v)));
  EXPECT_EQ(itemsOf(l), (std::vector<uintptr_t>{1, 3, 5}));
  EXPECT_FALSE(l.AddItemToList(P(3)));
  EXPECT_EQ(l.GetCount(), 3u);
  // Replacing an item by index could break the sort order, so a sorted list refuses it.
  EXPECT_FALSE(l.SetItemForIndex(0, P(9)));
  EXPECT_EQ(V(l.GetItemByIndex(0)), 1u);
  // The search gives the index of the last item not greater than the one sought, or -1 if every
  // item is greater. With 1, 3, 5 stored, 4 gives index 1, and a new 4 would be inserted right
  // after it. The flag tells an exact match from such a neighbour.
  EXPECT_EQ(l.BinarySearchForItem(P(0), &found), -1);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(l.BinarySearchForItem(P(4), &found), 1);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(l.BinarySearchForItem(P(5), &found), 2);
  EXPECT_EQ(found, 1);
  uint32_t at = 0;
  EXPECT_TRUE(l.IsItemInList(P(5), &at));
  EXPECT_EQ(at, 2u);
  EXPECT_FALSE(l.IsItemInList(P(4), &at));
  for (uintptr_t v : {4, 0, 9, 2, 7})
    ASSERT_TRUE(l.AddItemToList(P(v)));
  EXPECT_EQ(itemsOf(l), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 5, 7, 9}));
  // An emptied list with its array kept inserts at position 0.
  l.ClearList(false);
  ASSERT_TRUE(l.AddItemToList(P(8)));
  EXPECT_EQ(itemsOf(l), (std::vector<uintptr_t>{8}));
}

TEST_F(Containers, StackPushPopPeekAndPositions) {
  IndexedStack s(2);
  // A marker value: a pop or peek on an empty stack must fail without writing to the output.
  void* out = P(77);
  EXPECT_FALSE(s.Pop(&out));
  EXPECT_FALSE(s.Peek(&out));
  EXPECT_EQ(V(out), 77u);
  EXPECT_EQ(s.GetCount(), 0u);
  // The backing list is created by the first push. After a refused attempt the stack is still
  // empty, and the next push tries again.
  host::failAllocation(1); // the backing list cannot be made
  EXPECT_FALSE(s.Push(P(1)));
  EXPECT_EQ(s.GetCount(), 0u);
  ASSERT_TRUE(s.Push(P(1)));
  ASSERT_TRUE(s.Push(P(2)));
  ASSERT_TRUE(s.Push(P(3)));
  EXPECT_EQ(s.GetCount(), 3u);
  // Index 0 is the bottom of the stack and the highest index is the top.
  EXPECT_EQ(V(s.GetItemByIndex(0)), 1u);
  EXPECT_EQ(V(s.GetItemByIndex(2)), 3u);
  EXPECT_EQ(s.GetItemByIndex(3), nullptr);
  ASSERT_TRUE(s.Peek(&out));
  EXPECT_EQ(V(out), 3u);
  ASSERT_TRUE(s.Pop(&out));
  EXPECT_EQ(V(out), 3u);
  ASSERT_TRUE(s.Pop(&out));
  EXPECT_EQ(V(out), 2u);
  s.ClearStack();
  EXPECT_EQ(s.GetCount(), 0u);
  ASSERT_TRUE(s.Push(P(4)));
  EXPECT_EQ(V(s.GetItemByIndex(0)), 4u);
}

// A global, because the delete callback gets only the key and the value and no user pointer. Tests
// that use it clear it first.
std::vector<std::pair<uintptr_t, uintptr_t>> gDeleted;
void recordDelete(const void* key, const void* value) {
  gDeleted.push_back({V(key), V(value)});
}
void collect(const void* key, const void*, void* user) {
  static_cast<std::vector<uintptr_t>*>(user)->push_back(V(key));
}

TEST_F(Containers, HashTableRefusesDuplicatesAndKeepsChainsSorted) {
  gDeleted.clear();
  GenericHashTable t(4, hashInt, compareInts, recordDelete);
  for (uintptr_t k : {9, 1, 5, 2, 13, 4})
    ASSERT_TRUE(t.Add(P(k), P(k * 10)));
  // A refused add does not call the delete function, so the key and value remain the caller's to
  // free.
  EXPECT_FALSE(t.Add(P(5), P(999)));
  EXPECT_TRUE(gDeleted.empty());
  EXPECT_EQ(t.GetItemCount(), 6u);
  void* value = nullptr;
  ASSERT_TRUE(t.Lookup(P(5), &value));
  EXPECT_EQ(V(value), 50u);
  EXPECT_TRUE(t.Lookup(P(13), nullptr));
  EXPECT_FALSE(t.Lookup(P(17), &value)); // bucket 1, after every key of its chain
  EXPECT_FALSE(t.Lookup(P(3), &value));

  std::vector<uintptr_t> order;
  t.EnumerateTable(collect, &order);
  // Buckets are visited in order, and each chain is sorted by key. With 4 buckets, 4 falls into
  // bucket 0, the keys 1, 5, 9 and 13 into bucket 1, and 2 into bucket 2.
  EXPECT_EQ(order, (std::vector<uintptr_t>{4, 1, 5, 9, 13, 2}));

  t.Remove(P(17), true); // missing: nothing changes
  EXPECT_EQ(t.GetItemCount(), 6u);
  t.Remove(P(5), true);
  EXPECT_EQ(t.GetItemCount(), 5u);
  EXPECT_EQ(gDeleted, (std::vector<std::pair<uintptr_t, uintptr_t>>{{5, 50}}));
  // The second argument decides whether the delete function runs. With false the entry leaves the
  // table and its key and value are left alone.
  t.Remove(P(9), false);
  EXPECT_EQ(gDeleted.size(), 1u);
  EXPECT_FALSE(t.Lookup(P(9), nullptr));

  host::failAllocation(1); // no node for the new key
  EXPECT_FALSE(t.Add(P(21), P(1)));
  EXPECT_EQ(t.GetItemCount(), 4u);

  // Clearing drops the entries and keeps the buckets, so the table can be filled again at once.
  t.ClearTable(false);
  EXPECT_EQ(t.GetItemCount(), 0u);
  EXPECT_EQ(gDeleted.size(), 1u);
  ASSERT_TRUE(t.Add(P(3), P(30)));
}

TEST_F(Containers, HashTableWithoutBucketsStoresNothingAndBucketCountsAreClamped) {
  // A count of 0 is raised to 1, so taking the hash modulo the count stays defined. Both keys then
  // share one chain.
  GenericHashTable zero(0, hashInt, compareInts, nullptr);
  EXPECT_EQ(zero.GetBucketCount(), 1u);
  ASSERT_TRUE(zero.Add(P(65536), nullptr));
  ASSERT_TRUE(zero.Add(P(3), nullptr));
  EXPECT_TRUE(zero.Lookup(P(65536), nullptr));

  // Refuses the bucket array itself. The constructor can't report this, so HasBuckets does, and
  // the other calls must cope with the missing array: adds and lookups answer false, removing and
  // clearing do nothing.
  host::failAllocation(1);
  GenericHashTable none(8, hashInt, compareInts, nullptr);
  EXPECT_FALSE(none.HasBuckets());
  EXPECT_FALSE(none.Add(P(1), nullptr));
  EXPECT_FALSE(none.Lookup(P(1), nullptr));
  none.Remove(P(1), true);
  none.ClearTable(true);

  // The count is limited to the range 1 to 65535. Without the limit 65536 would wrap to 0 in an
  // unsigned short.
  struct Case {
    int64_t objects;
    unsigned short buckets;
  } cases[] = {{0, 1},         {-3, 1},        {1, 1},         {511, 511},
               {65535, 65535}, {65536, 65535}, {65537, 65535}, {131072, 65535}};
  for (const Case& c : cases)
    EXPECT_EQ(GenericHashTable::BucketCountFor(c.objects), c.buckets) << c.objects;
}

uint32_t wideHashInt(const void* key) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}

TEST_F(Containers, WideTablesHaveABucketPerKeyBeyond65535) {
  struct Case {
    int64_t objects;
    uint32_t buckets;
  } cases[] = {{0, 1},
               {-3, 1},
               {1, 1},
               {65536, 65536},
               {131072, 131072},
               {int64_t(1) << 24, 1u << 24},
               {int64_t(1) << 30, GenericHashTable::kMaxWideBuckets}};
  for (const Case& c : cases)
    EXPECT_EQ(GenericHashTable::WideBucketCountFor(c.objects), c.buckets) << c.objects;

  // The keys are the multiples of 7 from 7 to 700000. Removing those with an odd factor leaves
  // 50000 entries, so 7 is gone while 14 and 700000 remain, and 15 was not in the table to begin
  // with.
  const uintptr_t n = 100000;
  GenericHashTable t(GenericHashTable::WideBucketCountFor(n), wideHashInt, compareInts, nullptr);
  EXPECT_EQ(t.GetBucketCount(), 100000u);
  for (uintptr_t i = 1; i <= n; ++i)
    ASSERT_TRUE(t.Add(P(i * 7), nullptr)) << i;
  EXPECT_FALSE(t.Add(P(70), nullptr)) << "once";
  for (uintptr_t i = 1; i <= n; i += 2)
    t.Remove(P(i * 7), false);
  EXPECT_EQ(t.GetItemCount(), n / 2);
  EXPECT_FALSE(t.Lookup(P(7), nullptr));
  EXPECT_TRUE(t.Lookup(P(14), nullptr));
  EXPECT_TRUE(t.Lookup(P(n * 7), nullptr));
  EXPECT_FALSE(t.Lookup(P(15), nullptr));
  uint32_t seen = 0;
  t.EnumerateTable([](const void*, const void*, void* count) { ++*static_cast<uint32_t*>(count); },
                   &seen);
  EXPECT_EQ(seen, n / 2);

  GenericHashTable zero(uint32_t(0), wideHashInt, compareInts, nullptr);
  EXPECT_EQ(zero.GetBucketCount(), 1u);
  ASSERT_TRUE(zero.Add(P(65536), nullptr));
  EXPECT_TRUE(zero.Lookup(P(65536), nullptr));
}

// Reads the key through the pointer, so keys here have to be addresses of real numbers. The
// product wraps around, which is well defined for unsigned values.
uint32_t wideHashU32(const void* key) {
  return *static_cast<const uint32_t*>(key) * 2654435761u;
}
short compareU32(const void* a, const void* b) {
  uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

TEST_F(Containers, InlineKeyTablesCopyKeysIntoTheirOwnBlocksAndFreeThemWithTheTable) {
  // The table lives in the inner scope, so its destructor has run by the time the block count is
  // compared.
  const std::size_t before = host::liveBlocks();
  {
    GenericHashTable t(uint32_t(64), wideHashU32, compareU32, nullptr);
    // Set before the first entry goes in. From here on a key lives inside its node, and AddCopy
    // takes the place of Add.
    t.UseInlineKeys(sizeof(uint32_t));
    uint32_t k = 5;
    EXPECT_FALSE(t.Add(&k, nullptr)) << "keys go in as copies only";
    // Nodes come in blocks of 256, so 1024 entries fill four blocks exactly and leave no unused
    // node. The later steps depend on this.
    for (uint32_t i = 0; i < 1024; ++i) { // four whole blocks of nodes
      k = i * 3;
      ASSERT_TRUE(t.AddCopy(&k, P(i + 1))) << i;
    }
    k = 300;
    EXPECT_FALSE(t.AddCopy(&k, nullptr)) << "once";
    k = 0; // the caller's copy may change: the table keeps its own
    void* value = nullptr;
    uint32_t probe = 300;
    ASSERT_TRUE(t.Lookup(&probe, &value));
    // The key 300 was added with i = 100, and its value is i + 1 = 101.
    EXPECT_EQ(V(value), 101u);
    for (uint32_t i = 0; i < 1024; i += 2) {
      probe = i * 3;
      t.Remove(&probe, true);
    }
    EXPECT_EQ(t.GetItemCount(), 512u);
    const std::size_t blocks = host::liveBlocks();
    host::failAllocation(1); // the nodes given back are used before a new block
    // The 512 nodes freed by the removals are just enough for these keys. The armed refusal is
    // therefore not used up until the next add needs a fifth block.
    for (uint32_t i = 0; i < 512; ++i) {
      k = 10000 + i;
      ASSERT_TRUE(t.AddCopy(&k, nullptr)) << i;
    }
    k = 20000;
    EXPECT_FALSE(t.AddCopy(&k, nullptr)) << "a new block is refused";
    host::failAllocation(0);
    EXPECT_EQ(t.GetItemCount(), 1024u);
    EXPECT_EQ(host::liveBlocks(), blocks);
    probe = 10511;
    EXPECT_TRUE(t.Lookup(&probe, nullptr));
    probe = 3;
    EXPECT_TRUE(t.Lookup(&probe, nullptr));
    t.ClearTable(true);
    EXPECT_EQ(t.GetItemCount(), 0u);
    EXPECT_FALSE(t.Lookup(&probe, nullptr));
    ASSERT_TRUE(t.AddCopy(&probe, nullptr));
  }
  EXPECT_EQ(host::liveBlocks(), before);
}

TEST_F(Containers, TakenEntriesHandBackTheirKeyAndLeaveTheirNodeForTheNextAdd) {
  const std::size_t before = host::liveBlocks();
  {
    GenericHashTable t(uint32_t(8), wideHashInt, compareInts, recordDelete);
    // One removed node is held back for reuse, and any beyond that is freed.
    t.KeepSpareNodes(1);
    ASSERT_TRUE(t.Add(P(1), P(10)));
    ASSERT_TRUE(t.Add(P(2), P(20)));
    ASSERT_TRUE(t.Add(P(3), P(30)));
    gDeleted.clear();
    void* key = nullptr;
    void* value = nullptr;
    EXPECT_FALSE(t.Take(P(4), &key, &value));
    // Take removes the entry and gives the key and value to the caller, who owns them from then
    // on. Its node becomes the spare one.
    ASSERT_TRUE(t.Take(P(2), &key, &value));
    EXPECT_EQ(V(key), 2u);
    EXPECT_EQ(V(value), 20u);
    EXPECT_TRUE(gDeleted.empty()) << "a taken entry is not deleted";
    EXPECT_FALSE(t.Lookup(P(2), nullptr));
    t.Remove(P(3), true); // beyond the one spare kept: freed
    EXPECT_EQ(gDeleted.size(), 1u);
    host::failAllocation(1);
    EXPECT_TRUE(t.Add(P(5), P(50))) << "the spare node";
    EXPECT_FALSE(t.Add(P(6), P(60)));
    host::failAllocation(0);
    EXPECT_EQ(t.GetItemCount(), 2u);
  }
  EXPECT_EQ(host::liveBlocks(), before);
}

class ObjectTables : public Containers {
protected:
  // The base set-up comes first because install needs the host's Kel table to exist.
  void SetUp() override {
    Containers::SetUp();
    fakekel::install();
  }
};

// Allocates with the host's allocator, because the tables' delete functions free the key.
KelObj* copyOf(KelObj o) {
  KelObj* p = static_cast<KelObj*>(LSSureMalloc(sizeof(KelObj)));
  *p = o;
  return p;
}

TEST_F(ObjectTables, OrderingsOfObjectsAndClassifiedRecords) {
  KelObj direct = fakekel::dict();
  KelObj direct2 = fakekel::dict();
  KelObj seven = fakekel::indirect(fakekel::dict(), 7);
  KelObj sevenGen1 = fakekel::indirect(fakekel::dict(), 7, 1);
  KelObj eight = fakekel::indirect(fakekel::dict(), 8);
  KelObj big = fakekel::indirect(fakekel::dict(), 0x80000001u);
  EXPECT_EQ(KelObjSortingCompareFunction(&direct, &seven), -1);
  EXPECT_EQ(KelObjSortingCompareFunction(&seven, &sevenGen1), -1);
  EXPECT_EQ(KelObjSortingCompareFunction(&eight, &sevenGen1), 1);
  EXPECT_EQ(KelObjSortingCompareFunction(&eight, &big), -1); // numbers compare unsigned
  EXPECT_EQ(KelObjSortingCompareFunction(&seven, &seven), 0);
  // Both are direct and have number 0, so the number can't decide. The one made first comes first.
  EXPECT_TRUE(KelObjLess(direct, direct2));
  EXPECT_FALSE(KelObjLess(direct2, direct));

  // The object is compared before the type: b sorts before c because 7 is less than 8, although
  // its type 91 is greater than 3. For the same object the type decides, unless the unclassified
  // comparison is used, which ignores it.
  tagClassifiedKelObj a{seven, 90}, b{seven, 91}, c{eight, 3};
  EXPECT_EQ(ClassifiedKelObjSortingCompareFunction(&a, &b), -1);
  EXPECT_EQ(ClassifiedKelObjSortingCompareFunction(&b, &a), 1);
  EXPECT_EQ(ClassifiedKelObjSortingCompareFunction(&b, &c), -1);
  EXPECT_EQ(UnclassifiedKelObjSortingCompareFunction(&a, &b), 0);
}

TEST_F(ObjectTables, ObjectKeyedTablesFindCopiesOfTheirKeys) {
  KelObj seven = fakekel::indirect(fakekel::dict(), 7);
  KelObj eight = fakekel::indirect(fakekel::dict(), 8);
  {
    KelObjHashTable t(GenericHashTable::BucketCountFor(2), KelObjHashDelProc);
    ASSERT_TRUE(t.Add(copyOf(seven), LSSureMalloc(4)));
    ASSERT_TRUE(t.Add(copyOf(eight), nullptr));
    KelObj* dup = copyOf(seven);
    EXPECT_FALSE(t.Add(dup, nullptr));
    // The table did not take the refused key, so it has to be freed here.
    LSIfNotNullFree(dup);
    // The key passed is the address of a local variable, not the stored copy, so the match is made
    // on the object and not on the pointer.
    EXPECT_TRUE(t.Lookup(&seven, nullptr));
    EXPECT_EQ(t.GetItemCount(), 2u);
  } // the delete function frees keys and values: the leak checker sees it

  ClassifiedKelObjHashTable ct(20, ClassifiedKelObjHashDelProc);
  auto rec = [](KelObj o, tagPDFObjType type) {
    tagClassifiedKelObj* r =
        static_cast<tagClassifiedKelObj*>(LSSureMalloc(sizeof(tagClassifiedKelObj)));
    r->obj = o;
    r->type = type;
    return r;
  };
  // The same object under two types makes two separate keys, so the second add is not a duplicate.
  ASSERT_TRUE(ct.Add(rec(seven, 13), nullptr));
  ASSERT_TRUE(ct.Add(rec(seven, 61), nullptr));
  tagClassifiedKelObj probe{seven, 61}, other{seven, 3};
  EXPECT_TRUE(ct.Lookup(&probe, nullptr));
  EXPECT_FALSE(ct.Lookup(&other, nullptr));
  // The type is left out of the hash, so both probes land in the same bucket and only the
  // comparison separates them.
  EXPECT_EQ(ClassifiedKelObjHashTable::ClassifiedKelObjHashFunction(&probe),
            ClassifiedKelObjHashTable::ClassifiedKelObjHashFunction(&other));
}

} // namespace
