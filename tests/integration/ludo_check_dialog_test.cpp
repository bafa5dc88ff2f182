// `ludo check --dialog`: the check's options dialog answered by a script: the report left
// out, a range by labels, a range refused, a cancel.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testenv::fixture;
using testenv::slurp;

using testenv::labelledPdf;

// Runs the `ludo check` dialog from scripts inside a folder made for each test, and judges a run
// by its output, its error text and whether l.html appears. Runs within one test share that
// folder: the script and err.txt are rewritten each time, but a report stays, so a check that none
// was written must come before a run that writes one.
class LudoCheckDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ludo-check-dialog-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left; an old l.html would upset the
    // checks for a missing report.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "l.pdf", std::ios::binary) << labelledPdf(4);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // ludo check l.pdf --dialog with this script, in the test's own folder.
  testenv::ProcessRun check(const std::string& script) {
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the shell starts.
    std::ofstream(dir_ / "s.txt") << script;
    // The cd lets the command use bare file names and puts l.html and err.txt in the test's
    // folder.
    return testenv::runShell("cd '" + dir_.string() +
                                 "' && '" VETTLERS_LUDO_PATH
                                 "' check l.pdf --dialog --script s.txt 2>err.txt",
                             testenv::Output::Apart);
  }
  std::string err() { return slurp((dir_ / "err.txt").string()); }
  fs::path dir_;
};

TEST_F(LudoCheckDialogTest, TheDialogsChoicesRunTheCheck) {
  testenv::ProcessRun r = check("dialog 1\n  click 'crlg'\n  click 1\n");
  EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out << err();
  EXPECT_FALSE(fs::exists(dir_ / "l.html")) << "the report was left out";

  // The range ends are page labels: "ii" to "1" is accepted here, while "1" to "i" is refused in
  // the next test.
  r = check("dialog 1\n  click 'slct'\n  text 'FrPg' \"ii\"\n  text 'ToPg' \"1\"\n  click 1\n");
  EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out << err();
  EXPECT_EQ(err().find("Invalid page range"), std::string::npos) << err();
  EXPECT_TRUE(fs::exists(dir_ / "l.html"));
}

TEST_F(LudoCheckDialogTest, ARefusedRangeOrACancelRunsNothing) {
  testenv::ProcessRun r =
      check("dialog 1\n  click 'slct'\n  text 'FrPg' \"1\"\n  text 'ToPg' \"i\"\n  click 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(err().find("Invalid page range specified."), std::string::npos) << err();
  EXPECT_NE(err().find("the check was cancelled"), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir_ / "l.html"));

  // The redirect empties err.txt first, so the message found below comes from this run.
  r = check("dialog 1\n  click 2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(err().find("the check was cancelled"), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir_ / "l.html"));
}

} // namespace
