// Reference counting, allocators, exceptions, dynamic arrays and the host error mapping.
#include "plugin/talm/genallocator.h"
#include "plugin/talm/talmdynarray.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using StreamTypes::StreamErrorCode;
using StreamTypes::TALMStreamErrorException;
using talmtest::CountingAllocator;

// Checks the library's memory and error layer, mostly against a CountingAllocator that counts live
// blocks, calls and references and can be told to fail. Tests for leaks keep their objects in an
// inner scope and look at the counts after it, when the destructors have run. The function here
// wraps such a local allocator in a counted pointer, so the allocator must be declared before
// whatever holds it. The last tests turn exceptions into host codes and back.
TALMRefcountPointer<AllocatorBase> ptr(CountingAllocator& a) {
  return TALMRefcountPointer<AllocatorBase>(&a);
}

// ---- reference counting ----

struct Counted : SynchronizedRefCountObjectBase {
  // Suicide only counts here and frees nothing, so these objects can live on the stack and be
  // looked at after their last release.
  int suicides = 0;
  bool throwOnSuicide = false;
  void Suicide() override {
    // Counted before the throw, so the call is seen even when it ends in an exception.
    ++suicides;
    if (throwOnSuicide) throw TALMRuntimeException();
  }
  uint32_t count() const { return RefCount(); }
};

struct UnsyncCounted : RefCountBase, UnSynchronizedRefCountObjectBase {
  TALM_UNSYNCHRONIZED_REFCOUNT(UnsyncCounted)
public:
  // Throws each time, to show that the unsynchronized base lets the exception out of the release.
  void Suicide() override { throw TALMRuntimeException(); }
};

TEST(TalmRefcount, SmartPointerCounts) {
  Counted a, b;
  {
    TALMSafeRefcountPointer<Counted> p(&a);
    EXPECT_EQ(a.count(), 1u);
    p = &a;
    p = p;
    EXPECT_EQ(a.count(), 1u) << "the object it already holds changes no count";
    // A second holder of a, which makes its count 2.
    TALMRefcountPointer<Counted> q(p);
    EXPECT_EQ(a.count(), 2u);
    // Takes b and releases a in one step, leaving one reference on each.
    q = &b;
    EXPECT_EQ(a.count(), 1u);
    EXPECT_EQ(b.count(), 1u);
    // Drops the last reference to a, so its Suicide runs here and not at the end of the scope.
    p = nullptr;
    EXPECT_FALSE(p);
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.suicides, 1);
  }
  EXPECT_EQ(a.suicides, 1) << "a null pointer going releases nothing";
  // The reference to b was held by q and went when q left the scope.
  EXPECT_EQ(b.suicides, 1);
}

// A node whose last release lets its successor go.
struct Node : SynchronizedRefCountObjectBase {
  TALMSafeRefcountPointer<Node> next;
  int suicides = 0;
  void Suicide() override {
    ++suicides;
    // Releasing the successor here is what makes the order of steps in an assignment visible.
    next = nullptr;
  }
  uint32_t count() const { return RefCount(); }
};

// p = p->next: the new object is taken before the old one, which alone holds it, goes.
TEST(TalmRefcount, AssignmentTakesTheNewObjectBeforeDroppingTheOld) {
  Node a, b;
  // From now on a.next holds the only reference to b.
  a.next = &b;
  {
    TALMSafeRefcountPointer<Node> p(&a);
    // Taking b first raises its count to 2; releasing a then runs its Suicide, which clears next
    // and brings b back to 1. In the other order b would fall to 0 and end before p held it.
    p = p->next.get();
    EXPECT_EQ(p.get(), &b);
    EXPECT_EQ(a.suicides, 1);
    EXPECT_EQ(b.suicides, 0);
    EXPECT_EQ(b.count(), 1u);
  }
  EXPECT_EQ(b.suicides, 1);
}

