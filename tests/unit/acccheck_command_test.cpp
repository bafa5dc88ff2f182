// The command "AccessibilityCheck" through the host's command protocol: its parameters and
// description lines, whole runs by name (pages, ranges by label, progress, the summary), a
// host error inside a page, batch sequences over several documents and their report names,
// and the menu items' places.
#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/faults.h"
#include "host/core/host.h"
#include "host/core/table.h"
#include "host/files/file.h"
#include "host/files/paths.h"
#include "host/pdmodel/pdmodel.h"
#include "host/text/text.h"
#include "host/view/alerts.h"
#include "host/view/documents.h"
#include "host/view/features.h"
#include "plugin/acccheck/AccCheck.h"
#include "plugin/acccheck/AccCheckCmd.h"
#include "plugin/acccheck/AccCheckData.h"
#include "plugin/acccheck/AccCheckDocTests.h"
#include "plugin/acccheck/AccPageChecks.h"
#include "plugin/acccheck/AccStructChecks.h"
#include "plugin/dialogs/CLudoQDMDialog.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/talm/talmstring.h"
#include "tests/unit/spaceaudit_env.h"
#include "tests/support/files.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace cmds = host::commands;
namespace fs = std::filesystem;

// n pages without content; with labels, pages 0 and 1 are "i" and "ii" and the rest count from "1".
std::string pagesPdf(int n, bool labels, const std::string& catalogExtra = "") {
  // Maps object numbers to bodies. Page i becomes object 10 + i, clear of the catalog at 1 and the
  // page tree at 2, so n = 3 gives the kids 10, 11 and 12. With n = 0 the page tree is still
  // written, with empty Kids and Count 0, which the zero-page test relies on.
  std::map<int, std::pair<int, std::string>> o;
  std::string kids;
  for (int i = 0; i < n; ++i) {
    // A font in the resources, so that the document counts as having fonts; no content.
    o[10 + i] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                    "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"};
    kids += std::to_string(10 + i) + " 0 R ";
  }
  std::string pl = labels ? " /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >>" : "";
  o[1] = {0, "<< /Type /Catalog /Pages 2 0 R" + pl + catalogExtra + " >>"};
  o[2] = {0, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>"};
  return satest::pdfOf(o);
}

// Passed as catalogExtra to make a document count as tagged. A document built without it, or
// without structTree below, gets the finding "no valid structure tree", so a test that expects no
// problems has to pass one of the two.
const char* kTagged = " /StructTreeRoot << /Type /StructTreeRoot >> /MarkInfo << /Marked true >>";

