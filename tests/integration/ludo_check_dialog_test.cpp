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

// A tagged document of n pages labelled i, ii, 1, 2, ... (written by hand: offsets exact).
std::string labelledPdf(int n) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> "
      "/StructTreeRoot << /Type /StructTreeRoot >> /MarkInfo << /Marked true >> >>"};
  std::string kids;
  for (int i = 0; i < n; ++i)
    kids += std::to_string(3 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  for (int i = 0; i < n; ++i)
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font "
                     "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

class LudoCheckDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ludo-check-dialog-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "l.pdf", std::ios::binary) << labelledPdf(4);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // ludo check l.pdf --dialog with this script, in the test's own folder.
  testenv::ProcessRun check(const std::string& script) {
    std::ofstream(dir_ / "s.txt") << script;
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

  r = check("dialog 1\n  click 2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(err().find("the check was cancelled"), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir_ / "l.html"));
}

} // namespace
