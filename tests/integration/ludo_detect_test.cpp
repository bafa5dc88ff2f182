// `ludo detect`: what it prints, what it writes and leaves alone, its saved options, the run
// through the menu item's dialogs, and its usage errors.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using LudoRun = testenv::ProcessRun;
using testenv::fixture;
using testenv::slurp;

// Drives `ludo detect` as a separate process and judges it by exit status, printed text and the
// files it leaves. Each test gets a folder of its own, made before the test and deleted after it,
// for inputs, outputs and dialog answers. Its config subfolder holds ludo's preferences, so a
// choice saved by one run reaches the later runs of the same test but no other test. The statuses
// expected are 0 for a finished run, 1 for a failed one and 2 for bad usage.
class LudoDetect : public ::testing::Test {
protected:
  void SetUp() override {
    // The test name and process id keep tests that run in parallel processes out of each other's
    // folders.
    dir = std::string(::testing::TempDir()) + "ludo_detect_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
          std::to_string(getpid());
    // The folder is emptied first because process ids recur and an earlier run may have left one
    // behind. A failure here is fatal, so the test body does not run without its folder.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/config'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Runs ludo detect with its preferences in this test's folder; stdout and stderr together.
  LudoRun ludo(const std::string& args) {
    // Merged output lets the tests look for results and error messages alike in r.out.
    return testenv::runLudo("detect " + args, testenv::Output::Merged, dir + "/config");
  }
  std::string path(const std::string& name) { return dir + "/" + name; }
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // ludo is started.
  void write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

  std::string dir;
};

// The added newline ties the text to the end of a printed line; what stands before it on that line
// is left open.
bool has(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

TEST_F(LudoDetect, AnAnalysisPrintsOneLinePerKindFound) {
  struct Case {
    const char* file;
    std::vector<const char*> lines;
  } cases[] = {
      {"detect_all.pdf",
       {"Detect and Remove - Analysis completed successfully.", "7 JavaScript Action(s) Found",
        "10 Comment(s) Found", "1 Embedded Data Object(s) Found", "3 Alternate Image(s) Found",
        "2 Web Link(s) Found", "2 External Document Link(s) Found", "2 Launch Action(s) Found",
        "2 Form Submission(s) Found", "1 Form Import(s) Found", "1 Form Reset(s) Found"}},
      {"detect_hostile.pdf", {"43 JavaScript Action(s) Found", "1 Web Link(s) Found"}},
      {"one_page.pdf", {"Detect and Remove - No objects were found."}},
  };
  for (const Case& c : cases) {
    LudoRun r = ludo(fixture(c.file));
    // Finding nothing is a success too: one_page.pdf must also end with 0.
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* l : c.lines)
      EXPECT_TRUE(has(r.out, l)) << c.file << " lacks \"" << l << "\":\n" << r.out;
  }
}

TEST_F(LudoDetect, ARemovalWritesACleanFileAndLeavesTheInput) {
  std::string in = path("in.pdf"), out = path("out.pdf");
  // The test works on a copy because its last step overwrites the input, which must not happen to
  // the shared fixture.
  ASSERT_EQ(std::system(("cp '" + fixture("detect_all.pdf") + "' '" + in + "'").c_str()), 0);
  std::string before = slurp(in);
  LudoRun r = ludo("'" + in + "' --remove javascript,links -o '" + out + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Detect and Remove - Removal completed successfully."));
  EXPECT_TRUE(has(r.out, "7 JavaScript Action(s), All Removed"));
  EXPECT_TRUE(has(r.out, "2 Web Link(s), All Removed"));
  EXPECT_EQ(slurp(in), before);
  EXPECT_EQ(testenv::qpdfCheck(out), 0);
  // Analysing the output shows what was really removed: the two chosen kinds are gone, while the
  // 10 comments and 2 form submissions keep the counts of the full analysis.
  LudoRun again = ludo("'" + out + "'");
  EXPECT_EQ(again.out.find("JavaScript"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Web Link"), std::string::npos) << again.out;
  EXPECT_TRUE(has(again.out, "10 Comment(s) Found")) << again.out;
  EXPECT_TRUE(has(again.out, "2 Form Submission(s) Found")) << again.out;
  // Options may stand before the file: the kinds are never taken for it.
  LudoRun first = ludo("--remove javascript -o '" + path("first.pdf") + "' '" + in + "'");
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_TRUE(has(first.out, "7 JavaScript Action(s), All Removed")) << first.out;

  // Named as the output, the input is the file that changes.
  r = ludo("'" + in + "' --remove idcAltImage -o '" + in + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  // `before` still holds the bytes from the start of the test, as the earlier runs wrote to other
  // files.
  EXPECT_NE(slurp(in), before);
  EXPECT_EQ(ludo("'" + in + "'").out.find("Alternate Image"), std::string::npos);
}

TEST_F(LudoDetect, ADocumentThatRefusesChangesCanBeAnalysedButNotCleaned) {
  std::string out = path("out.pdf");
  EXPECT_EQ(ludo(fixture("restricted.pdf")).status, 0);
  LudoRun r = ludo(fixture("restricted.pdf") + " --remove all -o '" + out + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the document cannot be modified"), std::string::npos) << r.out;
  // access() answers 0 only if the path can be reached, so any other value means no output was
  // made.
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "a document that was not cleaned was written";
}

TEST_F(LudoDetect, TheDialogsRunAsFromTheMenuAndTheirChoiceIsKept) {
  // Untick everything but the scripts, analyse, then close.
  std::string script = path("answers.txt");
  // The blocks answer dialogs 2, 3 and 2 again: the first dialog is expected back once the
  // analysis has been shown.
  write(script, "dialog 2\n  click 3003\n  click 3001\n  click 3004\n  click 3006\n"
                "  click 2501\ndialog 3\n  click 1\ndialog 2\n  click 2002\n");
  std::string out = path("out.pdf");
  LudoRun r =
      ludo(fixture("detect_all.pdf") + " --dialog --script '" + script + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Detect and Remove - Analysis completed successfully.")) << r.out;
  EXPECT_TRUE(has(r.out, "7 JavaScript Action(s) Found")) << r.out;
  EXPECT_EQ(r.out.find("Comment"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nothing was removed"), std::string::npos) << r.out;
  // An output was named, but an analysis alone must not create it. This also ensures that the file
  // checked after the removal below comes from that removal.
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  // The next analysis uses the choice the dialog kept.
  LudoRun next = ludo(fixture("detect_all.pdf"));
  // This run has no --dialog and names no kinds; only the shared config folder can tell it to look
  // for scripts alone.
  EXPECT_TRUE(has(next.out, "7 JavaScript Action(s) Found")) << next.out;
  EXPECT_EQ(next.out.find("Comment"), std::string::npos) << next.out;

  // Remove from the dialog: the output holds the result.
  write(script, "dialog 2\n  click 2500\ndialog 3\n  click 1\ndialog 2\n  close\n");
  r = ludo(fixture("detect_all.pdf") + " --dialog --script '" + script + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  // The script ticked nothing this time, so the removal works with the choice kept from the first
  // dialog.
  EXPECT_TRUE(has(r.out, "7 JavaScript Action(s), All Removed")) << r.out;
  EXPECT_EQ(testenv::qpdfCheck(out), 0);
  // Closing at once runs nothing, whatever the last choice was.
  write(script, "dialog 2\n  click 2002\n");
  r = ludo(fixture("detect_all.pdf") + " --dialog --script '" + script + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  // The result headings begin with this text, so its absence shows that neither an analysis nor a
  // removal ran.
  EXPECT_EQ(r.out.find("Detect and Remove -"), std::string::npos) << r.out;
}

TEST_F(LudoDetect, BadUsageIsExplained) {
  struct Case {
    // A std::string, since the arguments are joined at run time and a pointer into the joined text
    // would dangle; the expected messages are literals.
    std::string args;
    const char* says;
  } cases[] = {
      {fixture("detect_all.pdf") + " --remove javascript", "--remove needs -o OUT.pdf"},
      {fixture("detect_all.pdf") + " --remove scripts -o x.pdf", "unknown kind 'scripts'"},
      {fixture("detect_all.pdf") + " --remove , -o x.pdf", "at least one kind"},
      {fixture("detect_all.pdf") + " -o x.pdf", "-o needs --remove or --dialog"},
      {fixture("detect_all.pdf") + " --script s.txt", "--script needs --dialog"},
      {"", "no PDF file given"},
  };
  for (const Case& c : cases) {
    LudoRun r = ludo(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  LudoRun missing = ludo(path("missing.pdf"));
  // The arguments are well formed here, so a missing file counts as a failed run, 1, and not as
  // bad usage, 2.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("file not found"), std::string::npos) << missing.out;
}

} // namespace
