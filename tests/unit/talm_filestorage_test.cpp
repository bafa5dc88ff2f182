// The host file storage, the path-name holder and the guarded host call, inside the host.
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/table.h"
#include "host/files/file.h"
#include "host/files/paths.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/streambase.h"
#include "plugin/talm/talmlsfilestorage.h"
#include "plugin/talm/talmludoerrors.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using testenv::slurp;

using StreamTypes::TALMStreamErrorException;
typedef TALMLSFileStorage FS;

// LibraryTest's set-up runs first and its tear-down last, so the allocator lives only while the
// library is up.
class FileStorageTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    alloc = GenericOpNewAllocator::Construct();
  }
  void TearDown() override {
    alloc = nullptr;
    LibraryTest::TearDown();
  }
  std::string name(const char* leaf) { return host::files::tempFolder() + "/" + leaf; }
  static bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
  }
  // The path is released whether Construct returns or throws, so a test never owns it. The storage
  // therefore has to work without the caller's path, even when it deletes its file at the end.
  TALMRefcountPointer<FS> open(const std::string& p, uint16_t mode, FS::_CSLSFileCloseFlags flags) {
    LSPathName path = host::files::makePath(p);
    try {
      auto s = FS::Construct(alloc, nullptr, nullptr, path, mode, flags);
      host::files::releasePath(path);
      return s;
    } catch (...) {
      host::files::releasePath(path);
      throw;
    }
  }
  static const unsigned char* u(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

  TALMRefcountPointer<AllocatorBase> alloc;
};

TEST_F(FileStorageTest, GuardedCallTurnsARaiseIntoTheLibraryException) {
  EXPECT_EQ(TALMGuardedHostCall([] { return 41 + 1; }), 42);
  uint32_t code = 0;
  try {
    // The raise has to leave the guarded call as a C++ exception. The host's write error arrives
    // as stream error 3000, while an out-of-memory raise gets an exception type of its own.
    TALMGuardedHostCall([] { Core_Raise(LSErrFileWrite); });
  } catch (const TALMStreamErrorException& e) {
    code = e.GetErrorCode();
  }
  EXPECT_EQ(code, 3000u);
  // A depth of 0 shows that the host frame was popped although the call ended in an exception. A
  // frame left behind would catch a later raise in the wrong place.
  EXPECT_EQ(host::frameDepth(), 0u);
  EXPECT_THROW(TALMGuardedHostCall([] { Core_Raise(LSErrNoMemory); }), TALMMemoryException);
  EXPECT_THROW(TALMGuardedHostCall([]() -> int { throw TALMRuntimeException(); }),
               TALMRuntimeException)
      << "a library exception inside the frame comes out after it";
  EXPECT_EQ(host::frameDepth(), 0u);
  // The no-throw form hands the raised code back as its result, so code that must not throw can
  // still see it.
  EXPECT_EQ(TALMHostCallNoThrow([] { Core_Raise(LSErrDocNoFile); }), LSErrDocNoFile);
}

TEST_F(FileStorageTest, WrittenClosedReopenedEmptyAndReadBack) {
  std::string p = name("report.html");
  {
    auto s = open(p, LSFileModeWrite | LSFileModeCreate, FS::kCloseFile);
    s->Write(u("<html>"), 6, 0);
    s->Write(u("</html>"), 7, 6);
    // The third argument is a position, not an append. The first two writes cover bytes 0 to 5 and
    // 6 to 12, which makes 13. This one replaces the h at position 1 and leaves the length alone.
    s->Write(u("H"), 1, 1);
    EXPECT_EQ(s->GetStorageLength(), 13u);
  }
  EXPECT_EQ(slurp(p), "<Html></html>");
  {
    auto s = open(p, LSFileModeWrite | LSFileModeCreate, FS::kCloseFile);
    EXPECT_EQ(s->GetStorageLength(), 0u) << "write and create empty the file";
    StorageSeekableWriteStream* w = s->GetWriteStream();
    EXPECT_EQ(w->GetEndOfDataPos(), 0u);
    w->Write(u("second"), 6, nullptr, nullptr, nullptr);
    w->CloseWrite();
    w->KillMe();
  }
  auto r = open(p, LSFileModeRead, FS::kCloseFile);
  unsigned char buf[16] = {};
  // Sixteen bytes are asked for and six exist, so the read returns the count it got rather than
  // failing. Position 6 is still allowed, but position 7 lies past the end and throws.
  EXPECT_EQ(r->Read(buf, 16, 0), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "second");
  EXPECT_EQ(r->Read(buf, 4, 6), 0u) << "at the length: nothing, no error";
  EXPECT_THROW(r->Read(buf, 4, 7), TALMRuntimeException);
  EXPECT_THROW(r->Write(u("x"), 1, 7), TALMRuntimeException);
  EXPECT_NO_THROW(r->Write(u("x"), 0, 6)) << "0 bytes do nothing, even on a read-only file";
}

