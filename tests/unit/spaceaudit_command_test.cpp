// The command "SpaceAuditAgent" through the host's command protocol: its parameters and
// properties, whole runs by name and their report, the append-saved warning, cancelling,
// failures, and the menu item's path to the results dialog.
#include "host/commands/commands.h"
#include "host/core/host.h"
#include "host/cabinet/cabinet.h"
#include "host/dialogs/dialogs.h"
#include "host/text/text.h"
#include "host/view/alerts.h"
#include "host/view/documents.h"
#include "plugin/agents/spaceaudit/SpaceAuditAgent.h"
#include "plugin/agents/spaceaudit/SpaceAuditCmds.h"
#include "plugin/agents/spaceaudit/SpaceAuditUI.h"
#include "plugin/dialogs/CLudoQDMDialog.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/shell/miAtoms.h"
#include "tests/unit/spaceaudit_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace cmds = host::commands;
namespace dm = host::dialogs;

// Drives the space audit command through an in-process host. The set-up brings up the plugin and
// finds the command by name; the tests then give it a document and run it, call its property and
// report functions directly, or go through its menu item. Outcomes are read back from what the
// host recorded: reports, progress events, dialog runs and alerts. Those records are shared state,
// so a test clears the command's reports just before the step whose report it checks.
class SpaceAuditCommandTest : public satest::AuditTest {
protected:
  // The order matters: the plugin's own tables are exported before the import step looks for them,
  // and the command is looked up only after init. A fatal assertion here makes the framework skip
  // the test body, so tests may use cmd_ without checking it.
  void SetUp() override {
    AuditTest::SetUp();
    CLudoQDMDialog::ForgetQDMSuites();
    ASSERT_EQ(FreltExtensionExportHFT(), 1);
    ASSERT_EQ(FreltExtensionImportAndRegister(), 1);
    host::guarded([] { LSAtomsInitialize(); });
    ASSERT_EQ(FreltExtensionInit(), 1);
    ASSERT_EQ(bSpaceAuditLoaded, 1) << "the content detector's import step imported the tables";
    cmd_ = cmds::findGlobal("SpaceAuditAgent");
    ASSERT_NE(cmd_, nullptr);
  }
  // Runs even when SetUp stopped early. The cancel setting goes back to 0 so it can't reach into
  // another test, and the plugin is ended before the base class stops the host and removes the
  // files.
  void TearDown() override {
    cmds::cancelAfterQueries(0);
    cmds::terminateHandlers();
    FreltExtensionTerm();
    AuditTest::TearDown();
  }
  // Opens a fixture as the front document and runs the command on it by name.
  int32_t runOn(const std::string& fixture, int32_t policy = LVCmdUINone) {
    std::string path = testenv::fixture(fixture);
    LVDoc lv = host::view::openViewerDocument(path);
    cmds::setDocument(cmd_, lv, host::kel::pdDocOf(host::kel::documentOf(lv)));
    // onlyReport() expects exactly one report, so those of an earlier run in the same test have to
    // go first.
    cmds::clearReports(cmd_);
    return cmds::run(cmd_, policy);
  }
  // The count is checked with EXPECT because ASSERT can't be used in a function that returns a
  // value. The static empty report keeps the returned reference valid when there is nothing to
  // return. Otherwise it points into the host's list, so call this again after another run instead
  // of keeping the reference.
  const cmds::Report& onlyReport() {
    EXPECT_EQ(cmds::reports(cmd_).size(), 1u);
    static cmds::Report none;
    return cmds::reports(cmd_).empty() ? none : cmds::reports(cmd_).front();
  }
  LVCommand cmd_ = nullptr;
};

// The number a report line starts its byte count with: "25.0% - 2500 Bytes in Images".
uint64_t bytesOf(const std::string& line) {
  // The separator is four characters long, so in "25.0% - 2500 Bytes in Images" it is found at 4
  // and parsing starts at 8, giving 2500 and stopping at the space. Without a separator the parse
  // starts at the front of the line.
  size_t dash = line.find("% - ");
  return std::strtoull(line.c_str() + (dash == std::string::npos ? 0 : dash + 4), nullptr, 10);
}