// Drives the command through the handle cmd_, as a host would. A test opens documents with open(),
// sets parameters with params(), runs with runOn() and then reads the reports and progress events
// the host recorded. Reports go to folder_ and documents to folder_/docs, so a test can look for a
// report without meeting its document.
class AccCheckCommandTest : public satest::AuditTest {
protected:
  void SetUp() override {
    // The offered features are settled before the library is attached. The XFA test keeps the same
    // order when it offers its own set, and TearDown clears them again so that they don't reach
    // the next test.
    host::features::offer({});
    AuditTest::SetUp();
    // The process id and the test name together keep test programs running side by side out of
    // each other's reports. The removal just after clears what an earlier process with the same id
    // may have left.
    folder_ = fs::temp_directory_path() /
              ("acccheck-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    cmds::setDefaultFolder(folder_.string());
    start();
  }
  // Runs the library's export, import and initialise callbacks in that order, each of which must
  // answer 1, and then looks the command up by name. A test that restarts the library calls this
  // again, which also replaces cmd_ with the handle of the new registration. A failed assertion
  // here returns from start() only, not from the test that called it.
  void start() {
    CLudoQDMDialog::ForgetQDMSuites();
    ASSERT_EQ(host::guarded([] { return PIVettlersExportHFTs(); }), 1);
    ASSERT_EQ(host::guarded([] { return PIVettlersImportReplaceAndRegister(); }), 1);
    ASSERT_EQ(host::guarded([] { return PIVettlersInit(); }), 1);
    cmd_ = cmds::findGlobal("AccessibilityCheck");
    ASSERT_NE(cmd_, nullptr);
  }
  // Ends the command handlers while the library is still set up, then unloads it. A test that
  // calls this itself must attach and start the library again before it ends, because TearDown
  // calls it once more.
  void stop() {
    cmds::terminateHandlers();
    host::guarded([] { PIVettlersUnload(); });
  }
  void TearDown() override {
    // Zero switches a planned cancel off, so one set by a test that failed halfway cannot end a
    // run of the next test.
    cmds::cancelAfterQueries(0);
    stop();
    AuditTest::TearDown();
    host::features::offer({});
    fs::remove_all(folder_);
  }
  // A document of these bytes written as folder_/sub/name, opened as a viewer document.
  cmds::Document open(const std::string& bytes, const std::string& name = "doc.pdf",
                      const std::string& sub = "") {
    // The sub folder lets two documents share a file name, as the batch test needs. The output
    // stream below is a temporary, so the file is flushed and closed before the viewer opens it.
    fs::path dir = folder_ / "docs" / sub;
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    LVDoc lv = host::view::openViewerDocument(path);
    return {lv, host::kel::pdDocOf(host::kel::documentOf(lv))};
  }
  // Builds the command's parameters from plain strings and picks the type from the look of the
  // value: "true" and "false" become booleans, digits alone become an integer, and the rest
  // becomes text. So {"Pages", "2"} is stored as the number 2 but {"ToPage", "2"} as the text "2".
  // A path cannot be given this way; the test with an unwritable folder fills its cabinet by hand.
  // The cabinet is destroyed here once setParams has returned.
  void params(const std::vector<std::pair<std::string, std::string>>& kv) {
    LSCab cab = host::cabinet::make();
    for (const auto& [k, v] : kv) {
      // Page labels are texts whatever they look like.
      bool label = k == "FromPage" || k == "ToPage";
      if (v == "true" || v == "false")
        host::cabinet::putBool(cab, k, v == "true");
      else if (!label && !v.empty() && std::isdigit(static_cast<unsigned char>(v[0])) &&
               v.find_first_not_of("0123456789") == std::string::npos)
        host::cabinet::putInt(cab, k, std::stoi(v));
      else
        host::cabinet::putText(cab, k, host::text::fromUtf8(v));
    }
    cmds::setParams(cmd_, cab);
    host::cabinet::destroy(cab);
  }
  // Clears the old reports and progress first, so what a test reads afterwards belongs to this run
  // alone. The parameters are left as they are, which lets a test run again without calling
  // params(). The default policy stands for a run without a user, whose summary comes as lines and
  // not as one text.
  int32_t runOn(const cmds::Document& d, int32_t policy = LVCmdUINone) {
    cmds::setDocument(cmd_, d.lv, d.pd);
    cmds::clearReports(cmd_);
    cmds::clearProgress();
    return cmds::run(cmd_, policy);
  }
  // Joins each line's key and text, as in "10=The checker found no problems in this document.".
  // The verdict has key 10 and the first finding after it key 11.
  std::vector<std::string> lines(const cmds::Report& r) {
    std::vector<std::string> out;
    for (const auto& l : r.lines)
      out.push_back(l.first + "=" + l.second);
    return out;
  }
  // Only "value" and "duration" events carry their number into the text, as in "duration 3";
  // "begin" and "end" stay bare. A whole run can then be compared with one list of strings, order
  // included.
  std::vector<std::string> progress() {
    std::vector<std::string> out;
    for (const cmds::ProgressEvent& e : cmds::progressEvents())
      out.push_back(e.what + (e.what == "value" || e.what == "duration"
                                  ? " " + std::to_string(e.value)
                                  : ""));
    return out;
  }
  // The answer can be null, since a cancelled run drops its state altogether. Callers test for
  // that before they look up a key.
  LSCab state() { return cmds::namedCab(cmd_, "State"); }
  fs::path folder_;
  LVCommand cmd_ = nullptr;
};

TEST_F(AccCheckCommandTest, AThreePageRunChecksEachPageAndGivesItsSummaryAsLines) {
  cmds::Document d = open(pagesPdf(3, false, kTagged));
  params({});
  // The interval counter is read before the run and compared as a difference, so calls made
  // earlier don't matter. The count of work calls just below is asked of the command itself and
  // compared directly.
  const int intervals = cmds::workIntervalCalls();
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  EXPECT_EQ(host::guarded([&] { return LudoView_CommandWorkCalls(cmd_); }), 3);
  EXPECT_EQ(cmds::workIntervalCalls() - intervals, 3) << "every work call gives its interval";
  EXPECT_EQ(cmds::lastWorkInterval(), 0.1);
  // One work call checks one page, and the values run from 0 up to the page count, so three pages
  // give four values between "begin" and "end".
  EXPECT_EQ(progress(), (std::vector<std::string>{"duration 3", "begin", "value 0", "value 1",
                                                  "value 2", "value 3", "end"}));
  ASSERT_EQ(cmds::reports(cmd_).size(), 1u);
  const cmds::Report& r = cmds::reports(cmd_)[0];
  EXPECT_EQ(r.severity, LVReportInformation);
  EXPECT_EQ(r.summary, "") << "a run with no user interaction gives its summary as lines";
  EXPECT_EQ(lines(r),
            (std::vector<std::string>{"10=The checker found no problems in this document."}));
  // The report is named after the document, in the default folder, and holds the summary.
  std::string report = testenv::slurp((folder_ / "doc.html").string());
  EXPECT_NE(report.find("The checker found no problems"), std::string::npos) << report;
  // Nothing of the run stays in "State" for the next one.
  LSCab s = state();
  if (s) {
    for (const char* key : {"CheckResults", "WordFinder", "CurPage", "LogFileWriteStream"})
      EXPECT_EQ(host::cabinet::typeOf(s, key), LSCabNone) << key;
  }
}

TEST_F(AccCheckCommandTest, TheRunAllocatorIsTheStringsDefaultUntilUnload) {
  // Starts with no default allocator for strings, so the one found after the run can only have
  // been installed by the run.
  TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  cmds::Document d = open(pagesPdf(1, false, kTagged));
  params({{"OutputOurLog", "false"}});
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  ASSERT_TRUE(gpOpNewAllocator);
  EXPECT_TRUE(DefaultStringAnswerer().GetAllocator() == gpOpNewAllocator);
  {
    // A string on the default answerer can now grow.
    TALMString t;
    // The string has a block of its own so that it is destroyed before stop() gives up the
    // allocator its text came from.
    t.appendUTF8("run", 3);
    EXPECT_EQ(t.GetSTLString(), "run");
  }
  // The unload gives both up.
  stop();
  EXPECT_FALSE(gpOpNewAllocator);
  EXPECT_FALSE(DefaultStringAnswerer().GetAllocator());

  // An allocator installed for strings before the run is kept, also by the unload.
  TALMRefcountPointer<AllocatorBase> other = GenericOpNewAllocator::Construct();
  TALMStringSetDefaultAllocator(other);
  testenv::attachLibrary();
  satest::useImportedTables();
  cmds::setDefaultFolder(folder_.string());
  start();
  cmds::Document again = open(pagesPdf(1, false, kTagged), "again.pdf");
  params({{"OutputOurLog", "false"}});
  ASSERT_EQ(runOn(again), LVCmdStatusDone);
  EXPECT_TRUE(gpOpNewAllocator);
  EXPECT_TRUE(DefaultStringAnswerer().GetAllocator() == other);
  stop();
  EXPECT_TRUE(DefaultStringAnswerer().GetAllocator() == other);
  // The test's own allocator is taken out again, and the library is brought back up because
  // TearDown will stop it.
  TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  testenv::attachLibrary();
  satest::useImportedTables();
  start();
}

TEST_F(AccCheckCommandTest, AnInteractiveRunGivesItsSummaryAsTextWithoutATrailingZero) {
  cmds::Document d = open(pagesPdf(1, false, kTagged));
  params({{"OutputOurLog", "false"}});
  ASSERT_EQ(runOn(d, LVCmdUIFull), LVCmdStatusDone);
  ASSERT_EQ(cmds::reports(cmd_).size(), 1u);
  // The comparison covers the whole string and its length, so a zero character after the final
  // newline would make it fail even though it would not show in print.
  EXPECT_EQ(cmds::reports(cmd_)[0].summary, "The checker found no problems in this document.\n");
  EXPECT_TRUE(cmds::reports(cmd_)[0].lines.empty());
  EXPECT_FALSE(fs::exists(folder_ / "doc.html")) << "no report was asked for";
}

TEST_F(AccCheckCommandTest, AnUntaggedDocumentIsNeverReportedFree_OfProblems) {
  // A language but no structure tree: the run itself succeeds with LVCmdStatusDone, and the
  // problem shows only in the summary. That summary must have exactly two lines, the verdict and
  // the one reason.
  cmds::Document d = open(pagesPdf(2, false, " /Lang (en)"));
  params({});
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  ASSERT_EQ(cmds::reports(cmd_).size(), 1u);
  std::vector<std::string> l = lines(cmds::reports(cmd_)[0]);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "10=The checker found problems which may prevent the document from being fully "
                  "accessible.");
  EXPECT_NE(l[1].find("no valid structure tree"), std::string::npos) << l[1];
}

