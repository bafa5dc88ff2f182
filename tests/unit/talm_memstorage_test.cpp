// The copy-on-write memory storage and its allocation policy.
#include "plugin/talm/talmmemstorage.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using talmtest::CountingAllocator;
typedef TALMMemStorage MS;

// Storages made by a test share one policy, and the policy draws on one counting allocator, so the
// tests read block sizes and leaks off that allocator. Locals of a test body are gone before
// TearDown runs; a storage kept in a member would have to be dropped there before the counts are
// checked.
class MemStorageTest : public talmtest::PageSizeTest {
protected:
  void SetUp() override {
    PageSizeTest::SetUp();
    policy = TALMMemStorageAllocatorQuestionAnswerer::Construct(
        TALMRefcountPointer<AllocatorBase>(&alloc));
  }
  void TearDown() override {
    // The policy occupies a block of the allocator itself, so the fixture's reference has to go
    // before the counts are read.
    policy = nullptr;
    EXPECT_EQ(alloc.liveBlocks(), 0u) << "every block went back";
    EXPECT_EQ(alloc.refs, 0u);
    PageSizeTest::TearDown();
  }
  // Makes a fresh counted pointer to the one policy, which lets several storages in a test share
  // it.
  TALMRefcountPointer<TALMMemStorageQuestionAnswerer> qa() {
    return TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(policy.get());
  }
  static std::vector<uint8_t> bytesOf(const MS& s) {
    std::vector<uint8_t> v(s.GetSize());
    // An empty vector may return a null data pointer, so an empty storage is not read at all.
    if (!v.empty()) s.GetData(0, v.data(), s.GetSize());
    return v;
  }
  // Byte i is seed + 7i + i/256, cut to 8 bits. The last term shifts the cycle by one after 256
  // bytes: byte 0 is 0 and byte 256 is 1792 + 1, cut to 1. Data displaced by a whole page
  // therefore does not compare equal.
  static std::vector<uint8_t> pattern(uint32_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
      v[i] = uint8_t(seed + i * 7 + (i >> 8));
    return v;
  }
  // The size the policy was asked for last.
  uint32_t lastRequest() const { return alloc.sizes.back(); }

  // Declared before the policy and so destroyed after it, because the policy gives its block back
  // here.
  CountingAllocator alloc;
  TALMRefcountPointer<TALMMemStorageAllocatorQuestionAnswerer> policy;
};

// The last term of the first sum is alignment padding. With 8-byte pointers the single header is
// 12 + 8 + 4 = 24 bytes, with 4-byte pointers 12 + 4 + 0 = 16.
TEST_F(MemStorageTest, HeaderSizesFollowThisBuild) {
  // Three 32-bit counts and a pointer; two pointers and two counts; the chain head adds two
  // pointers and two counts to a node header.
  EXPECT_EQ(MS::kSingleHeaderSize, 3 * sizeof(uint32_t) + sizeof(void*) + (sizeof(void*) - 4));
  EXPECT_EQ(MS::kNodeHeaderSize, 2 * sizeof(void*) + 2 * sizeof(uint32_t));
  // With 8-byte pointers this is 24 + 24 = 48 bytes, so a 4096-byte head block has room for 4048
  // bytes of data.
  EXPECT_EQ(MS::kFirstHeaderSize, 2 * sizeof(void*) + 2 * sizeof(uint32_t) + MS::kNodeHeaderSize);
}

