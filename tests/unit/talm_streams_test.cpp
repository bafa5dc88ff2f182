// Memory storages and the storage streams with their observers.
#include "plugin/talm/streambase.h"
#include "plugin/talm/talmstorage.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using StreamTypes::TALMStreamErrorException;
using talmtest::CountingAllocator;

// Runs f and returns the code of the stream error it throws, or 0xFFFFFFFF when it throws nothing.
// Exceptions of other types pass through to the test.
uint32_t streamCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const TALMStreamErrorException& e) {
    return e.GetErrorCode();
  }
  return 0xFFFFFFFFu;
}

// The storage gets its policy explicitly, so these tests do not depend on the default policy.
// Storage and policy both draw on the counting allocator, which is declared first and destroyed
// last.
class StorageTest : public talmtest::PageSizeTest {
protected:
  void SetUp() override {
    PageSizeTest::SetUp();
    TALMRefcountPointer<AllocatorBase> a(&alloc);
    policy = TALMMemStorageAllocatorQuestionAnswerer::Construct(a);
    storage = TALMMemStorageStorage::Construct(
        a, nullptr, TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(policy.get()));
  }
  void TearDown() override {
    // The storage goes first, as it holds data that came from the policy. The counts mean
    // something only when both references are gone.
    storage = nullptr;
    policy = nullptr;
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    EXPECT_EQ(alloc.refs, 0u);
    PageSizeTest::TearDown();
  }
  // Reads the whole storage in one call from offset 0 and expects the full length back. An empty
  // storage is not read.
  std::string contents() {
    std::string s(storage->GetStorageLength(), '\0');
    if (!s.empty()) {
      EXPECT_EQ(storage->Read(reinterpret_cast<unsigned char*>(&s[0]), uint32_t(s.size()), 0),
                s.size());
    }
    return s;
  }
  void write(const std::string& s, uint32_t at) {
    storage->Write(reinterpret_cast<const unsigned char*>(s.data()), uint32_t(s.size()), at);
  }

  CountingAllocator alloc;
  TALMRefcountPointer<TALMMemStorageAllocatorQuestionAnswerer> policy;
  TALMRefcountPointer<TALMMemStorageStorage> storage;
};

TEST_F(StorageTest, ReadsAndWritesAtOffsets) {
  unsigned char buf[16];
  EXPECT_EQ(storage->GetStorageLength(), 0u);
  // Offset 0 is the end of the empty storage: reading there gives no bytes, while one offset
  // further is an error.
  EXPECT_EQ(storage->Read(buf, 10, 0), 0u);
  EXPECT_THROW(storage->Read(buf, 10, 1), TALMRuntimeException);
  write("ddddd", 0);
  write("eee", 5);
  EXPECT_EQ(contents(), "dddddeee");
  write("ff", 1);
  EXPECT_EQ(contents(), "dffddeee");
  write("gggg", 7);
  EXPECT_EQ(contents(), "dffddeegggg") << "byte 7 overwritten, three appended";
  uint32_t L = storage->GetStorageLength();
  // The offset is checked even when there is nothing to write: L + 1 throws, whereas L, the append
  // position, is accepted and changes nothing.
  EXPECT_THROW(write("", L + 1), TALMRuntimeException);
  write("", L);
  EXPECT_EQ(storage->GetStorageLength(), L);
  storage->TruncateStorage(2);
  // Ten bytes are asked for and the two that exist are returned, without an error.
  EXPECT_EQ(storage->Read(buf, 10, 0), 2u);
}

TEST_F(StorageTest, SequentialWritesReadBackAcrossNodes) {
  std::string all;
  for (int i = 0; i < 1500; ++i) {
    std::string piece = std::to_string(i) + ",";
    write(piece, uint32_t(all.size()));
    all += piece;
  }
  // The numbers and commas come to 20 + 270 + 3600 + 2500 = 6390 bytes, more than a 4096-byte
  // page, so the appends must have crossed into another node.
  EXPECT_GT(storage->GetMemStorage().GetNodeCount(), 1u);
  EXPECT_EQ(contents(), all);
  std::string tail(20, '\0');
  EXPECT_EQ(storage->Read(reinterpret_cast<unsigned char*>(&tail[0]), 20, 100), 20u);
  EXPECT_EQ(tail, all.substr(100, 20));
}