TEST_F(AccCheckCommandTest, RefusedAccessibilityAndAZeroPageDocumentGiveClearResults) {
  // The refusal is switched on before the document is opened and off again before the second one,
  // so the empty document's findings can't include the security message.
  host::pdmodel::refuseAccessibility(true);
  cmds::Document d = open(pagesPdf(1, false, kTagged));
  params({});
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  std::vector<std::string> l = lines(cmds::reports(cmd_)[0]);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[1].find("security settings do not allow assistive technology"), std::string::npos)
      << l[1];
  host::pdmodel::refuseAccessibility(false);

  // The parameters set for the first document still hold here. The run has no page to work
  // through, yet it must end as done and still give a verdict with its reason.
  cmds::Document empty = open(pagesPdf(0, false, kTagged), "empty.pdf");
  ASSERT_EQ(runOn(empty), LVCmdStatusDone) << "no page to check is no failure";
  // Without pages it uses no font.
  EXPECT_EQ(lines(cmds::reports(cmd_)[0]),
            (std::vector<std::string>{"10=The checker found problems which may prevent the "
                                      "document from being fully accessible.",
                                      "11=    + The document has no fonts: its pages are "
                                      "probably scanned images, with no text that assistive "
                                      "technology can read."}));
}

TEST_F(AccCheckCommandTest, PageRangesByLabel) {
  cmds::Document d = open(pagesPdf(4, true, kTagged));
  EXPECT_EQ(host::pdmodel::pageLabel(d.pd, 0), "i");
  EXPECT_EQ(host::pdmodel::pageLabel(d.pd, 2), "1");
  // With four pages the labels are i, ii, 1 and 2 at indexes 0 to 3. "ii" to "1" is therefore
  // index 1 to 2, a duration of 2, and "i" to "2" is all four pages. "1" to "i" runs backwards,
  // and "iii" is no label here because the roman range stops after two pages; both must fail.
  struct Case {
    const char* from;
    const char* to;
    int32_t status;
    int32_t duration; // -1: none
  } cases[] = {
      {"i", "ii", LVCmdStatusDone, 2},     {"ii", "1", LVCmdStatusDone, 2},
      {"i", "2", LVCmdStatusDone, 4},      {"1", "i", LVCmdStatusFailed, -1},
      {"iii", "2", LVCmdStatusFailed, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to);
    // "Pages" chooses what is checked: 2 takes the range between the two labels, 1 the current
    // page, and without it the whole document is checked.
    params({{"Pages", "2"}, {"FromPage", c.from}, {"ToPage", c.to}});
    ASSERT_EQ(runOn(d), c.status);
    std::vector<std::string> p = progress();
    // A range that cannot be resolved fails before any progress is shown, and leaves no "FromPage"
    // behind in the run's state for the next run to pick up.
    if (c.duration < 0) {
      EXPECT_TRUE(p.empty());
      LSCab s = state();
      EXPECT_TRUE(!s || host::cabinet::typeOf(s, "FromPage") == LSCabNone);
    } else {
      ASSERT_FALSE(p.empty());
      EXPECT_EQ(p[0], "duration " + std::to_string(c.duration));
    }
  }
}

TEST_F(AccCheckCommandTest, TheCurrentPageIsThePageTheWindowShows) {
  cmds::Document d = open(pagesPdf(4, false, kTagged));
  // Page numbers are zero-based here, so this shows the third page. The duration of 1 proves only
  // that a single page was checked; the acquire failure further down, set for the same index,
  // proves which one.
  host::guarded([&] { LudoView_PageViewGoTo(LudoView_DocGetPageView(d.lv), 2); });
  params({{"Pages", "1"}, {"OutputOurLog", "false"}});
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  EXPECT_EQ(progress().front(), "duration 1");
  // The page it checks is the one whose acquire is made to fail.
  host::pdmodel::failAcquireOfPage(2, LSErrBadParameter);
  EXPECT_EQ(runOn(d), LVCmdStatusFailed);
}