TEST_F(FileStorageTest, AShortWriteIsAStreamError) {
  std::string p = name("short.bin");
  auto s = open(p, LSFileModeWrite | LSFileModeCreate, FS::kCloseFile);
  // The host accepts 2 of the 6 bytes. The storage must compare the count written with the count
  // asked for, since a partial write would otherwise pass as success.
  host::files::limitNextWrite(2);
  uint32_t code = 0;
  try {
    s->Write(u("abcdef"), 6, 0);
  } catch (const TALMStreamErrorException& e) {
    code = e.GetErrorCode();
    // The exception carries two codes: its own stream code 3000, and the host error that
    // TALMExceptionCodeOf gets from it.
    EXPECT_EQ(TALMExceptionCodeOf(e), LSErrFileWrite);
  }
  EXPECT_EQ(code, 3000u);

  StorageSeekableWriteStream* w = s->GetWriteStream();
  struct Seen {
    uint32_t code = 0;
  } seen;
  host::files::limitNextWrite(1);
  // Through the stream the same failure goes to the error callback instead of being thrown. The
  // lambda captures nothing, so it can be a plain function pointer, and its result travels through
  // the context pointer to seen.
  w->Write(
      u("xyz"), 3, nullptr,
      [](uint32_t, TALMExceptionBase* e, void* c) {
        static_cast<Seen*>(c)->code = TALMExceptionToLudoError(e);
      },
      &seen);
  EXPECT_EQ(seen.code, LSErrFileWrite);
  EXPECT_TRUE(w->IsFailed());
  w->KillMe();
}

TEST_F(FileStorageTest, CloseFlagsAndTakeOver) {
  std::size_t files = host::files::liveFiles();
  std::size_t paths = host::files::livePaths();
  std::string p = name("flags.bin");
  // The returned storage is a temporary that dies at the end of the statement, so its close flag
  // has already taken effect when the next line counts files.
  open(p, LSFileModeWrite | LSFileModeCreate, FS::kLeaveFileOpen);
  EXPECT_EQ(host::files::liveFiles(), files + 1) << "flag 0 leaves the file open";
  // Closes the file left open above, which brings the count back to its starting value for the
  // checks that follow.
  host::files::closeOpenedFiles();
  open(p, LSFileModeWrite | LSFileModeCreate, FS::kCloseFile);
  EXPECT_EQ(host::files::liveFiles(), files);
  EXPECT_TRUE(exists(p));
  open(p, LSFileModeWrite | LSFileModeCreate, FS::kCloseAndDelete);
  EXPECT_FALSE(exists(p)) << "flag 2 deletes it";
  EXPECT_EQ(host::files::livePaths(), paths) << "the path asked for deleting was released";

  LSFile f = nullptr;
  {
    auto s = open(p, LSFileModeWrite | LSFileModeCreate, FS::kCloseAndDelete);
    // Taking the file over must cancel the flag: the storage ends at the brace with
    // kCloseAndDelete, yet the file has to stay open and undeleted.
    f = s->TakeOverLSFile();
  }
  EXPECT_EQ(TALMGuardedHostCall([&] { return LudoSupport_FileClose(f); }), 0);
  // A created file takes its path's place when it is closed.
  EXPECT_TRUE(exists(p)) << "a taken-over file is the caller's";

  auto t = FS::Construct(alloc, nullptr, FS::kCloseAndDelete);
  t->Write(u("temp"), 4, 0);
  EXPECT_EQ(host::files::livePaths(), paths) << "the temporary path was released";
  // Dropping the last reference ends the storage, which closes the temporary file and brings the
  // count back to where it started.
  t = nullptr;
  EXPECT_EQ(host::files::liveFiles(), files);
}

TEST_F(FileStorageTest, OpenFailuresArriveAsStreamErrors) {
  uint32_t code = 0;
  try {
    open(name("missing"), 1, FS::kCloseFile);
  } catch (const TALMStreamErrorException& e) {
    code = e.GetErrorCode();
  }
  EXPECT_EQ(code, 2000u) << "file not found";
  EXPECT_THROW(open(name("x"), 9, FS::kCloseFile), TALMLudoException) << "a mode the host refuses";
}