TEST_F(StorageTest, WillNeverAccessCutsOnlyARunThatEndsTheData) {
  write("0123456789", 0);
  storage->WillNeverAccess(5, 4);
  EXPECT_EQ(contents(), "0123456789") << "bytes 5-8 are not the end: byte 9 is still wanted";
  // Bytes 6 to 9 reach the end of the data, so they are cut off and six bytes remain.
  storage->WillNeverAccess(6, 4);
  EXPECT_EQ(contents(), "012345");
  // A minimum offset leaves the bytes below it in place, and offsets do not shift.
  storage->SetMinimumOffset(3);
  EXPECT_EQ(contents(), "012345");
}

TEST_F(StorageTest, SharedBytesStayTheCallersUntilOneSideWrites) {
  TALMMemStorage mine{TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(policy.get())};
  mine.AppendData("abc", 3);
  // The storage starts out sharing the block of mine. Its write at offset 0 has to separate the
  // two first, or the caller's 'a' would turn into 'X'.
  auto s =
      TALMMemStorageStorage::Construct(TALMRefcountPointer<AllocatorBase>(&alloc), nullptr, mine);
  s->Write(reinterpret_cast<const unsigned char*>("X"), 1, 0);
  char c = 0;
  mine.GetData(0, &c, 1);
  EXPECT_EQ(c, 'a');
}

TEST(DefaultStoragePolicy, FailsWithTheMemoryExceptionUntilItHasAnAllocator) {
  CountingAllocator alloc;
  {
    // Without a policy of its own the storage falls back on the default one. Making it works; the
    // first write is what needs the missing allocator.
    auto s = TALMMemStorageStorage::Construct(TALMRefcountPointer<AllocatorBase>(&alloc), nullptr);
    EXPECT_THROW(s->Write(reinterpret_cast<const unsigned char*>("ab"), 2, 0), TALMMemoryException);
    TALMMemStorageStorageSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>(&alloc));
    // The storage made before the default was set now succeeds, so it finds the allocator through
    // the shared policy and not through something fixed when it was made.
    s->Write(reinterpret_cast<const unsigned char*>("ab"), 2, 0);
    EXPECT_EQ(s->GetStorageLength(), 2u);
  }
  // The default policy outlives this test, while the allocator is a local. The reference has to be
  // taken back before the allocator goes, and after the storage has returned its bytes.
  DefaultCMSSAnswerer().SetAllocator(TALMRefcountPointer<AllocatorBase>(nullptr));
  EXPECT_EQ(alloc.liveBlocks(), 0u);
  EXPECT_EQ(alloc.refs, 0u);
}

// ---- streams ----

struct Recorder : StreamObserver {
  // Counts without deleting, since recorders live on the stack. The tests read refs to see whether
  // a stream let go of its observer.
  uint32_t AddReference() const override { return ++refs; }
  uint32_t ReleaseReference() const override { return --refs; }
  void StreamWritten(const StreamBase*, uint32_t pos, uint32_t n, const unsigned char*,
                     uint32_t last) override {
    // The last number is the offset of the last byte: three bytes written at 100 give
    // "w100+3<102".
    events.push_back("w" + std::to_string(pos) + "+" + std::to_string(n) + "<" +
                     std::to_string(last));
    // Unregisters from inside the call, after the event is recorded, so the call that triggers it
    // still shows up in events.
    if (unregisterFrom)
      unregisterFrom->UnRegisterStreamObserver(TALMRefcountPointer<StreamObserver>(this));
  }
  void StreamRead(const StreamBase*, uint32_t pos, uint32_t n, const unsigned char*) override {
    events.push_back("r" + std::to_string(pos) + "+" + std::to_string(n));
  }
  void StreamClose(const StreamBase*) override { events.push_back("close"); }
  mutable uint32_t refs = 0;
  std::vector<std::string> events;
  StreamBase* unregisterFrom = nullptr;
};

