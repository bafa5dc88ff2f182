// The host's file calls over POSIX: open modes, reads, writes, lengths and closing.
#include "host_calls.h"

#include "host/files/file.h"
#include "host/files/paths.h"
#include "host/files/temporaries.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using hosttest::call;
using hosttest::HostTest;
using hosttest::raised;

// Gives the tests short ways to name, fill and read files in the host's temporary folder, beside
// the host's own calls. A path from path() is a host object, and the test that makes it releases
// it.
class HostFilesTest : public HostTest {
protected:
  std::string tempName(const char* leaf) { return host::files::tempFolder() + "/" + leaf; }
  LSPathName path(const std::string& p) { return host::files::makePath(p); }
  static std::string slurp(const std::string& p) { return testenv::slurp(p); }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Returns the code that the host's open answers with. A raise would leave as a HostError, so the
  // test with a null result pointer goes through raised() instead.
  LSErrorCode open(LSPathName p, uint16_t mode, LSFile* f) {
    return call([&] { return LudoSupport_FileOpen(nullptr, p, mode, f); });
  }
};

// Six is write (2) plus create (4). The old text is longer than the new one, so anything left of
// it would show in the length.
TEST_F(HostFilesTest, ModeSixCreatesOrEmptiesAndWrites) {
  std::string name = tempName("report.html");
  put(name, "an old report that is longer");
  LSPathName p = path(name);
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeWrite | LSFileModeCreate, &f), 0u);
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), 0) << "emptied";
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "hello", 5); }), 5);
  // Moving to position 1 and writing two bytes overwrites in place: "hello" becomes "hELlo" and
  // the length stays 5.
  call([&] { LudoSupport_FileSetPos(f, 1); });
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "EL", 2); }), 2);
  char buf[8] = {};
  call([&] { LudoSupport_FileSetPos(f, 0); });
  // Eight bytes are asked for and five are there, so a read at the end gives a smaller count and
  // no error. The handle can be read although it was opened with write and create only.
  EXPECT_EQ(call([&] { return LudoSupport_FileRead(f, buf, 8); }), 5);
  EXPECT_EQ(std::string(buf, 5), "hELlo");
  // Cuts the file to "hE", the text found on disk after the close.
  call([&] { LudoSupport_FileSetEOF(f, 2); });
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), 2);
  EXPECT_EQ(call([&] { return LudoSupport_FileNoteOpened(nullptr, p, 0, 0); }), 0);
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);
  EXPECT_EQ(slurp(name), "hE");
  EXPECT_NE(raised([&] { LudoSupport_FileGetEOF(f); }), 0u) << "a closed file is gone";
  call([&] { LudoSupport_PathRelease(nullptr, p); });
}

// Seven adds read (1) to write and create, and then the open insists on a new file. Unlike mode
// six, it won't replace one that is there.
TEST_F(HostFilesTest, ModeSevenMakesANewPrivateFileOnly) {
  LSPathName p = call([] { return LudoSupport_TempPath(nullptr, nullptr); });
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeRead | LSFileModeWrite | LSFileModeCreate, &f), 0u);
  struct stat st;
  ASSERT_EQ(::stat(host::files::pathOf(p).c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  LSFile again = nullptr;
  // The first handle is still open here, so the file at the path is the test's own, and it is
  // refused all the same.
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
  // A missing file is an error for read (1) and for read with write (3), as neither creates. Modes
  // 0, 4, 5 and 8 are refused for an existing file: create counts only together with write.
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
  // Opening answers with a code, but writing to a file opened for reading raises, so these calls
  // go through raised().
  EXPECT_EQ(raised([&] { LudoSupport_FileWrite(f, "x", 1); }), LSErrFileWrite)
      << "open for reading only";
  EXPECT_EQ(raised([&] { LudoSupport_FileSetEOF(f, 0); }), LSErrFileWrite);
  EXPECT_EQ(raised([&] { LudoSupport_FileOpen(nullptr, p, LSFileModeRead, nullptr); }),
            LSErrBadParameter);
  // The answer is a signed number, so the code is cast before it is compared.
  EXPECT_EQ(call([&] { return LudoSupport_FileNoteOpened(nullptr, missing, 0, 0); }),
            int32_t(LSErrFileNotFound))
      << "answers, never raises";
  EXPECT_EQ(call([&] { return LudoSupport_FileNoteOpened(nullptr, nullptr, 0, 0); }),
            int32_t(LSErrBadParameter));
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);
  // The refused write and the refused change of length left the file as it was.
  EXPECT_EQ(slurp(name), "abc");
  LSPathName copy = call([&] { return LudoSupport_PathCopy(nullptr, p); });
  // The copy is a separate object for the same file, so it needs a release of its own below.
  EXPECT_NE(copy, p);
  EXPECT_EQ(host::files::pathOf(copy), name);
  for (LSPathName x : {p, missing, copy})
    call([&] { LudoSupport_PathRelease(nullptr, x); });
}