// Checks the accounting as a whole: the rows other than the total must add up to the file's size,
// so a byte counted twice or left out fails the test.
TEST_F(SpaceAuditCommandTest, ARunByNameReportsEachRowWithBytesAndTheTotalIsTheFileSize) {
  ASSERT_EQ(runOn("sample.pdf"), LVCmdStatusDone);
  const cmds::Report& r = onlyReport();
  EXPECT_EQ(r.severity, LVReportInformation);
  EXPECT_EQ(r.summary, "Space Audit Results:");
  ASSERT_FALSE(r.lines.empty());
  uint64_t sum = 0, total = 0;
  for (const auto& [key, line] : r.lines) {
    // Line keys are the row number plus 11: "12" is row 1 and "32" is row 21, the total. The
    // append-saved warning has key "10", which would give -1 here.
    int row = std::atoi(key.c_str()) - 11;
    ASSERT_GE(row, 0) << key << ": no warning on a file saved once";
    ASSERT_LE(row, 21);
    EXPECT_NE(line.find("% - "), std::string::npos) << line;
    EXPECT_NE(line.find(" Bytes"), std::string::npos) << line;
    // The total row already contains the others, so adding it to the sum would double the result.
    if (row == kSATotal)
      total = bytesOf(line);
    else
      sum += bytesOf(line);
  }
  // The expected size comes from the file system, independent of what the agent counted.
  struct stat st;
  ASSERT_EQ(stat((testenv::fixture("sample.pdf")).c_str(), &st), 0);
  EXPECT_EQ(total, static_cast<uint64_t>(st.st_size));
  EXPECT_EQ(sum, total);
  EXPECT_EQ(r.lines.back().second, "100.0% - " + std::to_string(st.st_size) + " Bytes Total");
  // Progress went to the command's own monitor.
  bool began = false, ended = false;
  for (const cmds::ProgressEvent& e : cmds::progressEvents()) {
    began |= e.what == "begin";
    ended |= e.what == "end";
  }
  EXPECT_TRUE(began && ended);
}

TEST_F(SpaceAuditCommandTest, TheReportLinesFollowTheRowsAndEmbeddedFilesHaveTheirOwnText) {
  LVDoc lv = host::view::openViewerDocument(testenv::fixture("one_page.pdf"));
  PDDoc pd = host::kel::pdDocOf(host::kel::documentOf(lv));
  SpaceAuditAgent* agent = host::guarded([&] { return new SpaceAuditAgent(pd, 0); });
  // Zeroed arrays matter: a row without bytes gets no line, so only the rows set below can show
  // up, plus what is derived from them. Unknown is the remainder, 10000 - 2500 - 1000 = 6500, or
  // 65.0%.
  uint32_t raw[kSANumCounts] = {}, packed[kSANumCounts] = {};
  raw[kSAImages] = 2500;
  raw[kSAEmbeddedFiles] = 1000;
  raw[kSAFileSize] = 10000;
  agent->SetRawCounts(raw, packed);
  cmds::clearReports(cmd_);
  host::guarded([&] { SpaceAuditReportResults(agent, cmd_); });
  delete agent;
  const cmds::Report& r = onlyReport();
  // Looking up with [] adds a missing key as an empty text, so the final size check finds extra
  // lines, while a missing one is caught by its text comparison.
  std::map<std::string, std::string> lines(r.lines.begin(), r.lines.end());
  EXPECT_EQ(lines["12"], "25.0% - 2500 Bytes in Images");
  EXPECT_EQ(lines["30"], "10.0% - 1000 Bytes in Embedded Files");
  EXPECT_EQ(lines["31"], "65.0% - 6500 Bytes in Unknown");
  EXPECT_EQ(lines["32"], "100.0% - 10000 Bytes Total");
  EXPECT_EQ(lines.count("11"), 0u) << "no thumbnails, no line";
  EXPECT_EQ(lines.size(), 4u);
}

TEST_F(SpaceAuditCommandTest, AppendedUpdatesWarnAndALinearizedSaveDoesNot) {
  ASSERT_EQ(runOn("incremental.pdf"), LVCmdStatusDone);
  const cmds::Report& r = onlyReport();
  EXPECT_EQ(r.severity, LVReportWarning);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.front().first, "10");
  EXPECT_EQ(r.lines.front().second,
            "WARNING: This file has been append-saved. Results may not be valid.");
  // Each of these files must start directly with a row line, so the first key is compared and not
  // just the severity.
  for (const char* f : {"linearized.pdf", "one_page.pdf", "objstreams.pdf"}) {
    ASSERT_EQ(runOn(f), LVCmdStatusDone) << f;
    EXPECT_EQ(onlyReport().severity, LVReportInformation) << f;
    EXPECT_NE(onlyReport().lines.front().first, "10") << f;
  }
}