TEST(TalmRefcount, LastReleaseSwallowsOrPassesWhatSuicideThrows) {
  Counted a;
  a.throwOnSuicide = true;
  // The count goes from 0 to 1, so the release that follows is the last one and calls Suicide. The
  // synchronized base swallows the exception and still returns 0.
  a.AddReference();
  EXPECT_EQ(a.ReleaseReference(), 0u);
  EXPECT_EQ(a.suicides, 1);
  UnsyncCounted u;
  u.AddReference();
  EXPECT_THROW(u.ReleaseReference(), TALMRuntimeException);
}

TEST(TalmRefcount, StaticPoliciesSurviveAnyRelease) {
  // One AddReference is followed by five releases, and each of them reports 1, so no caller ever
  // sees a last release.
  TALMStaticCounting<TALMMemStorageAllocatorQuestionAnswerer> s(
      TALMSafeRefcountPointer<AllocatorBase>(), nullptr);
  EXPECT_EQ(s.AddReference(), 2u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(s.ReleaseReference(), 1u);
}

struct ThrowsOnConstruct {
  explicit ThrowsOnConstruct(int) { throw TALMRuntimeException(); }
};

TEST(TalmAllocator, ConstructGivesMemoryBackWhenTheConstructorThrows) {
  CountingAllocator a;
  // The block is allocated before the constructor runs, so it has to go back before the exception
  // reaches the caller.
  EXPECT_THROW(TALMNewInAllocator<ThrowsOnConstruct>(a, 1), TALMRuntimeException);
  EXPECT_EQ(a.liveBlocks(), 0u);
}

TEST(TalmAllocator, OpNewAllocator) {
  TALMRefcountPointer<GenericOpNewAllocator> a = GenericOpNewAllocator::Construct();
  void* z1 = a->GeneralAllocateMemory(0);
  void* z2 = a->GeneralAllocateMemory(0);
  EXPECT_NE(z1, nullptr);
  EXPECT_NE(z1, z2) << "a 0-byte request is a distinct block";
  a->GeneralDeAllocateMemory(z1);
  a->GeneralDeAllocateMemory(z2);
  // Freeing a null pointer is accepted.
  a->GeneralDeAllocateMemory(nullptr);
  char* b = static_cast<char*>(a->GeneralAllocateMemory(8));
  std::memcpy(b, "abcdefgh", 8);
  // The 3 is the number of bytes to carry over and 100 the new size. The block may move, so b
  // takes the returned address.
  b = static_cast<char*>(a->GrowBlock(b, 3, 100));
  EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
  b = static_cast<char*>(a->ShrinkBlock(b, 2));
  EXPECT_EQ(std::memcmp(b, "ab", 2), 0);
  a->GeneralDeAllocateMemory(b);

  // An object made from it keeps it alive after the caller's pointer goes.
  auto policy = TALMMemStorageAllocatorQuestionAnswerer::Construct(a);
  // Stays valid after a is cleared only because the policy still holds references.
  GenericOpNewAllocator* raw = a.get();
  a = nullptr;
  // AddReference returns the new count: two references of the policy and this one. The release
  // below gives this one back, so the policy's are the last.
  EXPECT_EQ(raw->AddReference(), 3u) << "the policy holds its home and its serving allocator";
  raw->ReleaseReference();
  policy = nullptr; // the last references go, and with them the allocator
}

TEST(TalmAllocator, AdvancedAllocatorGroups) {
  CountingAllocator parent;
  {
    auto adv = GenericAdvancedAllocator::Construct(ptr(parent));
    // The group's blocks are 24 bytes each, and the parent sees a block of just that size.
    AllocatorID* group = adv->RegisterAllocationGroup(24, 10);
    void* b = adv->GroupAllocateMemory(group);
    EXPECT_EQ(parent.blockSize(b), 24u);
    adv->GroupDeAllocateMemory(b, group);
    adv->GeneralDeAllocateMemory(nullptr);
    adv->UnRegisterAllocationGroup(group);
    EXPECT_EQ(parent.liveBlocks(), 1u) << "the allocator itself lives in its parent";
  }
  EXPECT_EQ(parent.liveBlocks(), 0u);
  // The reference to the parent goes together with the advanced allocator.
  EXPECT_EQ(parent.refs, 0u);
}

// ---- exceptions ----

TEST(TalmException, CloneKeepsTheChainAndKillMeGivesEverythingBack) {
  CountingAllocator a;
  {
    TALMSafeRefcountPointer<AllocatorBase> sa(&a);
    // Builds a chain of three: outer is a plain value that holds middle, which holds inner. The
    // two heap exceptions are marked as owned and carry their allocator, so they can give their
    // own memory back.
    auto* inner = new (a.GeneralAllocateMemory(sizeof(TALMLudoException)))
        TALMLudoException(0x40000003u, sa, true, nullptr);
    auto* middle = new (a.GeneralAllocateMemory(sizeof(TALMRuntimeException)))
        TALMRuntimeException(sa, true, inner);
    TALMStreamErrorException outer(StreamErrorCode(3000), {}, false, middle);
    TALMExceptionBase* copy = outer.Clone(sa);
    auto* c = dynamic_cast<TALMStreamErrorException*>(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsOwned());
    EXPECT_EQ(c->GetErrorCode(), 3000u);
    auto* c1 = dynamic_cast<TALMRuntimeException*>(c->GetChainedException());
    ASSERT_NE(c1, nullptr);
    // The clone has a chain of its own and doesn't share the original's links.
    EXPECT_NE(c1, middle);
    auto* c2 = dynamic_cast<TALMLudoException*>(c1->GetChainedException());
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->GetErrorCode(), 0x40000003u);
    // The two originals on the heap and three clones; KillMe on the copy then frees its whole
    // chain and leaves 2.
    EXPECT_EQ(a.liveBlocks(), 5u);
    copy->KillMe();
    EXPECT_EQ(a.liveBlocks(), 2u);
    outer.KillMe(); // a thrown value: nothing happens
    EXPECT_EQ(a.liveBlocks(), 2u);
  }
  EXPECT_EQ(a.liveBlocks(), 0u) << "the value's end ended its owned chain";
  EXPECT_EQ(a.refs, 0u);
}