TEST_F(AccCheckCommandTest, AHostErrorInsidePageTwoIsReportedAndReachesTheHost) {
  cmds::Document d = open(pagesPdf(3, false, kTagged));
  params({});
  // The counter keeps growing over the life of the program, so the test compares it with its value
  // before the run. The failure set next is for index 1, the second page, and it is used up by one
  // run: the last run of this test succeeds without resetting it.
  uint32_t passes = AccCheckStructurePasses();
  host::pdmodel::failAcquireOfPage(1, LSErrBadParameter);
  ASSERT_EQ(runOn(d), LVCmdStatusFailed);
  EXPECT_EQ(AccCheckStructurePasses(), passes + 1) << "the structure pass still runs";
  const std::vector<cmds::Report>& r = cmds::reports(cmd_);
  ASSERT_EQ(r.size(), 2u) << "the run's own report, then the host's of the raise";
  // The order matters: the command gives its own report while it closes the run, and the host adds
  // an error report when the raise reaches it. The report file must contain the first one's
  // summary, so it was still finished after the failure.
  EXPECT_EQ(r[0].severity, LVReportInformation);
  EXPECT_FALSE(r[0].summary.empty());
  EXPECT_EQ(r[1].severity, LVReportError);
  EXPECT_EQ(r[1].code, LSErrBadParameter);
  std::string report = testenv::slurp((folder_ / "doc.html").string());
  EXPECT_NE(report.find(r[0].summary), std::string::npos) << "the report ends with the error";
  EXPECT_EQ(progress().back(), "end");
  // The next run starts afresh.
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
}

TEST_F(AccCheckCommandTest, APageWhoseContentEndsFailsTheRunWithoutAnError) {
  // The host ends the second page's content while its checks read it (a code whose low word is
  // LSErrLowNoModify): the page fails and its section says so, the third page is still checked,
  // and the run closes with message 270 and answers 4; no error reaches the host.
  cmds::Document d = open(pagesPdf(3, false, kTagged));
  params({});
  uint32_t passes = AccCheckStructurePasses();
  // Arms a raise at the second call of this table entry, which falls within the second page. The
  // check that the fault was raised, just after the run, shows that the failure came from here.
  host::faults::raiseAtCallOf(gPDFEditReadHFT[4], 2, LSErrDocNoModify);
  ASSERT_EQ(runOn(d), LVCmdStatusFailed);
  EXPECT_TRUE(host::faults::raised());
  EXPECT_EQ(AccCheckStructurePasses(), passes + 1) << "the structure pass still runs";
  const std::vector<cmds::Report>& r = cmds::reports(cmd_);
  ASSERT_EQ(r.size(), 1u) << "the run's report alone";
  EXPECT_EQ(r[0].severity, LVReportInformation);
  EXPECT_EQ(r[0].summary, "Unexpected failure: this file was not checked.");
  EXPECT_TRUE(r[0].lines.empty());
  EXPECT_EQ(progress(), (std::vector<std::string>{"duration 3", "begin", "value 0", "value 1",
                                                  "value 2", "value 3", "end"}))
      << "the third page is checked too";
  std::string report = testenv::slurp((folder_ / "doc.html").string());
  // The list item stands in the failed page's section, while the same words in a paragraph close
  // the whole report. The second search starts one character past the first hit, so it would find
  // another failed page if there were one.
  const std::string line = "<LI>Unexpected failure: this file was not checked.</LI>";
  ASSERT_NE(report.find(line), std::string::npos) << report;
  EXPECT_EQ(report.find(line, report.find(line) + 1), std::string::npos) << "one page failed";
  EXPECT_NE(report.find("<P>Unexpected failure: this file was not checked.</P>"),
            std::string::npos);
  EXPECT_EQ(report.find("found no problems"), std::string::npos) << "no summary";
  EXPECT_EQ(state() ? host::cabinet::typeOf(state(), "CheckResults") : LSCabNone, LSCabNone);
  // The next run starts afresh.
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
}