TEST_F(SpaceAuditCommandTest, ACancelledRunAnswersCancelledWithNoReport) {
  // Has to be set before the run. The query count of 1 checked below shows that the command stops
  // asking once it is told to cancel.
  cmds::cancelAfterQueries(1);
  EXPECT_EQ(runOn("deep_nesting.pdf"), LVCmdStatusCancelled);
  EXPECT_EQ(cmds::cancelQueries(), 1);
  EXPECT_TRUE(cmds::reports(cmd_).empty());
  // A cancelled run still has to close its progress display, and nothing may follow that.
  EXPECT_EQ(cmds::progressEvents().back().what, "end");
  bool canceling = false;
  for (const cmds::ProgressEvent& e : cmds::progressEvents())
    canceling |= e.what == "text" && e.text == "Canceling";
  EXPECT_TRUE(canceling);
}

TEST_F(SpaceAuditCommandTest, FailuresAnswerFailedAndSayWhy) {
  // No document at all.
  cmds::setDocument(cmd_, nullptr, nullptr);
  cmds::clearReports(cmd_);
  EXPECT_EQ(cmds::run(cmd_, LVCmdUINone), LVCmdStatusFailed);
  EXPECT_EQ(onlyReport().severity, LVReportError);
  EXPECT_EQ(onlyReport().code, LSErrNoDocument);
  EXPECT_EQ(onlyReport().summary, "The space audit could not be completed.");

  // A document that has no file.
  host::kel::Document& d = host::kel::newDocument();
  // Built by hand instead of opened, so there is a document to hand over but no file behind it.
  // This gets past the check for a missing document and fails with a different code.
  d.isPDDoc = true;
  d.pdRefs = 1;
  cmds::setDocument(cmd_, nullptr, host::kel::pdDocOf(d));
  cmds::clearReports(cmd_);
  EXPECT_EQ(cmds::run(cmd_, LVCmdUINone), LVCmdStatusFailed);
  EXPECT_EQ(onlyReport().code, LSErrDocNoFile);
  EXPECT_FALSE(onlyReport().details.empty());
}

// A host without a report procedure: results and failures are reported to nobody, and the
// texts made for them are freed.
TEST_F(SpaceAuditCommandTest, WithoutAReportProcedureNothingIsReported) {
  // With no reports to look at, the status is the only sign of the outcome: Failed without a
  // document, then Done for a real file.
  cmds::withoutReportProc(true);
  cmds::setDocument(cmd_, nullptr, nullptr); // no document: a failure
  EXPECT_EQ(cmds::run(cmd_, LVCmdUINone), LVCmdStatusFailed);
  EXPECT_TRUE(cmds::reports(cmd_).empty());
  EXPECT_EQ(runOn("sample.pdf"), LVCmdStatusDone);
  EXPECT_TRUE(cmds::reports(cmd_).empty());
  cmds::withoutReportProc(false);
}

TEST_F(SpaceAuditCommandTest, ParametersAreCompletedFromTheDefaults) {
  LSCab given = host::cabinet::make();
  // Only one key is given, so the two progress monitor entries read back below must come from the
  // defaults. The cabinet is destroyed before that, so the command can't depend on it staying
  // alive.
  host::cabinet::putBool(given, "ShowResultsDialog", true);
  cmds::setParams(cmd_, given);
  host::cabinet::destroy(given);
  LSCab out = host::cabinet::make();
  host::guarded([&] { LudoView_CommandGetParams(cmd_, out); });
  EXPECT_TRUE(host::cabinet::getBool(out, "ShowResultsDialog", false));
  EXPECT_TRUE(host::cabinet::typeOf(out, "ProgMon") != LSCabNone);
  EXPECT_TRUE(host::cabinet::typeOf(out, "ProgMonData") != LSCabNone);
  host::cabinet::destroy(out);
}

TEST_F(SpaceAuditCommandTest, PropertiesFillAnEmptyCabinetOrOnlyTheKeysAskedFor) {
  LSCab props = host::cabinet::make();
  host::guarded([&] { SpaceAuditGetProps(cmd_, props); });
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(props, "Title")), "Audit Space Usage");
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(props, "GroupTitle")), "PDF Vantorin");
  // The fallback is the opposite of the expected value, so a missing key fails too.
  EXPECT_FALSE(host::cabinet::getBool(props, "CanBatch", true));
  EXPECT_EQ(host::cabinet::keys(props).size(), 6u);
  host::cabinet::destroy(props);
  LSCab one = host::cabinet::make();
  // Starts as true so that false afterwards proves the value was overwritten; the key count of 1
  // proves nothing else was added.
  host::cabinet::putBool(one, "CanBatch", true);
  host::guarded([&] { SpaceAuditGetProps(cmd_, one); });
  EXPECT_EQ(host::cabinet::keys(one).size(), 1u);
  EXPECT_FALSE(host::cabinet::getBool(one, "CanBatch", true));
  host::cabinet::destroy(one);
}