// Collects what a write reports to its callback. The tests pass a pointer to it as the context,
// which proc casts back.
struct Completion {
  std::vector<uint32_t> counts;
  std::vector<uint32_t> errors; // 0 for none
  bool throwIt = false;
  static void proc(uint32_t count, TALMExceptionBase* error, void* c) {
    auto* self = static_cast<Completion*>(c);
    self->counts.push_back(count);
    uint32_t code = 0;
    // A null error makes the cast yield null, so success is recorded as code 0.
    if (auto* s = dynamic_cast<TALMStreamErrorException*>(error)) {
      EXPECT_TRUE(s->IsOwned());
      code = s->GetErrorCode();
    }
    // The callback owns the error and has to dispose of it, but not before the code has been read.
    if (error) error->KillMe();
    self->errors.push_back(code);
    // Thrown after the results are stored, so a test can still inspect them.
    if (self->throwIt) throw TALMRuntimeException();
  }
};

// A storage whose writes (and, when asked, lengths) fail.
struct FailingStorage final : TALMStorageBase {
  explicit FailingStorage(AllocatorBase* a) : allocator(a) {}
  uint32_t Read(unsigned char*, uint32_t, uint32_t) override { throw TALMRuntimeException(); }
  void Write(const unsigned char*, uint32_t, uint32_t) override { throw TALMRuntimeException(); }
  // Gives a length by default, so that a write stream can be made and then fail in its write. With
  // failLength set, making the stream fails already.
  uint32_t GetStorageLength() override {
    if (failLength) throw TALMRuntimeException();
    return 0;
  }
  void TruncateStorage(uint32_t) override {}
  void WillNeverAccess(uint32_t, uint32_t) override {}
  void WillNeverRead(uint32_t, uint32_t) override {}
  void SetMinimumOffset(uint32_t) override {}
  void HintRequiredSize(uint32_t) override {}
  const TALMRefcountPointer<AllocatorBase>& GetAllocator() override { return allocator; }
  // The object lives on the stack, so losing its last reference must not delete it.
  void Suicide() override {}
  TALMRefcountPointer<AllocatorBase> allocator;
  bool failLength = false;
};

const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

TEST_F(StorageTest, WriteStreamAppendsAndTellsItsObservers) {
  write(std::string(100, 'x'), 0);
  // A write stream starts at the end of the data, here at 100, which is why the first event reads
  // w100.
  StorageSeekableWriteStream* w = storage->GetWriteStream();
  Recorder r;
  w->RegisterStreamObserver(TALMRefcountPointer<StreamObserver>(&r));
  Completion done;
  // Starts at a value no write here returns, so a count that was not stored would be noticed.
  uint32_t written = 99;
  w->Write(u("abc"), 3, &written, Completion::proc, &done);
  EXPECT_EQ(written, 3u);
  // The callback still runs for a write of no bytes, although the observers hear nothing.
  w->Write(u(""), 0, &written, Completion::proc, &done);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(done.counts, (std::vector<uint32_t>{3, 0}));
  EXPECT_EQ(r.events, (std::vector<std::string>{"w100+3<102"})) << "a 0-byte write tells no one";
  // The data ends at 103, and 104 would leave a gap. The call reports 1 and the position stays;
  // 103 itself is accepted with 0.
  EXPECT_EQ(w->SetWritePos(104), 1);
  EXPECT_EQ(w->GetWritePos(), 103u);
  EXPECT_EQ(w->SetWritePos(103), 0);
  w->WriteToOffset(u("zz"), 2, 0, &written, Completion::proc, &done);
  EXPECT_EQ(w->GetWritePos(), 103u) << "writing at an offset leaves the position";
  w->KillMe(); // never closed: closing is part of its end
  EXPECT_EQ(r.events.back(), "close");
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "close"), 1);
  // Ending the stream also gives back the references taken at registration.
  EXPECT_EQ(r.refs, 0u);
  EXPECT_EQ(contents().substr(0, 2), "zz");
}

TEST_F(StorageTest, TruncateOnClose) {
  for (bool truncate : {true, false}) {
    // Both rounds use the same storage, so what the first one left is cleared.
    storage->TruncateStorage(0);
    write(std::string(50, 'y'), 0);
    StorageSeekableWriteStream* w = storage->GetWriteStream();
    EXPECT_EQ(w->SetWritePos(0), 0);
    w->SetTruncateOnClose(truncate);
    Completion done;
    w->Write(u("0123456789"), 10, nullptr, Completion::proc, &done);
    w->CloseWrite();
    // The cut is made at the write position: ten bytes written from offset 0 leave 10 of 50.
    // Without truncation the old bytes behind them stay.
    EXPECT_EQ(storage->GetStorageLength(), truncate ? 10u : 50u);
    EXPECT_EQ(streamCode([&] { w->Write(u("a"), 1, nullptr, Completion::proc, &done); }), 4u)
        << "a closed stream refuses";
    EXPECT_EQ(streamCode([&] { w->GetEndOfDataPos(); }), 4u);
    EXPECT_EQ(streamCode([&] { w->CloseWrite(); }), 4u);
    // Closing does not dispose of the stream, so it has to be ended even after CloseWrite.
    w->KillMe();
  }
}

