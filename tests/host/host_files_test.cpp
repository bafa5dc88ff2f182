// The host's file calls over POSIX: open modes, reads, writes, lengths and closing.
#include "host_calls.h"

#include "host/files/file.h"
#include "host/files/paths.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using hosttest::call;
using hosttest::HostTest;
using hosttest::raised;

class HostFilesTest : public HostTest {
protected:
  std::string tempName(const char* leaf) { return host::files::tempFolder() + "/" + leaf; }
  LSPathName path(const std::string& p) { return host::files::makePath(p); }
  static std::string slurp(const std::string& p) { return testenv::slurp(p); }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  LSErrorCode open(LSPathName p, uint16_t mode, LSFile* f) {
    return call([&] { return LudoSupport_FileOpen(nullptr, p, mode, f); });
  }
};

TEST_F(HostFilesTest, ModeSixCreatesOrEmptiesAndWrites) {
  std::string name = tempName("report.html");
  put(name, "an old report that is longer");
  LSPathName p = path(name);
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeWrite | LSFileModeCreate, &f), 0u);
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), 0) << "emptied";
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "hello", 5); }), 5);
  call([&] { LudoSupport_FileSetPos(f, 1); });
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "EL", 2); }), 2);
  char buf[8] = {};
  call([&] { LudoSupport_FileSetPos(f, 0); });
  EXPECT_EQ(call([&] { return LudoSupport_FileRead(f, buf, 8); }), 5);
  EXPECT_EQ(std::string(buf, 5), "hELlo");
  call([&] { LudoSupport_FileSetEOF(f, 2); });
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), 2);
  EXPECT_EQ(call([&] { return LudoSupport_FileNoteOpened(nullptr, p, 0, 0); }), 0);
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);
  EXPECT_EQ(slurp(name), "hE");
  EXPECT_NE(raised([&] { LudoSupport_FileGetEOF(f); }), 0u) << "a closed file is gone";
  call([&] { LudoSupport_PathRelease(nullptr, p); });
}

TEST_F(HostFilesTest, ModeSevenMakesANewPrivateFileOnly) {
  LSPathName p = call([] { return LudoSupport_TempPath(nullptr, nullptr); });
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeRead | LSFileModeWrite | LSFileModeCreate, &f), 0u);
  struct stat st;
  ASSERT_EQ(::stat(host::files::pathOf(p).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  LSFile again = nullptr;
  EXPECT_EQ(open(p, LSFileModeRead | LSFileModeWrite | LSFileModeCreate, &again), LSErrFileOpen)
      << "an existing file is never taken";
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);
  call([&] { LudoSupport_FileDelete(nullptr, p); });
  call([&] { LudoSupport_PathRelease(nullptr, p); });
}

TEST_F(HostFilesTest, RefusalsAnswerOrRaiseClearly) {
  std::string name = tempName("ro.txt");
  put(name, "abc");
  LSPathName p = path(name);
  LSPathName missing = path(tempName("missing"));
  LSFile f = nullptr;
  struct {
    LSPathName path;
    uint16_t mode;
    LSErrorCode code;
  } cases[] = {{missing, 1, LSErrFileNotFound}, {missing, 3, LSErrFileNotFound},
               {p, 0, LSErrBadParameter},       {p, 4, LSErrBadParameter},
               {p, 5, LSErrBadParameter},       {p, 8, LSErrBadParameter}};
  for (auto& c : cases)
    EXPECT_EQ(open(c.path, c.mode, &f), c.code) << "mode " << c.mode;
  ASSERT_EQ(open(p, LSFileModeRead, &f), 0u);
  EXPECT_EQ(raised([&] { LudoSupport_FileWrite(f, "x", 1); }), LSErrFileWrite)
      << "open for reading only";
  EXPECT_EQ(raised([&] { LudoSupport_FileSetEOF(f, 0); }), LSErrFileWrite);
  EXPECT_EQ(raised([&] { LudoSupport_FileOpen(nullptr, p, LSFileModeRead, nullptr); }),
            LSErrBadParameter);
  EXPECT_EQ(call([&] { return LudoSupport_FileNoteOpened(nullptr, missing, 0, 0); }),
            int32_t(LSErrFileNotFound))
      << "answers, never raises";
  EXPECT_EQ(call([&] { return LudoSupport_FileNoteOpened(nullptr, nullptr, 0, 0); }),
            int32_t(LSErrBadParameter));
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);
  EXPECT_EQ(slurp(name), "abc");
  LSPathName copy = call([&] { return LudoSupport_PathCopy(nullptr, p); });
  EXPECT_NE(copy, p);
  EXPECT_EQ(host::files::pathOf(copy), name);
  for (LSPathName x : {p, missing, copy})
    call([&] { LudoSupport_PathRelease(nullptr, x); });
}

TEST_F(HostFilesTest, AShortWriteIsReportedByItsCount) {
  LSPathName p = path(tempName("short.bin"));
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeWrite | LSFileModeCreate, &f), 0u);
  host::files::limitNextWrite(3);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "abcdef", 6); }), 3);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "XY", 2); }), 2) << "one write only";
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), 5);
  std::size_t open = host::files::liveFiles();
  host::files::closeOpenedFiles();
  EXPECT_EQ(host::files::liveFiles(), open - 1) << "files left open are closed at stop";
  call([&] { LudoSupport_PathRelease(nullptr, p); });
}

} // namespace