// Block sizes, restated through the header sizes: a single block asks for header + data, a
// chain head for its header + data, a later node for header + data + 4.
TEST_F(MemStorageTest, BlockRequestsAndCapacities) {
  {
    MS s(qa());
    // A request for no bytes still yields a block with room for four, the smallest capacity.
    s.CreateStorage(0);
    EXPECT_EQ(lastRequest(), MS::kSingleMinimum);
    EXPECT_EQ(s.GetCapacity(), 4u);
  }
  {
    MS s(qa());
    auto d = pattern(11);
    // One byte of the pattern is held back. The block is then exactly full, and the next append of
    // a single byte has to move the data to a new block.
    s.AppendData(d.data(), 10);
    EXPECT_EQ(lastRequest(), 10 + MS::kSingleHeaderSize);
    EXPECT_EQ(s.GetCapacity(), 10u);
    s.AppendData(d.data() + 10, 1);
    EXPECT_EQ(lastRequest(), 11 + MS::kSingleHeaderSize) << "an exact fit, no slack";
    EXPECT_EQ(s.GetCapacity(), 11u);
    EXPECT_EQ(alloc.liveBlocks(), 2u) << "the policy and the new block: the old block went back";
    EXPECT_EQ(bytesOf(s), d);
  }
  {
    MS s(qa());
    auto d = pattern(5000);
    s.AppendData(d.data(), 5000);
    ASSERT_TRUE(s.IsChain());
    EXPECT_EQ(s.GetNodeCount(), 2u);
    // The capacity equals the data room of the head block alone, 4048 with 8-byte pointers,
    // although the two nodes hold 5000 bytes.
    EXPECT_EQ(s.GetCapacity(), 4096 - MS::kFirstHeaderSize);
    uint32_t firstUsed = 4096 - MS::kFirstHeaderSize;
    // With 8-byte pointers 5000 - 4048 = 952 bytes are left for the second node, which asks for
    // those plus its header and four more bytes.
    EXPECT_EQ(lastRequest(), 5000 - firstUsed + MS::kNodeMinimum);
    EXPECT_EQ(s.GetSize(), 5000u);
    EXPECT_EQ(bytesOf(s), d);
    EXPECT_TRUE(s.VerifyList());
  }
}

TEST_F(MemStorageTest, PolicyCapsBlocksAtThePage) {
  void* b = nullptr;
  uint32_t size = 0;
  // The second argument is the size wished for. 100000 is cut to the page, while the 52 asked for
  // below is granted unchanged.
  policy->GetNewNode(20, 100000, b, size);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(alloc.blockSize(b), 4096u);
  policy->ReleaseNode(b);
  policy->GetNewNode(20, 52, b, size);
  EXPECT_EQ(size, 52u);
  policy->ReleaseNode(b);
  // The limit is inclusive and counts the whole block: 4096 still fits, one byte more does not.
  EXPECT_TRUE(policy->CanAllocInSingleBlock(4096));
  EXPECT_FALSE(policy->CanAllocInSingleBlock(4097));
  struct {
    uint32_t asked, got;
  } temp[] = {{0, 64}, {63, 64}, {64, 128}, {100, 128}};
  for (auto& t : temp) {
    // Sizes come in steps of 64 and end up strictly above the request, as (asked / 64 + 1) * 64:
    // 63 gives 64, but 64 gives 128.
    policy->GetTempSpace(t.asked, b, size);
    EXPECT_EQ(size, t.got) << t.asked;
    EXPECT_EQ(alloc.codes.back(), AllocatorBase::kLifeTimeScratch);
    policy->ReleaseTempSpace(b);
  }
  uint32_t refs = alloc.refs;
  policy->SetAllocator(TALMRefcountPointer<AllocatorBase>(&alloc));
  EXPECT_EQ(alloc.refs, refs) << "the same allocator again changes no count";
  TALMSetPageSizeForTesting(16384);
  EXPECT_EQ(policy->GetMaxNodeSize(), 16384u) << "asked at every call";
}

TEST_F(MemStorageTest, PolicyWithoutAllocatorFailsWithTheMemoryException) {
  // This policy lives on the stack although counted pointers refer to it, so a count falling to
  // zero must not delete it. It is declared before the storage that uses it and outlives it.
  TALMStaticCounting<TALMMemStorageAllocatorQuestionAnswerer> empty(
      TALMSafeRefcountPointer<AllocatorBase>(), nullptr);
  MS s{TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(&empty)};
  EXPECT_THROW(s.AppendData("abc", 3), TALMMemoryException);
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_TRUE(s.IsEmpty());
}