TEST(TalmException, CloneThatRunsOutOfMemoryLeavesNothing) {
  // The originals live in their own allocator, so the failures set below strike the clones alone.
  CountingAllocator home;
  {
    TALMSafeRefcountPointer<AllocatorBase> sh(&home);
    auto* inner = new (home.GeneralAllocateMemory(sizeof(TALMLudoException)))
        TALMLudoException(1, sh, true, nullptr);
    auto* middle = new (home.GeneralAllocateMemory(sizeof(TALMRuntimeException)))
        TALMRuntimeException(sh, true, inner);
    TALMStreamErrorException outer(StreamErrorCode(3000), {}, false, middle);
    // The clone's allocations: the inner copy, the middle copy, the outer copy.
    for (uint32_t n = 1; n <= 3; ++n) {
      CountingAllocator a;
      // Fails the nth allocation only. With n = 3 the inner and middle copies exist already and
      // must both be freed.
      a.failAt = n;
      TALMSafeRefcountPointer<AllocatorBase> sa(&a);
      EXPECT_THROW(outer.Clone(sa), TALMMemoryException) << n;
      EXPECT_EQ(a.liveBlocks(), 0u) << "the chain's clones went back, failing at " << n;
      a.failAt = 0;
      // From here each allocation fails, and SafeClone returns the shared memory exception where
      // Clone would throw.
      a.failFrom = 1;
      EXPECT_EQ(outer.SafeClone(sa), &TALMMemoryException::ms_TheInstance);
      // The test's own reference is dropped first, so a count left over would belong to a failed
      // clone.
      sa = nullptr;
      EXPECT_EQ(a.refs, 0u);
    }
  }
  EXPECT_EQ(home.liveBlocks(), 0u);
  EXPECT_EQ(home.refs, 0u);
}

