// Where `ludo check` writes its reports, and what it never touches: a report goes where the
// user asked or, by default, beside the name of its document; it never takes the place of a
// document checked, of a file of another name, of a link, a FIFO or a folder; a report that
// could not be written whole leaves nothing behind; a report folder that is not there is told
// once for each document, in words.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testenv::fixture;
using testenv::slurp;

int lines(const std::string& text) {
  int n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

class LudoCheckPlaces : public ::testing::Test {
protected:
  void SetUp() override { fs::copy_file(fixture("check_findings.pdf"), dir_ / "t.pdf"); }
  // ludo with these arguments in the test's folder, after the shell commands `before`; a run
  // that would wait for ever ends after a minute (status 124).
  testenv::ProcessRun ludo(const std::string& args, const std::string& before = "") {
    return testenv::runShell("cd '" + dir_.string() + "' && " + before +
                                 " exec timeout 60 '" VETTLERS_LUDO_PATH "' " + args,
                             testenv::Output::Apart);
  }
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  std::string read(const std::string& rel) { return slurp((dir_ / rel).string()); }
  // The names in the test's folder and its sub-folders, of every kind, sorted.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator();
         ++it)
      out.push_back(it->path().lexically_relative(dir_).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  bool isReport(const std::string& rel) {
    return read(rel).find("Accessibility Report for") != std::string::npos;
  }
  testenv::ScratchFolder scratch_;
  fs::path dir_{scratch_.path()};
};

// A report goes where it was asked for and nowhere else; a PDF that has a report's name keeps
// its bytes.
TEST_F(LudoCheckPlaces, AReportGoesWhereAskedAndTakesNoOtherFilesPlace) {
  put("c/t.html", "a file of the user's");
  testenv::ProcessRun r = ludo("check t.pdf --report c/mine.html");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(isReport("c/mine.html"));
  EXPECT_EQ(read("c/t.html"), "a file of the user's");

  fs::copy_file(dir_ / "t.pdf", dir_ / "doc.html");
  std::string pdf = read("doc.html");
  r = ludo("check doc.html");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(read("doc.html"), pdf) << "the document is not its own report";
  EXPECT_TRUE(isReport("doc-2.html"));
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "c/mine.html", "c/t.html", "doc-2.html",
                                               "doc.html", "t.pdf"}))
      << "nothing else is made or left";
}

// A report path that is a document checked, the output, a link, a FIFO or a folder is refused
// before anything is checked, in one line; what it names is left as it is.
TEST_F(LudoCheckPlaces, APlaceThatIsNoReportsIsRefusedAndLeftAsItIs) {
  put("kept.txt", "a file of the user's");
  ASSERT_EQ(::symlink("kept.txt", (dir_ / "link.html").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.html").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.html");
  std::string pdf = read("t.pdf");
  struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"check t.pdf --report t.pdf", "the report t.pdf is the document checked"},
      {"check t.pdf --report ./t.pdf", "is the document checked"},
      {"check t.pdf --comments -o out.pdf --report out.pdf", "the report out.pdf is the output"},
      {"check t.pdf --report link.html",
       "cannot write the report link.html: it is a symbolic link"},
      {"check t.pdf --report fifo.html", "cannot write the report fifo.html: it is not a regular"},
      {"check t.pdf --report folder.html", "cannot write the report folder.html: it is a folder"},
      {"check t.pdf --report none/r.html", "the folder none does not exist"},
  };
  for (const auto& c : cases) {
    testenv::ProcessRun r = ludo(c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args << ": nothing was checked";
    EXPECT_EQ(r.err.rfind("ludo check: ", 0), 0u) << c.args << "\n" << r.err;
    EXPECT_EQ(lines(r.err), 1) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_EQ(read("t.pdf"), pdf);
  EXPECT_EQ(read("kept.txt"), "a file of the user's");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.html"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.html"));
  EXPECT_EQ(names(), (std::vector<std::string>{"fifo.html", "folder.html", "kept.txt", "link.html",
                                               "t.pdf"}));

  // The report a check names after its document does not go through a link left in its place.
  ::unlink((dir_ / "link.html").c_str());
  ASSERT_EQ(::symlink("kept.txt", (dir_ / "t.html").c_str()), 0);
  testenv::ProcessRun r = ludo("check t.pdf");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "ludo check: the report t.html was not written: it is a symbolic link\n");
  EXPECT_EQ(read("kept.txt"), "a file of the user's");
  EXPECT_TRUE(fs::is_symlink(dir_ / "t.html"));
}

// A disk that takes no more: the check says so once, in the system's words, and leaves no part
// of a report, nor takes an earlier report's place. (A limit on the size of files written stands
// in for a full disk.)
TEST_F(LudoCheckPlaces, AReportThatCouldNotBeWrittenLeavesNothing) {
  put("t.html", "an earlier report");
  testenv::ProcessRun r = ludo("check t.pdf", "trap '' XFSZ; ulimit -f 2;");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "ludo check: the report t.html could not be written: File too large\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read("t.html"), "an earlier report");
  EXPECT_EQ(names(), (std::vector<std::string>{"t.html", "t.pdf"}));
}

// A report folder that is not there: one line for each document, in words, and nothing checked.
TEST_F(LudoCheckPlaces, AMissingReportFolderIsToldOnceForEachDocument) {
  fs::copy_file(dir_ / "t.pdf", dir_ / "u.pdf");
  testenv::ProcessRun r = ludo("check t.pdf u.pdf --report nofolder");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ludo check: t.pdf: the report folder nofolder does not exist\n"
                   "ludo check: u.pdf: the report folder nofolder does not exist\n");
  EXPECT_FALSE(fs::exists(dir_ / "nofolder"));

  // A folder that is there takes the batch's reports, each under its document's name.
  fs::create_directories(dir_ / "out");
  r = ludo("check t.pdf u.pdf --report out");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(isReport("out/t.html"));
  EXPECT_TRUE(isReport("out/u.html"));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"out", "out/t.html", "out/u.html", "t.pdf", "u.pdf"}));
}

} // namespace