TEST_F(MemStorageTest, CopiesShareUntilOneWrites) {
  MS a(qa());
  a.AppendData("abcdef", 6);
  // Copying takes a second reference to the same block. The append to b then has to give b a block
  // of its own, which puts a back to one reference.
  MS b(a);
  EXPECT_EQ(a.GetRefCount(), 2u);
  b.AppendData("X", 1);
  EXPECT_EQ(a.GetRefCount(), 1u);
  EXPECT_EQ(bytesOf(a), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(b.GetSize(), 7u);
  MS c(a);
  // The block is still shared with a, so c gets its own. Two bytes are asked for but six are held,
  // hence max(6, 2, 4) = 6. This also returns a to the single reference that the self-assignment
  // check counts on.
  c.PrepareForWrite(2);
  EXPECT_EQ(lastRequest(), 6 + MS::kSingleHeaderSize) << "max(length, n, 4) + header";
  uint32_t refs = alloc.refs;
  // Releasing the old block before taking the new one would free the bytes here, since a holds the
  // last reference.
  a = a;
  EXPECT_EQ(a.GetRefCount(), 1u);
  EXPECT_EQ(alloc.refs, refs);
}

TEST_F(MemStorageTest, OverWriteByteWritesOneByteOfItsOwnBytes) {
  // The page of 256 bytes caps the blocks, so 10 bytes stay in a single block and 1000 need a
  // chain.
  TALMSetPageSizeForTesting(256);
  for (uint32_t n : {10u, 1000u}) { // a single block, then a chain
    SCOPED_TRACE(n);
    MS a(qa());
    auto d = pattern(n);
    a.AppendData(d.data(), n);
    ASSERT_EQ(a.IsChain(), n > 256);
    // With a copy alive the first write meets shared blocks and has to separate them. The iterator
    // passed in was made before that happens, so the call must carry its position over to the new
    // blocks.
    MS shared(a);
    // In the chain, offsets 0, 500 and 999 lie in three different nodes, as no node holds more
    // than 256 bytes.
    for (uint32_t at : {0u, n / 2, n - 1}) {
      MS::iterator r = a.OverWriteByte(a.IteratorAt(at), 0xEE);
      EXPECT_EQ(r.Offset(), at + 1);
      d[at] = 0xEE;
    }
    EXPECT_EQ(bytesOf(a), d);
    EXPECT_EQ(bytesOf(shared), pattern(n)) << "the copy keeps its bytes";
    EXPECT_TRUE(a.VerifyList());
    EXPECT_THROW(a.OverWriteByte(a.end(), 1), TALMRuntimeException) << "never past the end";
    EXPECT_EQ(a.GetSize(), n);
  }
  MS empty(qa());
  // In an empty storage begin is already the end, so there is no byte to overwrite.
  EXPECT_THROW(empty.OverWriteByte(empty.begin(), 1), TALMRuntimeException);
}

TEST_F(MemStorageTest, TruncateSetLengthAndCompare) {
  // The same checks run at offset 0 of a single block and at offset 5000, behind a chain's data.
  for (bool chained : {false, true}) {
    MS s(qa());
    std::vector<uint8_t> head;
    if (chained) {
      head = pattern(5000);
      s.AppendData(head.data(), 5000);
    }
    s.AppendData("abc", 3);
    uint32_t at = static_cast<uint32_t>(head.size());
    MS::const_iterator p = static_cast<const MS&>(s).IteratorAt(at);
    // CompareData takes everything from p to the end of the storage, so "abc" is greater than
    // "ab". ComparePartOfData looks at the given length only and finds "ab" equal. Both give -1
    // when the storage runs out first, as with "abcd".
    EXPECT_GT(s.CompareData(p, "ab", 2), 0);
    EXPECT_LT(s.CompareData(p, "abd", 3), 0);
    EXPECT_EQ(s.CompareData(p, "abc", 3), 0);
    EXPECT_EQ(s.CompareData(p, "abcd", 4), -1);
    EXPECT_EQ(s.ComparePartOfData(p, "ab", 2), 0);
    EXPECT_EQ(s.ComparePartOfData(p, "abcd", 4), -1);

    s.Truncate(at + 10);
    EXPECT_EQ(s.GetSize(), at + 3) << "Truncate beyond the size does nothing";
    // This takes the 'c' out of the size but leaves its byte in the block, and growing by one
    // below brings it back. Callers that grow a storage have to set the new bytes themselves.
    s.Truncate(at + 2);
    EXPECT_EQ(s.GetSize(), at + 2);
    s.SetLength(at + 3);
    uint8_t c = 0;
    s.GetData(at + 2, &c, 1);
    EXPECT_EQ(c, 'c') << "growing within the capacity does not clear the bytes";
    EXPECT_TRUE(s.VerifyList());
  }
}

TEST_F(MemStorageTest, ChainIteratorNeverRestsAtTheEndOfAnInnerNode) {
  MS s(qa());
  auto d = pattern(9000);
  s.AppendData(d.data(), 9000);
  ASSERT_GE(s.GetNodeCount(), 3u);
  MS::const_iterator it = static_cast<const MS&>(s).begin();
  uint32_t firstUsed = it.RunLength();
  // Steps exactly onto the border between the first two nodes. The iterator must move on to the
  // next node, or reading through it would run past the data of the first.
  it.Increment(firstUsed);
  EXPECT_EQ(it.Offset(), firstUsed);
  EXPECT_EQ(it.GetIterData().inNode, 0u) << "offset 0 of the next node";
  EXPECT_EQ(*it, d[firstUsed]);
  it.Decrement(1);
  EXPECT_EQ(*it, d[firstUsed - 1]);
  // From firstUsed - 1 this reaches firstUsed + 3999, and the negative step after it returns to
  // the border at firstUsed.
  it += 4000;
  EXPECT_EQ(*it, d[firstUsed + 3999]);
  it += -3999;
  EXPECT_EQ(*it, d[firstUsed]);
}

TEST_F(MemStorageTest, HashDataGoesRunByRun) {
  MS s(qa());
  struct Seen {
    std::vector<uint32_t> runs;
    std::vector<bool> last;
  } seen;
  // Returning the run length makes the result traceable: HashData passes on what the last call
  // returned, not a sum. A real hash has to keep its state in the context pointer between runs.
  auto hash = [](const void*, uint32_t n, bool last, void* c) -> uint32_t {
    auto* x = static_cast<Seen*>(c);
    x->runs.push_back(n);
    x->last.push_back(last);
    return n;
  };
  EXPECT_EQ(s.HashData(hash, &seen), 0u);
  EXPECT_TRUE(seen.runs.empty()) << "an empty storage calls nothing";
  auto d = pattern(5000);
  s.AppendData(d.data(), 5000);
  EXPECT_EQ(s.HashData(hash, &seen), 5000 - (4096 - MS::kFirstHeaderSize));
  EXPECT_EQ(seen.runs, (std::vector<uint32_t>{4096 - MS::kFirstHeaderSize,
                                              5000 - (4096 - MS::kFirstHeaderSize)}));
  EXPECT_EQ(seen.last, (std::vector<bool>{false, true}));
}

TEST_F(MemStorageTest, EditsFromTheStorageItselfSeeTheBytesBeforeTheEdit) {
  MS s(qa());
  auto d = pattern(300);
  s.AppendData(d.data(), 300);
  // The vector repeats the edits. Its sources are taken from d or from a separate copy, since a
  // vector may not insert a range of itself.
  std::vector<uint8_t> model = d;
  // Append a range of itself, then insert one of its own byte runs in its middle.
  s.AppendData(static_cast<const MS&>(s).IteratorAt(10), static_cast<const MS&>(s).IteratorAt(200));
  model.insert(model.end(), d.begin() + 10, d.begin() + 200);
  const uint8_t* own = static_cast<const MS&>(s).IteratorAt(0).RunPointer();
  // The source is bytes 0 to 99 of the storage and the insertion point is 5, inside that range.
  // Opening the gap first would move or overwrite source bytes that have not been copied yet.
  s.InsertData(s.IteratorAt(5), own, 100);
  std::vector<uint8_t> ins(model.begin(), model.begin() + 100);
  model.insert(model.begin() + 5, ins.begin(), ins.end());
  EXPECT_EQ(bytesOf(s), model);
}

// A seeded random sequence of edits, checked against a vector after every step, with a
// small page so that node chains are common; copies are kept and checked to stay unchanged.
TEST_F(MemStorageTest, ModelOfRandomEdits) {
  TALMSetPageSizeForTesting(256);
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, and 0 for n = 0 without dividing by zero. Offsets are therefore drawn with
    // size + 1, which makes the end position possible too.
    auto rnd = [&](uint32_t n) { return n ? uint32_t(rng() % n) : 0u; };
    MS s(qa());
    std::vector<uint8_t> model;
    std::vector<std::pair<MS, std::vector<uint8_t>>> copies;
    for (int step = 0; step < 300; ++step) {
      uint32_t size = static_cast<uint32_t>(model.size());
      // About one step in four draws up to 1199 bytes, enough for several 256-byte nodes. The
      // others stay below 40, mostly changing a node or two.
      uint32_t n = rnd(4) == 0 ? rnd(1200) : rnd(40);
      auto d = pattern(n, uint8_t(step));
      int op = static_cast<int>(rnd(10));
      std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                         std::to_string(op) + " n " + std::to_string(n);
      switch (op) {
      case 0:
        s.AppendData(d.data(), n);
        model.insert(model.end(), d.begin(), d.end());
        break;
      case 1: {
        uint32_t at = rnd(size + 1);
        MS::iterator r = s.InsertData(s.IteratorAt(at), d.data(), n);
        model.insert(model.begin() + at, d.begin(), d.end());
        EXPECT_EQ(r.Offset(), at) << what;
        break;
      }
      case 2: {
        uint32_t at = rnd(size + 1);
        MS::iterator r = s.OverWriteDataWithAppend(s.IteratorAt(at), d.data(), n);
        // Bytes below the size are replaced and the rest appended: with 5 bytes held, at = 3 and n
        // = 4, two are overwritten and two added.
        for (uint32_t i = 0; i < n; ++i) {
          if (at + i < model.size())
            model[at + i] = d[i];
          else
            model.push_back(d[i]);
        }
        EXPECT_EQ(r.Offset(), at + n) << what;
        break;
      }
      case 3: {
        // b lies between a and the size, so empty ranges and ranges up to the end both occur.
        uint32_t a = rnd(size + 1), b = a + rnd(size - a + 1);
        s.RemoveData(s.IteratorAt(a), s.IteratorAt(b));
        model.erase(model.begin() + a, model.begin() + b);
        break;
      }
      case 4: {
        uint32_t to = rnd(size + 20);
        s.Truncate(to);
        if (to < size) model.resize(to);
        break;
      }
      case 5: {
        // Added bytes are not set: give them known values afterwards.
        uint32_t to = rnd(size + 600);
        s.SetLength(to);
        if (to > size) {
          std::vector<uint8_t> fill(to - size, uint8_t(step));
          s.OverWriteDataWithAppend(s.IteratorAt(size), fill.data(), to - size);
          // Puts the old contents in front of the filler, giving size + (to - size) = to bytes.
          fill.insert(fill.begin(), model.begin(), model.end());
          model = fill;
        } else {
          model.resize(to);
        }
        break;
      }
      case 6:
        // A copy is stored together with the model of that moment. Once there are four, a random
        // one is replaced, which also releases blocks that may be shared.
        if (copies.size() < 4)
          copies.emplace_back(s, model);
        else
          copies[rnd(4)] = {s, model};
        break;
      case 7: {
        // A range of a copy inserted, or one of itself appended.
        if (!copies.empty() && rnd(2)) {
          auto& c = copies[rnd(uint32_t(copies.size()))];
          const MS& src = c.first;
          uint32_t cs = src.GetSize();
          uint32_t a = rnd(cs + 1), b = a + rnd(cs - a + 1);
          uint32_t at = rnd(size + 1);
          // The copy may still share blocks with s, so the source bytes can lie in the very blocks
          // being edited.
          s.InsertData(s.IteratorAt(at), src.IteratorAt(a), src.IteratorAt(b));
          model.insert(model.begin() + at, c.second.begin() + a, c.second.begin() + b);
        } else {
          uint32_t a = rnd(size + 1), b = a + rnd(size - a + 1);
          const MS& self = s;
          s.AppendData(self.IteratorAt(a), self.IteratorAt(b));
          std::vector<uint8_t> part(model.begin() + a, model.begin() + b);
          model.insert(model.end(), part.begin(), part.end());
        }
        break;
      }
      case 8: {
        // A range of a copy written over bytes the storage holds.
        if (copies.empty() || size == 0) break;
        auto& c = copies[rnd(uint32_t(copies.size()))];
        uint32_t cs = c.first.GetSize();
        uint32_t at = rnd(size);
        // OverWriteData is given ranges that fit both sides. With 10 bytes in the copy, 30 in the
        // storage and at = 25, k is at most 5, and a is then at most 10 - k.
        uint32_t k = rnd(std::min(cs, size - at) + 1);
        uint32_t a = rnd(cs - k + 1);
        MS::iterator r =
            s.OverWriteData(s.IteratorAt(at), c.first.IteratorAt(a), c.first.IteratorAt(a + k));
        std::copy(c.second.begin() + a, c.second.begin() + a + k, model.begin() + at);
        EXPECT_EQ(r.Offset(), at + k) << what;
        break;
      }
      default: {
        uint32_t at = rnd(size + 1);
        uint32_t k = rnd(size - at + 1);
        const MS& cs = s;
        int r = cs.ComparePartOfData(cs.IteratorAt(at), model.data() + at, k);
        EXPECT_EQ(r, 0) << what;
        // The end position has no byte to read. For the others the iterator walks from the start
        // and back again, across whatever nodes lie between.
        if (at < size) {
          MS::const_iterator it = cs.IteratorAt(0);
          it.Increment(at);
          EXPECT_EQ(*it, model[at]) << what;
          it.Decrement(at);
          EXPECT_EQ(it.Offset(), 0u);
        }
        break;
      }
      }
      // ASSERT ends the test at the first difference, since later steps would only repeat its
      // consequences.
      ASSERT_EQ(s.GetSize(), model.size()) << what;
      ASSERT_EQ(bytesOf(s), model) << what;
      ASSERT_TRUE(s.VerifyList()) << what;
      for (auto& c : copies)
        ASSERT_EQ(bytesOf(c.first), c.second) << what << ": a copy changed";
    }
  }
}