TEST(TalmException, ThrowMeGivesTheCopyBackAndThrowsTheChain) {
  CountingAllocator a;
  {
    TALMSafeRefcountPointer<AllocatorBase> sa(&a);
    TALMStreamErrorException value(StreamErrorCode(3000), {}, false,
                                   new (a.GeneralAllocateMemory(sizeof(TALMRuntimeException)))
                                       TALMRuntimeException(sa, true, nullptr));
    TALMExceptionBase* owned = value.Clone(sa);
    // The original chained exception, the heap copy of value and the copy of its chain.
    EXPECT_EQ(a.liveBlocks(), 3u);
    try {
      owned->ThrowMe();
    } catch (TALMStreamErrorException& e) {
      EXPECT_EQ(e.GetErrorCode(), 3000u);
      // What is caught is an exception object of the language, not a heap block, so it isn't
      // marked as owned.
      EXPECT_FALSE(e.IsOwned());
      EXPECT_NE(dynamic_cast<TALMRuntimeException*>(e.GetChainedException()), nullptr);
      EXPECT_EQ(a.liveBlocks(), 2u) << "the heap copy went back; its chain went with the throw";
    }
    // The thrown object and its chain ended with the handler; what is left is the chained
    // exception of value.
    EXPECT_EQ(a.liveBlocks(), 1u);
  }
  EXPECT_EQ(a.liveBlocks(), 0u);
  TALMExceptionBase& m = TALMMemoryException::ms_TheInstance;
  // The shared instance is its own clone and needs no allocator. KillMe leaves it usable, as the
  // throw after it shows.
  EXPECT_EQ(m.Clone({}), &m);
  m.KillMe();
  EXPECT_THROW(m.ThrowMe(), TALMMemoryException);
  EXPECT_EQ(TALMReallyBadErrorException::ms_TheInstance.Clone({}),
            &TALMReallyBadErrorException::ms_TheInstance);
}

// ---- dynamic arrays ----

TEST(TalmDynamicArray, GrowthAndShrinkSteps) {
  CountingAllocator a;
  // A need that one step of 64 covers adds just that step: 65 items give 64 + 64 = 128. A larger
  // need gets itself plus a step: 100 gives 164, and 64 + 70 = 134 gives 198.
  struct {
    uint32_t first, more, capacityAfter;
  } grow[] = {{1, 0, 64}, {100, 0, 164}, {64, 1, 128}, {64, 70, 198}};
  for (auto& g : grow) {
    DynamicArray<uint32_t> arr(ptr(a), 64, 64);
    arr.EnsureSpaceForAdditionalItems(g.first);
    // Space is counted from the items present and not from the capacity, so the array is filled
    // before the second request.
    for (uint32_t i = 0; i < g.first && g.more; ++i)
      arr.Append(i);
    if (g.more) arr.EnsureSpaceForAdditionalItems(g.more);
    EXPECT_EQ(arr.GetCapacity(), g.capacityAfter) << g.first << " then " << g.more;
  }
  // Starting from a capacity of 200, keeping 50 shrinks it to 50 + 64 = 114, and keeping none
  // leaves one step of 64. Keeping 80 leaves 120 free, which isn't enough to shrink.
  struct {
    uint32_t keep, capacityAfter;
  } shrink[] = {{50, 114}, {80, 200}, {0, 64}};
  for (auto& s : shrink) {
    DynamicArray<uint32_t> arr(ptr(a), 64, 64);
    // The request for 136 items gets a step of 64 on top, which makes 200.
    arr.EnsureSpaceForAdditionalItems(200 - 64);
    EXPECT_EQ(arr.GetCapacity(), 200u);
    for (uint32_t i = 0; i < 150; ++i)
      arr.Append(i);
    EXPECT_TRUE(arr.Truncate(s.keep, true));
    EXPECT_EQ(arr.GetCapacity(), s.capacityAfter) << s.keep;
    EXPECT_EQ(arr.GetCount(), s.keep);
    // Shrinking may move the buffer, so the items kept are compared one by one.
    for (uint32_t i = 0; i < s.keep; ++i)
      ASSERT_EQ(arr[i], i);
  }
  DynamicArray<uint32_t> never(ptr(a), 64, 64);
  // An array that never had a buffer accepts this and doesn't allocate one.
  EXPECT_TRUE(never.Truncate(0, true));
  EXPECT_EQ(never.GetData(), nullptr);
  EXPECT_EQ(a.liveBlocks(), 0u);
}