TEST_F(FileStorageTest, PathNameHolder) {
  std::size_t paths = host::files::livePaths();
  {
    // The holder takes over the path it is given, and a null file system is replaced by the
    // default one.
    SmartLSPathName a(nullptr, host::files::makePath("/tmp/a"));
    EXPECT_EQ(a.GetFileSys(), host::files::defaultFileSys());
    SmartLSPathName b(a);
    EXPECT_NE(b.GetPathName(), a.GetPathName());
    EXPECT_EQ(host::files::pathOf(b.GetPathName()), "/tmp/a");
    // Assignment must release the copy b already held, and assigning b to itself must not release
    // the path it keeps. One path each for a and b gives the count of 2.
    b = a;
    b = b;
    EXPECT_EQ(host::files::livePaths(), paths + 2);
    SmartLSPathName c;
    c.Assign(nullptr, host::files::makePath("/tmp/c"));
    c.Swap(a);
    EXPECT_EQ(host::files::pathOf(a.GetPathName()), "/tmp/c");
    LSPathName kept = c.GetPathName();
    // Giving up ownership empties the holder without releasing the path, so the pointer saved
    // before the call has to be released by hand.
    c.ReleaseOwnership();
    EXPECT_EQ(c.GetPathName(), nullptr);
    host::files::releasePath(kept);
  }
  EXPECT_EQ(host::files::livePaths(), paths);
}

// Every host call of the storage, made to raise: a call on the main path brings the library
// exception of the raised code to the caller; a call made while the storage ends is dropped.
LSErrorCode gRaise = 0;
// The specialisation takes a host call's function pointer type apart, so the stub has exactly the
// signature its callers use. The code to raise sits in a global because a static function has no
// other way to receive it.
template <class Proto> struct RaiseStub;
template <class R, class... A> struct RaiseStub<R (*)(A...)> {
  static R call(A...) { host::raise(gRaise); }
};
#define RAISING(name, mainPath)                                                                    \
  {                                                                                                \
    LudoSupport_##name##_sel,                                                                      \
        reinterpret_cast<HFTEntry>(&RaiseStub<LudoSupport_##name##_proto>::call), #name, mainPath  \
  }

TEST_F(FileStorageTest, ARaiseAtEveryHostCall) {
  struct {
    int selector;
    HFTEntry stub;
    const char* name;
    bool mainPath;
  } calls[] = {
      RAISING(FileOpen, true),   RAISING(FileNoteOpened, true),  RAISING(FileSetPos, true),
      RAISING(FileWrite, true),  RAISING(FileRead, true),        RAISING(FileGetEOF, true),
      RAISING(FileSetEOF, true), RAISING(FileGetFileSys, false), RAISING(FileGetPath, false),
      RAISING(FileClose, false), RAISING(FileDelete, false),     RAISING(PathRelease, false)};
  host::HostTable* table = host::registry().find("LudoSupport");
  std::size_t paths = host::files::livePaths();
  for (LSErrorCode code : {0x400a0007u, LSErrDocNoFile}) {
    for (auto& c : calls) {
      std::string p = name("raise.bin");
      LSPathName path = host::files::makePath(p);
      gRaise = code;
      // The real entry is saved and put back before the checks and the clean-up, which need
      // working host calls.
      HFTEntry old = table->get(c.selector);
      table->set(c.selector, c.stub);
      uint32_t got = 0;
      try {
        // The storage ends with the try block, before got is read. A raise during that ending must
        // be swallowed, so got stays 0 for the rows marked false.
        auto s = FS::Construct(alloc, nullptr, nullptr, path, 6, FS::kCloseAndDelete);
        unsigned char buf[4];
        s->Write(u("abc"), 3, 0);
        s->Read(buf, 3, 0);
        s->TruncateStorage(1);
      } catch (const TALMExceptionBase& e) {
        got = TALMExceptionCodeOf(e);
      }
      table->set(c.selector, old);
      EXPECT_EQ(got, c.mainPath ? code : 0u) << c.name << " raising " << std::hex << code;
      EXPECT_EQ(host::frameDepth(), 0u) << c.name;
      host::files::closeOpenedFiles();
      ::unlink(p.c_str());
      host::files::releasePath(path);
    }
  }
  // Twelve calls run with two codes each, but only the PathRelease row loses a path, once per
  // code: 2 in all.
  EXPECT_EQ(host::files::livePaths(), paths + 2)
      << "only the two paths whose release raised are left";

  // Reading at the length, or nothing, reads no file at all.
  auto s = open(name("len.bin"), 6, FS::kCloseFile);
  s->Write(u("abc"), 3, 0);
  HFTEntry old = table->get(LudoSupport_FileRead_sel);
  // Index 4 is the FileRead row of the table above, so reordering the rows would put the wrong
  // stub here. The one-byte read at position 0 proves the stub is in place.
  table->set(LudoSupport_FileRead_sel, calls[4].stub);
  unsigned char buf[4];
  EXPECT_EQ(s->Read(buf, 4, 3), 0u);
  EXPECT_EQ(s->Read(buf, 0, 1), 0u);
  EXPECT_THROW(s->Read(buf, 1, 0), TALMLudoException);
  table->set(LudoSupport_FileRead_sel, old);
}

} // namespace