TEST_F(HostFilesTest, AShortWriteIsReportedByItsCount) {
  LSPathName p = path(tempName("short.bin"));
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeWrite | LSFileModeCreate, &f), 0u);
  // The limit holds for the next write only: 3 of 6 bytes are taken, then both of "XY", which
  // makes the length 5.
  host::files::limitNextWrite(3);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "abcdef", 6); }), 3);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "XY", 2); }), 2) << "one write only";
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), 5);
  std::size_t open = host::files::liveFiles();
  // Closes f without a call to FileClose, so the handle must not be used after this.
  host::files::closeOpenedFiles();
  EXPECT_EQ(host::files::liveFiles(), open - 1) << "files left open are closed at stop";
  call([&] { LudoSupport_PathRelease(nullptr, p); });
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
  // A folder that can't be opened gives an empty list, not an error.
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// A file created for writing takes its path's place only when it is closed whole; a link, a
// folder or a FIFO at the path is refused and left as it is; what did not take the place
// leaves nothing behind.
TEST_F(HostFilesTest, ACreatedFileReplacesARegularFileOnlyWhenWrittenWhole) {
  std::string folder = tempName("replace");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  std::string report = folder + "/report.html", kept = folder + "/kept.txt";
  put(report, "the earlier report");
  put(kept, "a file of the user's");

  LSPathName p = path(report);
  LSFile f = nullptr;
  ASSERT_EQ(open(p, LSFileModeWrite | LSFileModeCreate, &f), 0u);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "new", 3); }), 3);
  // The new text goes elsewhere until the close, so a reader of the path still sees the whole
  // earlier report.
  EXPECT_EQ(slurp(report), "the earlier report") << "untouched while it is written";
  // The file names the path it was opened with, not the place where its text is being gathered.
  EXPECT_EQ(host::files::pathOf(call([&] { return LudoSupport_FileGetPath(f); })), report);
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);
  EXPECT_EQ(slurp(report), "new");

  // A write the disk did not take: the close fails, the earlier file stays.
  host::files::clearWriteFailure();
  ASSERT_EQ(open(p, LSFileModeWrite | LSFileModeCreate, &f), 0u);
  // Two of seven bytes are taken. The next write succeeds in full, but the loss is remembered: the
  // close answers with an error and "new" stays in place.
  host::files::limitNextWrite(2);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "partial", 7); }), 2);
  EXPECT_EQ(call([&] { return LudoSupport_FileWrite(f, "more", 4); }), 4);
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), int32_t(LSErrFileWrite));
  EXPECT_EQ(slurp(report), "new");
  // The failure is kept with the path the caller gave, so a message can name the file that the
  // user knows.
  EXPECT_EQ(host::files::lastWriteFailure().path, report);
  EXPECT_EQ(host::files::lastWriteFailure().reason, "No space left on device");
  call([&] { LudoSupport_PathRelease(nullptr, p); });

  std::string link = folder + "/link.html", fifo = folder + "/fifo.html",
              sub = folder + "/sub.html";
  // The link points at kept.txt, so a write that followed it would change that file; its text is
  // checked at the end.
  ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  for (const std::string& at : {link, fifo, sub}) {
    LSPathName q = path(at);
    EXPECT_EQ(open(q, LSFileModeWrite | LSFileModeCreate, &f), LSErrFileOpen) << at;
    // f still holds the handle closed above when the first of these opens is tried, so null shows
    // that a refused open clears it.
    EXPECT_EQ(f, nullptr);
    call([&] { LudoSupport_PathRelease(nullptr, q); });
  }
  // Nor does a file that exists open for reading when it is not a regular one: a FIFO would
  // wait for a writer for ever.
  for (const std::string& at : {fifo, sub}) {
    LSPathName q = path(at);
    EXPECT_EQ(open(q, LSFileModeRead, &f), LSErrFileOpen) << at;
    EXPECT_EQ(open(q, LSFileModeRead | LSFileModeWrite, &f), LSErrFileOpen) << at;
    call([&] { LudoSupport_PathRelease(nullptr, q); });
  }
  EXPECT_EQ(slurp(kept), "a file of the user's");
  struct stat st;
  // lstat looks at the link itself, where stat would follow it to kept.txt and miss a link that
  // had been replaced.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::vector<std::string> names = namesIn(folder);
  // The five are report.html, kept.txt, link.html, fifo.html and sub.html.
  EXPECT_EQ(names.size(), 5u) << "no temporary is left beside them";

  // A file left open when the host stops never takes its path's place.
  ASSERT_EQ(open(p = path(folder + "/never.html"), LSFileModeWrite | LSFileModeCreate, &f), 0u);
  host::files::closeOpenedFiles();
  // Still five: neither never.html nor the file that held its text is left in the folder.
  EXPECT_EQ(namesIn(folder).size(), 5u);
  call([&] { LudoSupport_PathRelease(nullptr, p); });
  std::system(("rm -rf '" + folder + "'").c_str());
}

// What a second interrupt removes before ludo ends: the noted files, and the noted folders
// with the files in them; a forgotten one stays.
TEST_F(HostFilesTest, NotedTemporariesAreRemovedTogether) {
  // One case of each kind: a folder with files in it, a loose file, and a file that is noted and
  // then forgotten.
  std::string folder = tempName("gathered"), loose = tempName(".ludo-write-x"),
              kept = tempName("kept.html");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  put(folder + "/a.html", "a");
  put(folder + "/.b", "b");
  put(loose, "half");
  put(kept, "whole");
  // The second argument tells a folder from a file, and for a folder the files in it are removed
  // too. One of them is a dot file, which must not be passed over, or the folder would not be
  // empty and would stay.
  EXPECT_TRUE(host::files::noteTemporary(folder, true));
  EXPECT_TRUE(host::files::noteTemporary(loose, false));
  EXPECT_TRUE(host::files::noteTemporary(kept, false));
  // Forgetting has to come before the removal; it is what a file needs once it is finished and
  // should last.
  host::files::forgetTemporary(kept);
  host::files::removeTemporaries();
  struct stat st;
  // lstat fails for a path that no longer exists, so a result other than 0 means removed.
  EXPECT_NE(::lstat(folder.c_str(), &st), 0);
  EXPECT_NE(::lstat(loose.c_str(), &st), 0);
  EXPECT_EQ(slurp(kept), "whole");
  // A path that doesn't fit is refused with false and not cut short, as a shortened path could
  // name another file.
  EXPECT_FALSE(host::files::noteTemporary(std::string(5000, 'x'), false)) << "too long";
}

} // namespace