TEST_F(AccCheckCommandTest, ADamagedPageIsReportedAndThePagesAfterItAreChecked) {
  // The second page's content cannot be read: its marked content nests deeper than the host
  // follows, or its stream cannot be decoded. Its section says it was not checked, and why;
  // the first and third pages are checked and reported, and the run fails (4): never "no
  // problems".
  struct Case {
    // The name gives both the fixture and the report file; the reason is the text expected in
    // brackets after the failure message of page 2.
    std::string name, reason;
  } cases[] = {{"check_damaged_nesting", "marked content nested deeper than 1024 levels"},
               {"check_damaged_stream", "content stream object 12 0 cannot be decoded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& name = c.name;
    cmds::Document d = open(testenv::slurp(testenv::fixture(name + ".pdf")), name + ".pdf");
    params({});
    ASSERT_EQ(runOn(d), LVCmdStatusFailed);
    const std::vector<cmds::Report>& r = cmds::reports(cmd_);
    ASSERT_EQ(r.size(), 1u) << "the run's report alone: no error reaches the host";
    EXPECT_EQ(r[0].summary, "Unexpected failure: this file was not checked.");
    EXPECT_EQ(progress(), (std::vector<std::string>{"duration 3", "begin", "value 0", "value 1",
                                                    "value 2", "value 3", "end"}));
    std::string report = testenv::slurp((folder_ / (name + ".html")).string());
    // The last string runs from the end of one section's heading through the list to the next
    // anchor. It matches only if the failure line is the sole item of that list, so it also shows
    // that no partial findings were written for page 2.
    for (const std::string& found :
         {std::string("An image on page 1 has no alternate text"),
          std::string("An image on page 3 has no alternate text"), std::string(">Page 2: </A>"),
          "Previous</A></P>\n<UL>\n<LI>Unexpected failure: this file was not checked. (" +
              c.reason + ")</LI>\n</UL>\n<P><A name=\"page2\">"})
      EXPECT_NE(report.find(found), std::string::npos) << found << "\n" << report;
    EXPECT_EQ(report.find("#page=2&"), std::string::npos) << "nothing found on page 2";
    EXPECT_EQ(report.find("found no problems"), std::string::npos);
    EXPECT_NE(report.find("<P>Unexpected failure: this file was not checked.</P>"),
              std::string::npos);
  }
}

// Put into entry 307 of the host's PDModel table by the next test. It is called through a cast
// pointer, so its parameters and result have to match what the library expects of that entry.
PDWordFinder NoWordFinder(PDDoc, int32_t, int32_t, void*) {
  return nullptr;
}

TEST_F(AccCheckCommandTest, AHostThatGivesNoWordFinderStillHasEveryPageChecked) {
  cmds::Document d = open(pagesPdf(3, false, kTagged));
  params({});
  host::HostTable* pdmodel = host::registry().find("PDModel");
  ASSERT_NE(pdmodel, nullptr);
  // The original entry is kept and put back straight after the run, before any expectation is
  // tested, so a failing check cannot leave the table changed for later code.
  const HFTEntry made = pdmodel->get(307);
  pdmodel->set(307, reinterpret_cast<HFTEntry>(&NoWordFinder));
  const int32_t status = runOn(d);
  pdmodel->set(307, made);
  EXPECT_EQ(status, LVCmdStatusDone) << "the encoding check is left out, the others run";
  EXPECT_EQ(progress(), (std::vector<std::string>{"duration 3", "begin", "value 0", "value 1",
                                                  "value 2", "value 3", "end"}));
  ASSERT_EQ(cmds::reports(cmd_).size(), 1u);
  EXPECT_EQ(lines(cmds::reports(cmd_)[0]),
            (std::vector<std::string>{"10=The checker found no problems in this document."}));
}

TEST_F(AccCheckCommandTest, AnUnwritableReportFolderIsNamedAndReportsStayOn) {
  cmds::Document d = open(pagesPdf(1, false, kTagged));
  std::string missing = (folder_ / "missing").string();
  // Filled by hand because "ChosenPath" needs a path value. The folder is never created, so the
  // report cannot be opened there, and the message given to the user has to contain its full name.
  LSCab cab = host::cabinet::make();
  host::guarded(
      [&] { LSExtra_CabPutPath(cab, "ChosenPath", nullptr, host::files::makePath(missing)); });
  cmds::setParams(cmd_, cab);
  host::cabinet::destroy(cab);
  ASSERT_EQ(runOn(d), LVCmdStatusFailed);
  ASSERT_FALSE(cmds::reports(cmd_).empty());
  EXPECT_NE(cmds::reports(cmd_)[0].summary.find(missing), std::string::npos)
      << cmds::reports(cmd_)[0].summary;
  LSCab p = cmds::namedCab(cmd_, "Params");
  // The fallback is false, so the check fails both when the parameter was switched off and when it
  // was removed.
  EXPECT_TRUE(host::cabinet::getBool(p, "OutputOurLog", false)) << "reports stay switched on";
}

TEST_F(AccCheckCommandTest, ABatchSequenceGivesEachDocumentItsOwnReport) {
  // Two documents share the name same.pdf in different folders, so their reports would collide in
  // one output folder. The third has a dot inside its name, and only the last extension is
  // replaced: a.b.pdf gives a.b.html.
  std::vector<cmds::Document> docs = {open(pagesPdf(1, false, kTagged), "same.pdf", "a"),
                                      open(pagesPdf(2, false, kTagged), "same.pdf", "b"),
                                      open(pagesPdf(1, false), "a.b.pdf", "c")};
  fs::path out = folder_ / "out";
  fs::create_directories(out);
  // A report already there is replaced, never appended to.
  std::ofstream(out / "same.html") << "OLD REPORT";
  params({});
  // One answer is queued for three documents, and exactly one dialog title is expected: the folder
  // is asked for once per sequence and then used for each document in it.
  cmds::answerFolderDialogs({out.string()});
  cmds::clearReports(cmd_);
  ASSERT_EQ(cmds::runSequence(cmd_, docs), LVCmdStatusDone);
  EXPECT_EQ(cmds::folderDialogTitles(),
            (std::vector<std::string>{"Select Output Location for Accessibility Reports"}));
  EXPECT_EQ(cmds::reports(cmd_).size(), 3u);
  std::string first = testenv::slurp((out / "same.html").string());
  EXPECT_EQ(first.find("OLD REPORT"), std::string::npos);
  EXPECT_NE(first.find("no problems"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "same-2.html")) << "the second same.pdf gets a name of its own";
  EXPECT_NE(testenv::slurp((out / "a.b.html").string()).find("no valid structure tree"),
            std::string::npos);
  // The post-flight forgets the folder: the next sequence asks again.
  LSCab p = cmds::namedCab(cmd_, "Params");
  EXPECT_EQ(host::cabinet::typeOf(p, "ChosenPath"), LSCabNone);
  // With no answer queued the folder dialog counts as cancelled, and the sequence must fail.
  cmds::answerFolderDialogs({});
  EXPECT_EQ(cmds::runSequence(cmd_, docs), LVCmdStatusFailed) << "a cancelled folder dialog";
}

TEST_F(AccCheckCommandTest, AReportNeverTakesThePlaceOfItsDocument) {
  // The document is itself called x.html and the default folder is pointed at the one it lies in,
  // so the report's first choice of name is the document's own path. The report has to move on to
  // x-2.html and leave the document's bytes as they were.
  cmds::Document d = open(pagesPdf(1, false, kTagged), "x.html");
  std::string before = testenv::slurp((folder_ / "docs" / "x.html").string());
  cmds::setDefaultFolder((folder_ / "docs").string());
  params({});
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  EXPECT_EQ(testenv::slurp((folder_ / "docs" / "x.html").string()), before);
  EXPECT_TRUE(fs::exists(folder_ / "docs" / "x-2.html"));
}

TEST_F(AccCheckCommandTest, TheDescriptionLinesFollowTheParameters) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string> lines; // "1", "2", "3", "4"
  } cases[] = {
      {{},
       {"1=Output: Log only", "2=Output directory: <Ask When Sequence is Run>", "3=Pages: All",
        "4=Alternative descriptions: True"}},
      {{{"AttachAnnots", "true"}, {"OutputOurLog", "false"}, {"AltText", "false"}},
       {"1=Output: Comments only", "3=Pages: All", "4=Alternative descriptions: False"}},
      {{{"Pages", "2"}, {"FromPage", "iii"}, {"ToPage", "5"}},
       {"1=Output: Log only", "2=Output directory: <Ask When Sequence is Run>",
        "3=Pages: From iii to 5", "4=Alternative descriptions: True"}},
  };
  for (const Case& c : cases) {
    params(c.params);
    LSCab props = host::cabinet::make();
    // A false value is put under "ParamsDesc" before the call, and the call is expected to leave a
    // cabinet with the description lines in its place.
    host::guarded([&] { LSExtra_CabPutBool(props, "ParamsDesc", 0); });
    host::guarded([&] { AccessibilityCheckGetProps(cmd_, props); });
    LSCab desc = host::cabinet::getCab(props, "ParamsDesc");
    ASSERT_NE(desc, nullptr);
    std::vector<std::string> got;
    // Keys without a text are skipped, so a missing line makes the list shorter and the comparison
    // with the expected lines notices it.
    for (const char* k : {"1", "2", "3", "4"})
      if (LSText t = host::cabinet::getText(desc, k))
        got.push_back(std::string(k) + "=" + host::text::toUtf8(t));
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(desc, "11")), "Include repair hints: True");
    host::cabinet::destroy(props);
  }
}