TEST_F(StorageTest, ObserverMayUnregisterItselfWhileCalled) {
  StorageSeekableWriteStream* w = storage->GetWriteStream();
  Recorder a, b, c;
  // The middle observer removes itself while the stream is going through its list. The one behind
  // it must not be skipped, and the one before it must not be called twice.
  b.unregisterFrom = w;
  for (Recorder* r : {&a, &b, &c})
    w->RegisterStreamObserver(TALMRefcountPointer<StreamObserver>(r));
  Completion done;
  w->Write(u("ab"), 2, nullptr, Completion::proc, &done);
  w->Write(u("cd"), 2, nullptr, Completion::proc, &done);
  EXPECT_EQ(a.events.size(), 2u);
  EXPECT_EQ(b.events.size(), 1u) << "not called again";
  EXPECT_EQ(c.events.size(), 2u);
  // The reference is gone while the stream still lives, so unregistering released it and not the
  // stream's end.
  EXPECT_EQ(b.refs, 0u);
  w->KillMe();
}

TEST_F(StorageTest, StorageFailureReachesTheCallbackAndFailsTheStream) {
  FailingStorage failing(&alloc);
  TALMRefcountPointer<TALMStorageBase> fs(&failing);
  StorageSeekableWriteStream* w = fs->GetWriteStream();
  Completion done;
  // A value other than 0, so that the reset on failure is visible.
  uint32_t written = 7;
  w->Write(u("abc"), 3, &written, Completion::proc, &done);
  EXPECT_EQ(written, 0u);
  // The storage threw a plain runtime exception; the stream hands it on as its own write error
  // 3000.
  EXPECT_EQ(done.errors, (std::vector<uint32_t>{3000}));
  EXPECT_TRUE(w->IsFailed());
  // After a failure the stream refuses further calls with code 4, closing included. It still has
  // to be ended with KillMe.
  EXPECT_EQ(streamCode([&] { w->GetWritePos(); }), 4u);
  EXPECT_EQ(streamCode([&] { w->CloseWrite(); }), 4u);
  w->KillMe();

  // With no callback to hand the error to, the write throws it.
  w = fs->GetWriteStream();
  EXPECT_EQ(streamCode([&] { w->Write(u("abc"), 3, &written, nullptr, nullptr); }), 3000u);
  EXPECT_TRUE(w->IsFailed());
  w->KillMe();

  // A callback's own exception: kept from the caller of WriteAsync, passed on by Write.
  w = storage->GetWriteStream();
  Completion throws;
  throws.throwIt = true;
  EXPECT_NO_THROW(w->WriteAsync(u("abc"), 3, Completion::proc, &throws));
  EXPECT_THROW(w->Write(u("abc"), 3, nullptr, Completion::proc, &throws), TALMRuntimeException);
  // An exception from the callback is not a storage failure, so the stream stays usable. Of the
  // two writes, the first moved the position from 0 to 3.
  EXPECT_FALSE(w->IsFailed());
  EXPECT_EQ(w->GetWritePos(), 3u) << "the throwing Write did not count its bytes";
  w->KillMe();

  failing.failLength = true;
  // Making a write stream asks for the length to find its start position; that failure is reported
  // as code 1.
  EXPECT_EQ(streamCode([&] { fs->GetWriteStream(); }), 1u)
      << "a storage that cannot tell its length makes no write stream";
  fs = nullptr;
}

// The read counterpart of the write recorder: it keeps the codes, 0 for success, and disposes of
// the error after reading its code.
struct ReadCompletion {
  std::vector<uint32_t> errors;
  static void proc(unsigned char*, uint32_t, TALMExceptionBase* error, void* c) {
    uint32_t code = 0;
    if (auto* s = dynamic_cast<TALMStreamErrorException*>(error)) code = s->GetErrorCode();
    if (error) error->KillMe();
    static_cast<ReadCompletion*>(c)->errors.push_back(code);
  }
};