TEST(TalmDynamicArray, RefusalsAndFailuresLeaveTheArrayAsItWas) {
  CountingAllocator a;
  {
    DynamicArray<uint32_t> arr(ptr(a), 4, 4);
    arr.Append(7);
    EXPECT_FALSE(arr.Truncate(3, false)) << "a count above the present one is refused";
    EXPECT_EQ(arr.GetCount(), 1u);
    // Fills the array to its capacity of 4, so the next Append has to allocate.
    for (int i = 0; i < 3; ++i)
      arr.Append(i);
    // Makes each call from the next one on fail; the array must keep its count, capacity and items
    // when growing throws.
    a.failFrom = a.calls + 1;
    EXPECT_THROW(arr.Append(9), TALMMemoryException);
    EXPECT_EQ(arr.GetCount(), 4u);
    EXPECT_EQ(arr.GetCapacity(), 4u);
    EXPECT_EQ(arr[0], 7u);
    EXPECT_THROW(arr.EnsureSpaceForAdditionalItems(0xFFFFFFFFu), TALMMemoryException)
        << "a count whose size overflows";
    // With the allocator working again, the next refusal has to come from the array's own size
    // check: 1 << 30 items of 4 bytes need 4294967296 bytes, one more than 32 bits can hold.
    a.failFrom = 0;
    // A count that fits 32 bits but whose byte size does not (the allocator would give it).
    EXPECT_THROW(arr.EnsureSpaceForAdditionalItems(1u << 30), TALMMemoryException);
    EXPECT_EQ(arr.GetCapacity(), 4u);
    EXPECT_EQ(arr.GetCount(), 4u);
    DynamicArray<uint32_t> fresh(ptr(a), 4, 4);
    // The same refusal on an array without a buffer must leave it without one.
    EXPECT_THROW(fresh.EnsureSpaceForAdditionalItems(1u << 30), TALMMemoryException);
    EXPECT_EQ(fresh.GetCapacity(), 0u);
    EXPECT_EQ(fresh.GetData(), nullptr);

    Counted c;
    // A step of 1 keeps the spare room small, so the appends below make the buffer grow.
    DynamicArray<TALMSafeRefcountPointer<Counted>> own(ptr(a), 1, 1);
    own.Append(&c);
    for (int i = 0; i < 5; ++i)
      own.Append(own[0]); // an element of its own, appended while the buffer moves
    // One reference for each of the six elements: moving the buffer added none and lost none.
    // Truncating to 2 then has to release four.
    EXPECT_EQ(c.count(), 6u);
    EXPECT_TRUE(own.Truncate(2, true));
    EXPECT_EQ(c.count(), 2u);

    TALMStackOverlay<int> stack(ptr(a), 64, 64);
    EXPECT_FALSE(stack.pop()) << "pop on an empty stack is refused";
    // The refused pop has left the stack usable. Reading top doesn't remove the item; pop does and
    // reports success.
    stack.push(1);
    stack.push(2);
    EXPECT_EQ(stack.top(), 2);
    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.top(), 1);
    EXPECT_TRUE(stack.pop());
    EXPECT_FALSE(stack.pop());
    EXPECT_TRUE(stack.empty());
  }
  EXPECT_EQ(a.liveBlocks(), 0u);
  EXPECT_EQ(a.refs, 0u);
}

struct Stopper : TALMEnumerableObjectItemHandler<int> {
  int calls = 0;
  // Returns true for the first two items and false for the third, which ends the walk.
  bool HandleItem(int*) override { return ++calls < 3; }
  bool HandleConstItem(const int*) override { return ++calls < 3; }
};

TEST(TalmDynamicArray, EnumerationStopsWhenTheHandlerSaysSo) {
  CountingAllocator a;
  DynamicArray<int> arr(ptr(a), 4, 4);
  Stopper none;
  // An empty array counts as walked to the end: true, with no call to the handler.
  EXPECT_TRUE(arr.EnumerateItems(&none));
  EXPECT_EQ(none.calls, 0);
  for (int i = 0; i < 6; ++i)
    arr.Append(i);
  Stopper s, cs;
  // Of the six items three are seen, and false reports that the walk was cut short.
  EXPECT_FALSE(arr.EnumerateItems(&s));
  EXPECT_EQ(s.calls, 3);
  EXPECT_FALSE(static_cast<const DynamicArray<int>&>(arr).ConstEnumerateItems(&cs));
  EXPECT_EQ(cs.calls, 3);
}