TEST_F(AccCheckCommandTest, CancelGivesBackTheRunAndRestoresTheTaggingToggle) {
  cmds::Document d = open(pagesPdf(3, false, kTagged));
  // The toggle starts switched on, because the test has to tell "restored to on" from "left off":
  // the run turns it off while it attaches comments.
  cmds::setTagAnnots(true);
  params({{"AttachAnnots", "true"}});
  // The work procedure is called directly so that the run can be left after one page; cmds::run
  // would carry it to the end. The document therefore has to be set by hand, as runOn() isn't
  // used. LVCmdStatusAgain means that pages remain.
  cmds::setDocument(cmd_, d.lv, d.pd);
  // The first work call turns the toggle off and checks page 1; a cancel then ends the run.
  ASSERT_EQ(host::guarded([&] { return AccessibilityCheckWork(cmd_); }), LVCmdStatusAgain);
  EXPECT_FALSE(cmds::tagAnnots());
  ASSERT_NE(host::cabinet::getPointer(state(), "CheckResults", "AccCheckResults*"), nullptr);
  EXPECT_EQ(host::guarded([&] { return AccessibilityCheckCancel(cmd_); }), LVCmdStatusCancelled);
  EXPECT_TRUE(cmds::tagAnnots());
  EXPECT_EQ(state(), nullptr) << "the run's state is dropped (and its record freed)";
  EXPECT_FALSE(fs::exists(folder_ / "doc.html")) << "no half-written report stays";
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  EXPECT_TRUE(cmds::tagAnnots()) << "a whole run sets the toggle back too";
}