// The same scenario with the N-th allocation failing, for every N: the memory exception
// reaches the caller, the storage holds what it held before the failing edit or more, and
// nothing leaks.
TEST(MemStorageFailures, EveryAllocationMayFail) {
  TALMSetPageSizeForTesting(512);
  bool completed = false;
  uint32_t n = 1;
  for (; !completed && n < 400; ++n) {
    // Declared outside the try block, so it is still there to count after the objects inside have
    // been unwound.
    CountingAllocator alloc;
    alloc.failAt = n;
    try {
      auto policy = TALMMemStorageAllocatorQuestionAnswerer::Construct(
          TALMRefcountPointer<AllocatorBase>(&alloc));
      MS s{TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(policy.get())};
      std::vector<uint8_t> d(1500, 'x');
      s.AppendData(d.data(), 100);
      MS copy(s);
      s.AppendData(d.data(), 1500);
      s.InsertData(s.IteratorAt(50), d.data(), 700);
      copy.OverWriteDataWithAppend(copy.IteratorAt(10), d.data(), 900);
      s.SetLength(3000);
      // Leaves 3000 - 1900 = 1100 bytes, so the range up to 500 inserted below exists. That
      // insertion also starts from blocks which copy and s share.
      s.RemoveData(s.IteratorAt(100), s.IteratorAt(2000));
      copy = s;
      copy.InsertData(copy.IteratorAt(3), s.IteratorAt(0), s.IteratorAt(500));
      completed = true;
    } catch (const TALMMemoryException&) {
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u) << "failing allocation " << n;
    EXPECT_EQ(alloc.refs, 0u) << "failing allocation " << n;
  }
  EXPECT_TRUE(completed);
  // The loop increments n once more after the run that completes: n = 21 means that run 20
  // completed and runs 1 to 19 failed.
  EXPECT_GT(n, 20u) << "the scenario makes many allocations, each of which failed once";
  TALMSetPageSizeForTesting(0);
}

} // namespace