TEST(TalmDynamicArray, RegistryEntriesMayGoWhileItIsWalked) {
  CountingAllocator a;
  {
    // Declared before the registry, so the objects outlive the pointers it holds.
    Counted c[5];
    typedef TALMSafeRefcountPointer<Counted> P;
    EnumerablePointerRegistry<P> reg(ptr(a), 2, 2);
    for (auto& x : c)
      reg.Register(P(&x));
    // The callback is a plain function pointer and can't capture, so its state travels through the
    // void pointer.
    struct Walk {
      EnumerablePointerRegistry<P>* reg;
      Counted* c;
      std::vector<Counted*> seen;
    } w{&reg, c, {}};
    reg.EnumPointers(
        [](const P& p, void* cd) {
          auto* w = static_cast<Walk*>(cd);
          // Recorded before any removal, because unregistering touches the very entry that p
          // refers to.
          w->seen.push_back(p.get());
          if (p.get() == &w->c[1]) {
            w->reg->UnRegister(P(&w->c[1])); // itself
            w->reg->UnRegister(P(&w->c[3])); // one not reached yet
          }
          return true;
        },
        &w);
    // The removed c[3] is skipped, yet c[4] behind it is still reached, so a removal doesn't shift
    // the walk.
    EXPECT_EQ(w.seen, (std::vector<Counted*>{&c[0], &c[1], &c[2], &c[4]}));
    EXPECT_EQ(reg.LiveCount(), 3u);
    EXPECT_EQ(reg.EntryCount(), 3u) << "compacted when the walk ended";
    EXPECT_EQ(c[1].count(), 0u);
    // The second walk uses the same state and needs an empty list.
    w.seen.clear();
    reg.EnumPointers(
        [](const P& p, void* cd) {
          static_cast<Walk*>(cd)->seen.push_back(p.get());
          return true;
        },
        &w);
    EXPECT_EQ(w.seen, (std::vector<Counted*>{&c[0], &c[2], &c[4]})) << "order kept";
  }
  EXPECT_EQ(a.liveBlocks(), 0u);
}

// ---- host error mapping ----

TEST(TalmLudoErrors, FileCodesAndStreamCodesRoundTrip) {
  // Several host numbers share one stream code, such as 3 and 4 for 3001, and numbers without a
  // code of their own give 1.
  struct {
    uint32_t number;
    uint32_t stream;
  } table[] = {{0, 0},     {3, 3001},  {4, 3001},  {5, 2000},  {17, 2000}, {7, 4000},
               {22, 4000}, {8, 3000},  {11, 3000}, {13, 2005}, {14, 2006}, {15, 2001},
               {16, 2001}, {18, 2003}, {21, 2},    {1, 1},     {2, 1},     {6, 1},
               {9, 1},     {10, 1},    {12, 1},    {19, 1},    {20, 1},    {23, 1}};
  for (auto& t : table) {
    EXPECT_EQ(LSFileErrCodeToTALMStreamExceptionErrCode(0x400a0000u + t.number), t.stream)
        << t.number;
  }
  // Where host numbers share a stream code, one of them is the way back: 3001 gives 3 and 2000
  // gives 17.
  struct {
    uint32_t stream, host;
  } back[] = {{0, 0x400a0000u},    {2, 0x400a0015u},    {2000, 0x400a0011u}, {2001, 0x400a0010u},
              {2003, 0x400a0012u}, {2005, 0x400a000du}, {2006, 0x400a000eu}, {3000, 0x400a0008u},
              {3001, 0x400a0003u}, {4000, 0x400a0007u}};
  for (auto& b : back) {
    uint32_t host = TALMStreamExceptionErrCodeToLSFileErrCode(StreamErrorCode(b.stream));
    EXPECT_EQ(host, b.host) << b.stream;
    // A stream code survives the trip out and back. A host code may not: number 4 becomes 3001 and
    // returns as 3.
    EXPECT_EQ(LSFileErrCodeToTALMStreamExceptionErrCode(host), b.stream) << b.stream;
  }
  EXPECT_EQ(TALMStreamExceptionErrCodeToLSFileErrCode(StreamErrorCode(0)), 0x400a0000u);
  EXPECT_EQ(TALMStreamExceptionErrCodeToLSFileErrCode(StreamErrorCode(1)), 0x400a0001u);
  // A stream code that isn't in the table gives the same host code as 1.
  EXPECT_EQ(TALMStreamExceptionErrCodeToLSFileErrCode(StreamErrorCode(4)), 0x400a0001u);
  EXPECT_EQ(LSFileErrCodeToTALMStreamExceptionErrCode(0x40000003u), 3001u)
      << "the error system is not looked at";
}