TEST_F(AccCheckCommandTest, ARunGivesBackWhatItMadeFromTheRunAllocator) {
  // The run's lists, streams and records come from the run allocator: after a batch run (its
  // summary stream too) and after a cancelled one (its results record and report stream) none
  // of them is left.
  AccCheckEnsureAllocator(); // the strings keep the allocator made here
  // Declared before swap, so it is destroyed after it: the old allocator is back in
  // gpOpNewAllocator before this one goes out of scope.
  talmtest::CountingAllocator counting;
  // The run allocator is the counting one for the test's length, whatever ends it.
  struct Swap {
    // Member initialisers run before the constructor's body, so the old allocator is kept before
    // it is replaced. The destructor puts it back even when a failed assertion returns early from
    // the test.
    TALMRefcountPointer<AllocatorBase> saved = gpOpNewAllocator;
    explicit Swap(AllocatorBase* a) { gpOpNewAllocator = a; }
    ~Swap() { gpOpNewAllocator = saved; }
  } swap(&counting);
  // Three pages, the first with a link: the run keeps a list of the comments it checked.
  std::map<int, std::pair<int, std::string>> o;
  // Written out here because pagesPdf makes pages without annotations. Objects 10 to 12 are the
  // pages and object 20 is the link, which only the first page refers to.
  o[1] = {0, std::string("<< /Type /Catalog /Pages 2 0 R") + kTagged + " >>"};
  o[2] = {0, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"};
  for (int i = 0; i < 3; ++i)
    o[10 + i] = {0, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]") +
                        (i == 0 ? " /Annots [20 0 R]" : "") + " >>"};
  o[20] = {0, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"};
  cmds::Document d = open(satest::pdfOf(o));
  params({});
  // The first work call of a run, then a cancel.
  cmds::setDocument(cmd_, d.lv, d.pd);
  ASSERT_EQ(host::guarded([&] { return AccessibilityCheckWork(cmd_); }), LVCmdStatusAgain);
  // Shows that the run really takes its memory from the counting allocator; without this the two
  // counts of zero below would pass even if it were never used.
  EXPECT_GT(counting.liveBlocks(), 0u) << "the run's record and report";
  EXPECT_EQ(host::guarded([&] { return AccessibilityCheckCancel(cmd_); }), LVCmdStatusCancelled);
  EXPECT_EQ(counting.liveBlocks(), 0u) << "after a cancelled run";
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  EXPECT_FALSE(lines(cmds::reports(cmd_)[0]).empty()) << "a batch summary of lines";
  EXPECT_EQ(counting.liveBlocks(), 0u) << "after a whole run";
}

// A structure tree of n paragraphs, for the catalog.
std::string structTree(int n) {
  // The paragraphs are direct objects side by side under the root, so n is the number of elements
  // the structure pass meets. The result also carries the MarkInfo entry and is passed in place of
  // kTagged, not along with it.
  std::string kids;
  for (int i = 0; i < n; ++i)
    kids += "<< /Type /StructElem /S /P >> ";
  return " /StructTreeRoot << /Type /StructTreeRoot /K [" + kids +
         "] >> /MarkInfo << /Marked true >>";
}

// The structure pass asks the command's cancel procedure as it goes, as the host asks between
// pages: a cancel there ends the run as cancelled, with no report and nothing of the run left.
TEST_F(AccCheckCommandTest, TheStructurePassTakesACancel) {
  // The 1500 elements must be well above the few hundred that the pass handles between two
  // questions. Otherwise the uncancelled run at the end could not show more than one query. The
  // single page keeps the page checks short.
  cmds::Document d = open(pagesPdf(1, false, structTree(1500)));
  params({});
  // The first question the pass asks is answered with a cancel. The query count of 1 afterwards
  // shows that the pass stopped there and did not ask again.
  cmds::cancelAfterQueries(1);
  ASSERT_EQ(runOn(d), LVCmdStatusCancelled);
  EXPECT_EQ(cmds::cancelQueries(), 1) << "the pass went no further than its first question";
  EXPECT_FALSE(fs::exists(folder_ / "doc.html")) << "a cancelled check leaves no report";
  EXPECT_EQ(state(), nullptr);
  EXPECT_TRUE(cmds::reports(cmd_).empty()) << "no summary of a check that did not end";
  EXPECT_EQ(progress().back(), "end");

  // Zero lifts the cancel, and the same document then runs to its end.
  cmds::cancelAfterQueries(0);
  ASSERT_EQ(runOn(d), LVCmdStatusDone);
  EXPECT_GT(cmds::cancelQueries(), 1) << "asked every few hundred elements";
}

// A report the disk does not take whole fails the run with the write error, and takes no
// earlier report's place.
TEST_F(AccCheckCommandTest, AReportTheDiskDidNotTakeFailsTheRunAndReplacesNothing) {
  cmds::Document d = open(pagesPdf(2, false, kTagged));
  params({});
  std::ofstream(folder_ / "doc.html") << "OLD REPORT";
  // An earlier failure is cleared first, so the reason read at the end can only come from this
  // run. The next write is then cut off after 5 bytes, too few for a report.
  host::files::clearWriteFailure();
  host::files::limitNextWrite(5);
  ASSERT_EQ(runOn(d), LVCmdStatusFailed);
  const std::vector<cmds::Report>& r = cmds::reports(cmd_);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back().severity, LVReportError);
  EXPECT_EQ(r.back().code, LSErrFileWrite);
  // The old report is still whole, so the new one was not written over it directly; it may take
  // the name only once it is complete.
  EXPECT_EQ(testenv::slurp((folder_ / "doc.html").string()), "OLD REPORT");
  EXPECT_EQ(host::files::lastWriteFailure().reason, "No space left on device");
  // Adds 1 for each entry of the folder other than docs. A half-written file left beside the old
  // report would make the count 2.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(folder_))
    entries += e.path().filename() != "docs";
  EXPECT_EQ(entries, 1u) << "nothing but the earlier report";
  ASSERT_EQ(runOn(d), LVCmdStatusDone) << "the next run starts afresh";
}

TEST_F(AccCheckCommandTest, DocumentAndFeatureTests) {
  // The two names show what IsTempDoc goes by: an upper-case .PDF still counts as a PDF file,
  // while a name without the extension is taken for a temporary document, and so is a null
  // document.
  cmds::Document pdf = open(pagesPdf(1, false), "REPORT.PDF");
  cmds::Document other = open(pagesPdf(1, false), "noext");
  EXPECT_EQ(host::guarded([&] { return IsTempDoc(pdf.lv); }), 0);
  EXPECT_EQ(host::guarded([&] { return IsTempDoc(other.lv); }), 1);
  EXPECT_EQ(IsTempDoc(nullptr), 1);
  EXPECT_EQ(host::guarded([&] { return HasXFAFormFields(pdf.pd); }), 0) << "no XFA table";
  EXPECT_EQ(IsFeatRunning(), 0);
  EXPECT_EQ(host::guarded([&] { return IsDocDirty(pdf.pd); }), 0);
  // The structure panel's toggle: switched off, then asked again.
  cmds::setTagAnnots(true);
  // The answer is the toggle's earlier state: 1 on the first call, because it was on, and 0 on the
  // second, because the first had switched it off. A caller can keep it to restore the toggle
  // later.
  EXPECT_EQ(host::guarded([&] { return EnablePrimwellTagAnnots(pdf.lv, 0); }), 1);
  EXPECT_EQ(host::guarded([&] { return EnablePrimwellTagAnnots(pdf.lv, 0); }), 0);
  EXPECT_FALSE(cmds::tagAnnots());
  cmds::showStructurePanel(false);
  EXPECT_EQ(host::guarded([&] { return EnablePrimwellTagAnnots(pdf.lv, 1); }), 0);
  EXPECT_FALSE(cmds::tagAnnots()) << "without the panel nothing changes";
}