TEST_F(StorageTest, ReadStream) {
  write("hello world", 0);
  StorageSeekableReadStream* r = storage->GetReadStream();
  Recorder obs;
  r->RegisterStreamObserver(TALMRefcountPointer<StreamObserver>(&obs));
  unsigned char buf[8];
  uint32_t got = 0, avail = 0;
  ReadCompletion done;
  r->Read(buf, 5, &got, ReadCompletion::proc, &done);
  EXPECT_EQ(got, 5u);
  // Five of the eleven bytes are read, which leaves six.
  EXPECT_TRUE(r->GetReadBytesAvailable(&avail));
  EXPECT_EQ(avail, 6u);
  r->Read(buf, 8, &got, ReadCompletion::proc, &done);
  EXPECT_EQ(got, 6u) << "fewer at the end of the data is no error";
  // Offset 12 lies behind the end at 11, so the call reports 1 and the position does not move.
  EXPECT_EQ(r->SetReadPos(12), 1);
  r->ReadFromOffset(buf, 2, 6, &got, ReadCompletion::proc, &done);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "wo");
  // Reading from an offset leaves the position where the sequential reads put it, 5 + 6 = 11.
  EXPECT_EQ(r->GetReadPos(), 11u);
  r->CloseRead();
  // Observers are told the number of bytes obtained: the read that asked for eight appears as
  // r5+6.
  EXPECT_EQ(obs.events, (std::vector<std::string>{"r0+5", "r5+6", "r6+2", "close"}));
  EXPECT_EQ(streamCode([&] { r->Read(buf, 1, &got, ReadCompletion::proc, &done); }), 4u);
  r->KillMe();

  FailingStorage failing(&alloc);
  TALMRefcountPointer<TALMStorageBase> fs(&failing);
  r = fs->GetReadStream();
  r->Read(buf, 1, &got, ReadCompletion::proc, &done);
  // A storage failure during a read has code 4000, where a write reports 3000.
  EXPECT_EQ(done.errors.back(), 4000u);
  EXPECT_TRUE(r->IsFailed());
  r->KillMe();
}

// Streams and storages made from an allocator whose N-th allocation fails: the memory
// exception reaches the caller (or, for the storage's own write, the callback as stream error
// 3000, after which the stream refuses) and nothing leaks.
TEST(StreamFailures, EveryAllocationMayFail) {
  // No fixture manages the page size here, so it is set by hand and put back to 0 at the end.
  TALMSetPageSizeForTesting(512);
  bool completed = false;
  uint32_t n = 1;
  for (; !completed && n < 300; ++n) {
    // A new allocator for each run starts the counts from zero. It stands outside the try block
    // and can be checked after unwinding.
    CountingAllocator alloc;
    alloc.failAt = n;
    try {
      TALMRefcountPointer<AllocatorBase> a(&alloc);
      auto policy = TALMMemStorageAllocatorQuestionAnswerer::Construct(a);
      auto s = TALMMemStorageStorage::Construct(
          a, nullptr, TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(policy.get()));
      StorageSeekableWriteStream* w = s->GetWriteStream();
      Completion done;
      std::string text(1500, 'q');
      try {
        w->Write(u(text.c_str()), 1500, nullptr, Completion::proc, &done);
        w->CloseWrite();
      } catch (...) {
        // The stream is a raw pointer that unwinding does not release. It is ended here before the
        // exception goes on, or its block would count as a leak.
        w->KillMe();
        throw;
      }
      w->KillMe();
      // A write that fails reports 3000 to the callback instead of throwing, and CloseWrite then
      // throws code 4. A run counts as complete only with a single callback that carried no error.
      completed = done.errors == std::vector<uint32_t>{0};
    } catch (const TALMMemoryException&) {
    } catch (const TALMStreamErrorException& e) {
      EXPECT_EQ(e.GetErrorCode(), 4u) << n;
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u) << n;
    EXPECT_EQ(alloc.refs, 0u) << n;
  }
  EXPECT_TRUE(completed);
  // The final increment is included: n = 6 means that run 5 completed after four failing ones.
  EXPECT_GT(n, 5u);
  TALMSetPageSizeForTesting(0);
}

} // namespace