TEST_F(SpaceAuditCommandTest, ResultsAskedForInADialogABatchRunMayNotShowGoToTheReport) {
  LSCab given = host::cabinet::make();
  host::cabinet::putBool(given, "ShowResultsDialog", true);
  cmds::setParams(cmd_, given);
  host::cabinet::destroy(given);
  // runOn uses the policy without user interface, which wins over the parameter asking for a
  // dialog.
  ASSERT_EQ(runOn("one_page.pdf"), LVCmdStatusDone);
  EXPECT_EQ(onlyReport().summary, "Space Audit Results:");
  EXPECT_TRUE(dm::runs().empty());
}

TEST_F(SpaceAuditCommandTest, TheMenuItemShowsTheResultsDialog) {
  LVMenuItem item = cmds::findMenuItem("PDFVantorin:SpaceAudit");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(cmds::menuItemTitle(item), "&Audit Space Usage");
  EXPECT_FALSE(cmds::menuItemEnabled(item)) << "no document";
  host::view::openViewerDocument(testenv::fixture("sample.pdf"));
  EXPECT_TRUE(cmds::menuItemEnabled(item));
  struct Row {
    std::string label, bytes, percent;
  };
  std::vector<Row> rows;
  // Starts as true so the check below fails if the observer isn't called.
  bool removeShown = true;
  // The controls are read while the dialog is up. Row i has its label in item 300 + i, bytes in
  // 200 + i and percentage in 100 + i, so row 1 uses 301, 201 and 101.
  dm::setRunObserver([&](dm::DialogView& v) {
    for (int i = 0; i < 22; ++i)
      rows.push_back({v.item(300 + i).text(), v.item(200 + i).text(), v.item(100 + i).text()});
    removeShown = v.item(kSpaceAuditRemoveItem).visible();
  });
  cmds::clearReports(cmd_);
  cmds::executeMenuItem(item);
  // The observer captures local variables by reference and must be removed before they go out of
  // scope.
  dm::setRunObserver(nullptr);
  // If the command failed instead of showing the dialog, this prints its reason before the
  // assertion on the dialog count ends the test.
  for (const cmds::Report& r : cmds::reports(cmd_))
    ADD_FAILURE() << r.summary << " " << r.details;
  ASSERT_EQ(dm::runs().size(), 1u);
  EXPECT_EQ(dm::runs()[0].resID, kSpaceAuditResultsResID);
  EXPECT_FALSE(dm::runs()[0].conversion) << "the older modal path";
  EXPECT_EQ(dm::runs()[0].result, 1);
  EXPECT_TRUE(cmds::reports(cmd_).empty()) << "the dialog instead of the report";
  // Must be fatal, since the checks below index into the rows.
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_FALSE(removeShown);
  EXPECT_EQ(rows[kSAImages].label, "Images");
  EXPECT_EQ(rows[kSAUnknown].label, "Unknown");
  // Unknown is shown as part of the overhead.
  EXPECT_EQ(rows[kSAUnknown].bytes, "");
  EXPECT_EQ(rows[kSAUnknown].percent, "0.0 %");
  EXPECT_EQ(rows[kSATotal].percent, "100.0 %");
  EXPECT_EQ(rows[kSAThumbnails].bytes, "") << "a row without bytes";
  EXPECT_EQ(rows[kSAThumbnails].percent, "0.0 %");
}

TEST_F(SpaceAuditCommandTest, DecliningTheConfirmationStopsTheMenuItemBeforeTheAudit) {
  host::view::openViewerDocument(testenv::fixture("incremental.pdf"));
  host::view::clearAlerts();
  // The answer has to be waiting before the menu item runs, because the confirmation comes up
  // during that call.
  host::view::queueAlertAnswer(2);
  cmds::clearReports(cmd_);
  cmds::executeMenuItem(cmds::findMenuItem("PDFVantorin:SpaceAudit"));
  ASSERT_EQ(host::view::alertsSeen().size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests the message's
  // opening words and leaves the rest free.
  EXPECT_EQ(host::view::alertsSeen()[0].message.rfind("To ensure valid results, please use", 0),
            0u);
  EXPECT_TRUE(dm::runs().empty());
  EXPECT_TRUE(cmds::reports(cmd_).empty());
}

} // namespace