TEST_F(AccCheckCommandTest, FullCheckOfADocumentWithoutAPDFFileAsksToSaveItFromTheFirstPick) {
  // A fresh command has never run: the menu item must still hear that its run would involve
  // the user, on the first pick as on the next.
  cmds::Document d = open(pagesPdf(1, false, kTagged), "untitled");
  // The menu item is not told which document to check, so the test first makes sure that the one
  // it opened is in front.
  ASSERT_EQ(host::view::frontDocument(), d.lv);
  LVMenuItem item = cmds::findMenuItem("AccCheck:DoCheck");
  ASSERT_NE(item, nullptr);
  for (int pick = 1; pick <= 2; ++pick) {
    SCOPED_TRACE(pick);
    // Alerts are cleared on each pass, so the count of 1 below belongs to this pick alone and the
    // second pick must raise its own alert.
    host::view::clearAlerts();
    cmds::executeMenuItem(item);
    ASSERT_EQ(host::view::alertsSeen().size(), 1u);
    EXPECT_EQ(host::view::alertsSeen()[0].message,
              "Please save the document before you run Full Check.");
    EXPECT_TRUE(cmds::reports(cmd_).empty()) << "nothing was checked";
    EXPECT_EQ(state(), nullptr);
  }
  // Once a run by name is over, the policy is again the one a menu item gives its run.
  params({});
  // This run succeeds on the very document the menu refused: a run without a user doesn't ask for
  // it to be saved. The pick after it must bring the alert back, which shows that the quiet policy
  // did not stay with the command.
  ASSERT_EQ(runOn(d, LVCmdUINone), LVCmdStatusDone);
  host::view::clearAlerts();
  cmds::executeMenuItem(item);
  EXPECT_EQ(host::view::alertsSeen().size(), 1u);
  host::view::clearAlerts();
}

TEST_F(AccCheckCommandTest, XFAAndTheFeatureWhenTheHostOffersThem) {
  stop(); // the library ends with the host it started in, before a host with the features
  // The features have to be on offer before the library is attached and started, since it looks up
  // the host's tables during its set-up. Changing them on the running library would leave the
  // tables it has already looked up as they were.
  host::features::offer({true, true, true});
  host::features::setFeatRunning(true);
  testenv::attachLibrary();
  satest::useImportedTables();
  start();
  // The XFA entry sits in the catalog's AcroForm dictionary. The plain document has no AcroForm at
  // all and must answer 0 even though the host now offers the feature.
  cmds::Document xfa = open(pagesPdf(1, false, " /AcroForm << /Fields [] /XFA (x) >>"), "x.pdf");
  cmds::Document plain = open(pagesPdf(1, false), "p.pdf");
  EXPECT_EQ(host::guarded([&] { return HasXFAFormFields(xfa.pd); }), 1);
  EXPECT_EQ(host::guarded([&] { return HasXFAFormFields(plain.pd); }), 0);
  EXPECT_EQ(host::guarded([] { return IsFeatRunning(); }), 1);
  // Changed without a restart: the answer must follow the host's current state and not a value
  // kept from the first call.
  host::features::setFeatRunning(false);
  EXPECT_EQ(host::guarded([] { return IsFeatRunning(); }), 0);
}

TEST_F(AccCheckCommandTest, TheMenuItemsTakeTheirPlace) {
  // The cases go from the best place to none: in front of endAccCheckGroup in the Accessibility
  // menu, at that menu's end when the marker is missing, at the end of Advanced when there is no
  // Accessibility menu, and nowhere when neither exists or no menu bar is shown. The items already
  // in a menu must keep their order.
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> menus;
    bool bar;
    std::string menu;                  // where the items go ("" none)
    std::vector<std::string> expected; // that menu afterwards
  } cases[] = {
      {{{"Accessibility", {"x", "endAccCheckGroup", "y"}}, {"Advanced", {}}},
       true,
       "Accessibility",
       {"x", "AccCheck:DoCheck", "AccCheck:OpenAccReport", "endAccCheckGroup", "y"}},
      {{{"Accessibility", {"x"}}, {"Advanced", {"z"}}},
       true,
       "Accessibility",
       {"x", "AccCheck:DoCheck", "AccCheck:OpenAccReport"}},
      {{{"Advanced", {"z"}}},
       true,
       "Advanced",
       {"z", "AccCheck:DoCheck", "AccCheck:OpenAccReport"}},
      {{{"File", {"z"}}}, true, "File", {"z"}},
      {{{"Advanced", {"z"}}}, false, "Advanced", {"z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu + (c.bar ? "" : " (no menu bar)"));
    // SetUp has already started the library once, so it is stopped and attached again for each
    // case. The menus are built between attaching and starting, because start() is what places the
    // items and it has to find the case's menus already there.
    stop();
    testenv::attachLibrary();
    satest::useImportedTables();
    cmds::clearMenus();
    for (const auto& [menu, items] : c.menus) {
      cmds::addMenu(menu);
      for (const std::string& i : items)
        cmds::addMenuItem(menu, i);
    }
    cmds::showMenuBar(c.bar);
    start();
    // For the cases without a place, the expected list is the menu as it was built, so an item
    // added by mistake shows up as a difference.
    EXPECT_EQ(cmds::menuItemNames(c.menu), c.expected);
    EXPECT_NE(cmds::findGlobal("AccessibilityCheck"), nullptr) << "the command is there anyway";
  }
}

} // namespace
