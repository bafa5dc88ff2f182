// `ludo check` on real files: its exit status, the summary it prints, the report it writes
// (named after the document, or as --report says), page ranges by number and by label, and a
// batch over documents of the same name in different folders.
#include "plugin/acccheck/AccCheckList.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testenv::fixture;
using testenv::slurp;

using testenv::labelledPdf;

class LudoCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ludo-check-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // ludo check with these arguments, run in the test's own folder.
  testenv::ProcessRun check(const std::string& args) {
    return testenv::runShell("cd '" + dir_.string() + "' && '" VETTLERS_LUDO_PATH "' check " +
                                 args + " 2>err.txt",
                             testenv::Output::Apart);
  }
  std::string err() { return slurp((dir_ / "err.txt").string()); }
  std::string write(const std::string& rel, const std::string& bytes) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(LudoCheckTest, TheExitStatusSaysWhetherProblemsWereFound) {
  testenv::ProcessRun clean = check("'" + fixture("check_clean.pdf") + "'");
  EXPECT_EQ(clean.status, 0) << clean.out << err();
  EXPECT_EQ(clean.out, "The checker found no problems in this document.\n");
  EXPECT_NE(slurp((dir_ / "check_clean.html").string()).find("no problems"), std::string::npos);

  testenv::ProcessRun untagged = check("'" + fixture("sample.pdf") + "' --no-report");
  EXPECT_EQ(untagged.status, 3) << untagged.out << err();
  EXPECT_NE(untagged.out.find("no valid structure tree"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "sample.html"));

  for (const char* bad : {"", "--pages 3-1 x.pdf", "--only nothing x.pdf",
                          "x.pdf --pages 1-2 --labels i-ii", "x.pdf -o out.pdf"}) {
    testenv::ProcessRun r = check(bad);
    EXPECT_EQ(r.status, 2) << bad << ": " << err();
  }
  // As the menu item runs it: the summary the user sees, and the same status.
  testenv::ProcessRun dialog = check("'" + fixture("check_clean.pdf") + "' --dialog");
  EXPECT_EQ(dialog.status, 0) << dialog.out << err();
  EXPECT_EQ(dialog.out, "The checker found no problems in this document.\n");
  testenv::ProcessRun missing = check("'" + (dir_ / "none.pdf").string() + "'");
  EXPECT_EQ(missing.status, 1);
  testenv::ProcessRun help = check("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("3 when it found problems"), std::string::npos);
  // Every check's word is in the usage, with its note on the same line, and taken by --only;
  // the lines the list is wrapped to are as wide as the rest of the usage at most.
#define ACC_CHECK_WORD(Name, option, key, item, line, desc, note) {option, note},
  for (auto [word, note] :
       std::vector<std::pair<std::string, std::string>>{ACC_CHECK_LIST(ACC_CHECK_WORD)}) {
    EXPECT_NE(help.out.find(note.empty() ? word : word + " (" + note + ")"), std::string::npos)
        << word;
    EXPECT_NE(check("--only " + word + " x.pdf").status, 2) << word;
  }
#undef ACC_CHECK_WORD
  std::istringstream lines(help.out);
  for (std::string l; std::getline(lines, l);)
    EXPECT_LE(l.size(), 88u) << l;
}

TEST_F(LudoCheckTest, TheReportGoesWhereItIsNamedAndAnUnwritableFolderIsNamed) {
  std::string doc = write("in/a.b.pdf", labelledPdf(3));
  testenv::ProcessRun r = check("'" + doc + "' --report out/r.html");
  EXPECT_EQ(r.status, 1) << "no folder out yet";
  fs::create_directories(dir_ / "out");
  r = check("'" + doc + "' --report out/r.html");
  EXPECT_EQ(r.status, 0) << r.out << err();
  EXPECT_TRUE(fs::exists(dir_ / "out" / "r.html"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "a.b.html"));

  testenv::ProcessRun bad = check("'" + doc + "' --report missing/r.html");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(err().find("missing"), std::string::npos) << err();
}

TEST_F(LudoCheckTest, PageRangesByNumberAndByLabel) {
  std::string doc = write("l.pdf", labelledPdf(4));
  struct Case {
    const char* args;
    int status;
  } cases[] = {{"--labels i-ii", 0}, {"--labels ii-1", 0}, {"--pages 2-3", 0},
               {"--labels 1-i", 1},  {"--labels x-1", 1},  {"--pages 1-9", 2}};
  for (const Case& c : cases) {
    testenv::ProcessRun r = check("'" + doc + "' --no-report " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out << err();
  }
}

TEST_F(LudoCheckTest, ABatchGivesDocumentsOfTheSameNameReportsOfTheirOwn) {
  std::string a = write("a/same.pdf", labelledPdf(1));
  std::string b = write("b/same.pdf", labelledPdf(2));
  std::string c = fixture("sample.pdf");
  fs::create_directories(dir_ / "reports");
  testenv::ProcessRun r = check("'" + a + "' '" + b + "' '" + c + "' --report reports");
  EXPECT_EQ(r.status, 3) << r.out << err();
  EXPECT_NE(r.out.find(a + ":\nThe checker found no problems"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c + ":\nThe checker found problems"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "reports" / "same.html"));
  EXPECT_TRUE(fs::exists(dir_ / "reports" / "same-2.html"));
  EXPECT_TRUE(fs::exists(dir_ / "reports" / "sample.html"));
}

TEST_F(LudoCheckTest, StructureFindingsReachTheSummary) {
  // Chain1 is mapped through Chain2 to Figure and has no alternate text.
  testenv::ProcessRun tagged = check("'" + fixture("struct_tagged.pdf") + "' --no-report");
  EXPECT_EQ(tagged.status, 3) << tagged.out << err();
  EXPECT_NE(tagged.out.find("1 figure(s) without alternate text"), std::string::npos) << tagged.out;

  testenv::ProcessRun checks = check("'" + fixture("struct_checks.pdf") + "' --no-report");
  EXPECT_EQ(checks.status, 3) << checks.out << err();
  EXPECT_NE(checks.out.find("2 figure(s) without alternate text"), std::string::npos) << checks.out;

  // A Figure without any content has no page; with comments asked for, the run still ends
  // with its findings rather than failing.
  testenv::ProcessRun comments =
      check("'" + fixture("struct_pages.pdf") + "' --no-report --comments -o out.pdf");
  EXPECT_EQ(comments.status, 3) << comments.out << err();
  EXPECT_NE(comments.out.find("3 figure(s) without alternate text"), std::string::npos)
      << comments.out;

  // The report's lines lead to each element's page and box: figP4's square on page 5.
  testenv::ProcessRun report =
      check("'" + fixture("struct_pages.pdf") + "' --report r.html --pages 5-5");
  EXPECT_EQ(report.status, 3) << report.out << err();
  std::string html = slurp((dir_ / "r.html").string());
  EXPECT_NE(html.find("#page=5&highlight=420,470,140,100\""), std::string::npos) << html;
}

TEST_F(LudoCheckTest, WhatIsWrongWithATreeIsSaidAndWhatCanBeReachedIsChecked) {
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"struct_parent_loop.pdf", "the parents of some elements loop"},
      {"struct_kid_loop.pdf", "some of its elements contain themselves, so the tree loops"},
      {"struct_too_deep.pdf", "nests deeper than 1,024 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testenv::ProcessRun r = check("'" + fixture(c.file) + "' --no-report");
    EXPECT_EQ(r.status, 3) << r.out << err();
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 figure(s) without alternate text"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not tagged"), std::string::npos) << r.out;
  }
}

} // namespace