// Throws the exception for a code, notes which kind was caught and maps it back to a code. If
// nothing were thrown, the result would be 0 and kind would stay as the caller set it.
uint32_t thrownAndBack(uint32_t code, const char** kind) {
  try {
    ThrowTALMExceptionForLudovaneErrorCode(code);
  } catch (TALMStreamErrorException& e) {
    *kind = "stream";
    return TALMExceptionToLudoError(
        e.Clone(TALMSafeRefcountPointer<AllocatorBase>(GenericOpNewAllocator::Construct())));
  } catch (TALMMemoryException& e) {
    *kind = "memory";
    return TALMExceptionToLudoError(&e);
  } catch (TALMLudoException& e) {
    *kind = "ludo";
    return TALMExceptionToLudoError(&e);
  }
  return 0;
}

TEST(TalmLudoErrors, RaisedCodesBecomeExceptionsAndComeBack) {
  // Number 2 means lack of memory only when the system part is 0, whatever the top bits are: 2,
  // 0x40000002 and 0x80000002 all return as 0x40000002, but 0x40010002 stays as it is. File code
  // 0x400a0017 has no stream code of its own and returns as 0x400a0001.
  struct {
    uint32_t code;
    const char* kind;
    uint32_t back;
  } cases[] = {
      {0x400a0008u, "stream", 0x400a0008u}, {0x400a0017u, "stream", 0x400a0001u},
      {0x400a0000u, "stream", 0x400a0000u}, {2u, "memory", 0x40000002u},
      {0x40000002u, "memory", 0x40000002u}, {0x40010002u, "ludo", 0x40010002u},
      {0x80000002u, "memory", 0x40000002u}, {0x400b0001u, "ludo", 0x400b0001u},
      {0x40030029u, "ludo", 0x40030029u},
  };
  for (auto& c : cases) {
    const char* kind = "";
    EXPECT_EQ(thrownAndBack(c.code, &kind), c.back) << std::hex << c.code;
    EXPECT_STREQ(kind, c.kind) << std::hex << c.code;
  }
  // Exceptions that carry no host code give the general error.
  TALMRuntimeException runtime;
  TALMInvalidURLException url;
  EXPECT_EQ(TALMExceptionToLudoError(&runtime), 0x40000001u);
  EXPECT_EQ(TALMExceptionToLudoError(&url), 0x40000001u);
}

TEST(TalmLudoErrors, NonDestructiveMappingNeedsNoMemory) {
  CountingAllocator a;
  // Any allocation would fail, and the count of 0 calls below shows that none is even tried.
  a.failFrom = 1;
  TALMStreamErrorException e(StreamErrorCode(3000));
  EXPECT_EQ(NonDestructiveTALMExceptionToLudoError(e, ptr(a)), 0x400a0008u)
      << "the real code, not the memory exception's";
  EXPECT_EQ(a.calls, 0u);
  TALMLudoException l(0x40030029u);
  EXPECT_EQ(NonDestructiveTALMExceptionToLudoError(l, ptr(a)), 0x40030029u);
  EXPECT_EQ(l.GetErrorCode(), 0x40030029u) << "not consumed";
}

} // namespace
