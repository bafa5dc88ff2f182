// `ludo info FILE.pdf`: the document facts, and the exit status and stderr line of a file it
// cannot open.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testenv::fixture;

// Runs `ludo info` once per table row and looks for each expected text in r.out, failure messages
// included, so it needs runLudo's default mode to gather stderr there.
TEST(LudoInfoDocument, PrintsTheFactsOfTheDocument) {
  struct Case {
    const char* file;
    const char* args;
    int status;
    // Each text must match with its padding: the blanks after "pages:" are part of it.
    std::vector<std::string> says;
  } cases[] = {
      {"sample.pdf",
       "",
       0,
       {"pages:      3", "version:    1.3", "linearized: false", "encrypted:  false"}},
      {"linearized.pdf", "", 0, {"pages:      3", "linearized: true"}},
      {"encrypted.pdf", "--password user", 0, {"encrypted:  true"}},
      {"encrypted.pdf", "", 1, {"encrypted.pdf: the document needs a password"}},
      {"not_pdf.pdf", "", 1, {"not_pdf.pdf: not a PDF file"}},
      {"missing.pdf", "", 1, {"missing.pdf: file not found"}},
      {"broken_xref.pdf", "", 0, {"ludo: warning: ", "pages:      1"}},
  };
  for (const Case& c : cases) {
    testenv::ProcessRun r = testenv::runLudo("info " + fixture(c.file) + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.file << "\n" << r.out;
    for (const std::string& s : c.says)
      EXPECT_NE(r.out.find(s), std::string::npos) << c.file << ": no \"" << s << "\" in\n" << r.out;
  }
  // The word after --password is taken as its value, so "x" is no file name and the run ends as
  // bad usage, 2.
  EXPECT_EQ(testenv::runLudo("info --password x").status, 2);
}

} // namespace
