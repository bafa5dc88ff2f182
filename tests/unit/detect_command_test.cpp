// The command "VirusCheck" run by the host: its defaults, settings that select nothing or do
// not add up, a framework that is not running, permissions, cancels, its properties, the
// options dialog (with and without the user) and the menu item.
#include "detect_env.h"

#include "host/text/text.h"
#include "plugin/agents/contentcheck/VirusCheckCmds.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miHFT.h"

#include <gtest/gtest.h>

namespace {

using namespace detecttest;

// Runs the VirusCheck command through the host and reads back what it leaves behind: status,
// reports, document flags, properties and saved options. Tests without a dialog hand a cabinet of
// settings to the run. Dialog tests must queue their clicks with dm::queueRun beforehand, because
// the dialog opens and closes inside the call that starts the command. The expected lines for
// detect_all.pdf are compared as a set, so their order does not matter.
const char* const kAllFound[] = {"1 Form Import(s) Found",
                                 "1 Form Reset(s) Found",
                                 "2 Form Submission(s) Found",
                                 "2 Launch Action(s) Found",
                                 "1 Embedded Data Object(s) Found",
                                 "10 Comment(s) Found",
                                 "2 Web Link(s) Found",
                                 "2 External Document Link(s) Found",
                                 "3 Alternate Image(s) Found",
                                 "7 JavaScript Action(s) Found"};

std::set<std::string> allFound() {
  return std::set<std::string>(std::begin(kAllFound), std::end(kAllFound));
}

class DetectCommand : public DetectTest {};

TEST_F(DetectCommand, ByDefaultItAnalysesEveryKindAndChangesNothing) {
  host::kel::Document& d = open("detect_all.pdf");
  // Events of earlier work are dropped first, so that the front and back entries checked below
  // belong to this run.
  cmds::clearProgress();
  EXPECT_EQ(run(), LVCmdStatusDone);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(summary(), "Detect and Remove - Analysis completed successfully.");
  EXPECT_EQ(reports()[0].severity, LVReportInformation);
  EXPECT_EQ(lines(), allFound());
  EXPECT_EQ(d.flags & PDDocModified, 0u);
  // The command's own monitor: it begins, is told the object count and ends.
  const auto& events = cmds::progressEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().what, "begin");
  EXPECT_EQ(events.back().what, "end");
  EXPECT_EQ(FreltLiveTraversals(), 0u);
}

TEST_F(DetectCommand, SettingsThatSelectNoTypeFindNothingClearly) {
  open("detect_all.pdf");
  // A named option whose number selects no type, an empty selection, and another such option with
  // removal asked for: each must end as a completed run with one report and no lines, not as a
  // failure.
  for (LSCab given : {settings({{"idcJavaScript", 18}}, false), settings({}, false),
                      settings({{"idcForm", 40}}, true)}) {
    EXPECT_EQ(run(given), LVCmdStatusDone);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(summary(), "Detect and Remove - No objects were found.");
    EXPECT_TRUE(lines().empty());
  }
  EXPECT_EQ(FreltLiveTraversals(), 0u);
}

TEST_F(DetectCommand, ACountThatDoesNotMatchTheOptionsFails) {
  open("detect_all.pdf");
  // Three options are passed while the declared count says 2 or 4, so a count that is too small
  // and one that is too large are both tried.
  for (int declared : {2, 4}) {
    EXPECT_EQ(run(settings({kJavaScript, kForm, kAltImage}, false, declared)), LVCmdStatusFailed);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].severity, LVReportError);
    EXPECT_EQ(reports()[0].code, LSErrGeneral);
  }
  EXPECT_EQ(FreltLiveTraversals(), 0u);
}

TEST_F(DetectCommand, AFrameworkThatIsNotRunningIsAnErrorNotAnEmptyResult) {
  open("detect_all.pdf");
  gFrelterInitialized = 0;
  int32_t status = run(settings({kJavaScript}, false));
  // The flag goes back up before the ASSERT below, which could leave the test early and keep the
  // framework marked as stopped.
  gFrelterInitialized = 1;
  EXPECT_EQ(status, LVCmdStatusFailed);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].severity, LVReportError);
  EXPECT_EQ(reports()[0].code, LSErrFrameworkEnded);
}

TEST_F(DetectCommand, OnlyARemovalNeedsTheRightToChangeTheDocument) {
  host::kel::Document& d = open("restricted.pdf");
  EXPECT_EQ(run(settings({kJavaScript, kAllAnnots}, false)), LVCmdStatusDone);
  EXPECT_EQ(reports().back().severity, LVReportInformation);
  EXPECT_EQ(run(settings({kJavaScript, kAllAnnots}, true)), LVCmdStatusFailed);
  // A size of 1 after the second run also shows that the report of the first run is no longer in
  // the list.
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].severity, LVReportError);
  EXPECT_EQ(reports()[0].code, LSErrDocNoModify);
  EXPECT_EQ(d.flags & PDDocModified, 0u);
}

TEST_F(DetectCommand, ACancelStopsTheRunWithoutResults) {
  // How often the run asks: once per batch of the walk, then once per recorded object.
  host::kel::Document& d = open("detect_hostile.pdf");
  // An analysis that is not cancelled measures how many queries a full run makes. The file yields
  // 43 script actions, one query each, so the rest of the count belongs to the walk: a total of 50
  // would mean 7 walk batches.
  ASSERT_EQ(run(settings({kJavaScript}, false)), LVCmdStatusDone);
  int asked = cmds::cancelQueries();
  ASSERT_GT(asked, 43);
  int walkBatches = asked - 43;
  // The next step needs at least one query inside the walk; otherwise a cancel at the first query
  // would already fall among the removals.
  ASSERT_GT(walkBatches, 0);

  // During the walk: nothing removed, nothing reported.
  cmds::cancelAfterQueries(1);
  EXPECT_EQ(run(settings({kJavaScript}, true)), LVCmdStatusCancelled);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(d.flags & PDDocModified, 0u);

  // During the removals: what was removed stays removed; nothing is reported.
  cmds::cancelAfterQueries(walkBatches + 1);
  // The limit lies just past the walk's queries, so the walk completes and the cancel arrives once
  // the first removal is done. That is why the document is now marked as modified although the run
  // counts as cancelled.
  EXPECT_EQ(run(settings({kJavaScript}, true)), LVCmdStatusCancelled);
  EXPECT_TRUE(reports().empty());
  EXPECT_NE(d.flags & PDDocModified, 0u);
  // Zero lets the last run go to its end. It counts 41 actions: the 43 from before, less the
  // removed script and the one reached only through it.
  cmds::cancelAfterQueries(0);
  EXPECT_EQ(run(settings({kJavaScript}, false)), LVCmdStatusDone);
  // The first script taken out stays out (with the one only it led to), the others stay in.
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(*lines().begin(), "41 JavaScript Action(s) Found");
}

TEST_F(DetectCommand, PropertiesDescribeTheParametersAndAreKeptUntilTheyChange) {
  open("one_page.pdf");
  cmds::setParams(cmd, settings({kJavaScript, kForm}, true));
  // Each call fills a new cabinet that the caller has to destroy, so p is released before it is
  // assigned again.
  auto props = [&] {
    LSCab p = host::cabinet::make();
    EXPECT_EQ(testenv::raisedBy([&] { VirusCheckGetProps(cmd, p); }), 0u);
    return p;
  };
  LSCab p = props();
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(p, "Title")), "Detect and Remove");
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(p, "GroupTitle")), "PDF Vantorin");
  // The fallback is the opposite of the expected value, so a missing key fails the check instead
  // of passing by default.
  EXPECT_FALSE(host::cabinet::getBool(p, "CanBatch", true));
  LSCab desc = host::cabinet::getCab(p, "ParamsDesc");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(desc, "0")), "Remove:");
  // Entry 0 is the heading and the option names follow from 1. They are collected in a set because
  // the test does not depend on their order.
  std::set<std::string> named{host::text::toUtf8(host::cabinet::getText(desc, "1")),
                              host::text::toUtf8(host::cabinet::getText(desc, "2"))};
  EXPECT_EQ(named, (std::set<std::string>{"JavaScript Actions", "Forms Actions"}));
  host::cabinet::destroy(p);
  // Cached: a change behind the command's back does not show...
  LSCab params = LudoView_CommandGetCab(cmd, "Params", 0);
  // This writes straight into the command's own parameter cabinet and bypasses setParams, so the
  // cached description has no cause to be rebuilt.
  host::cabinet::putBool(params, "ShouldRepair", false);
  p = props();
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(host::cabinet::getCab(p, "ParamsDesc"), "0")),
            "Remove:");
  host::cabinet::destroy(p);
  // ...new parameters do.
  cmds::setParams(cmd, settings({kJavaScript}, false));
  p = props();
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(host::cabinet::getCab(p, "ParamsDesc"), "0")),
            "Analyze:");
  EXPECT_EQ(host::text::toUtf8(host::cabinet::getText(p, "Title")),
            "Detect and Remove (Analyze Only)");
  host::cabinet::destroy(p);
}

// The options dialog's check boxes, as they stand when the dialog opens.
struct Boxes {
  std::vector<int32_t> ticked, locked;
};
// Collects boxes 3000 to 3006 by state. The two lists are independent: a box that is ticked and
// disabled appears in both, as 3002 and 3005 do by default.
Boxes boxesOf(dm::DialogView& d) {
  Boxes b;
  for (int32_t id = 3000; id <= 3006; ++id) {
    dm::ItemView item = d.item(id);
    if (item.value() == 1) b.ticked.push_back(id);
    if (!item.enabled()) b.locked.push_back(id);
  }
  return b;
}

TEST_F(DetectCommand, TheDialogShowsTheDefaultsAndStoresWhatIsTicked) {
  open("one_page.pdf");
  // The steps run while executeMenuItem is active, so their lambdas only store what they see in
  // these locals; the expectations follow after the dialogs have closed.
  Boxes seen;
  bool buttonsOff = false, buttonsOn = false, unlocked = false;
  dm::queueRun(2, {dm::Step::inspectWith([&](dm::DialogView& d) { seen = boxesOf(d); }),
                   // Unticking every box disables Remove and Analyze; one tick enables them.
                   dm::Step::click(3003), dm::Step::click(3000), dm::Step::click(3001),
                   dm::Step::click(3004), dm::Step::click(3006),
                   dm::Step::inspectWith([&](dm::DialogView& d) {
                     buttonsOff = !d.item(2500).enabled() && !d.item(2501).enabled();
                     // Boxes 3002 and 3005 are not clicked at all. They opened ticked and locked,
                     // and the five clicks on the other boxes must leave them both enabled and
                     // empty.
                     unlocked = d.item(3002).enabled() && d.item(3002).value() == 0 &&
                                d.item(3005).enabled() && d.item(3005).value() == 0;
                   }),
                   dm::Step::click(3003), dm::Step::inspectWith([&](dm::DialogView& d) {
                     buttonsOn = d.item(2500).enabled() && d.item(2501).enabled();
                   }),
                   dm::Step::click(2501)});
  dm::queueRun(3, {dm::Step::click(1)});
  // After the results dialog closes, the options dialog comes up a second time, so another run of
  // dialog 2 is queued to leave it with 2002.
  dm::queueRun(2, {dm::Step::click(2002)});
  host::commands::executeMenuItem(host::commands::findMenuItem("PDFVantorin:VirusCheck"));
  EXPECT_EQ(seen.ticked, (std::vector<int32_t>{3000, 3001, 3002, 3003, 3004, 3005, 3006}));
  EXPECT_EQ(seen.locked, (std::vector<int32_t>{3002, 3005}));
  EXPECT_TRUE(buttonsOff);
  EXPECT_TRUE(unlocked);
  EXPECT_TRUE(buttonsOn);
  // "All Comments" alone: the locked attachments box is stored with it, multimedia is not.
  LSCab saved = host::prefs::getCab("ForeignDataCheck", "Options");
  ASSERT_NE(saved, nullptr);
  // One tick gives a count of 2, because the locked box is stored too. The fallback of -1 keeps a
  // missing key apart from any stored value expected here.
  EXPECT_EQ(host::cabinet::getInt(saved, "NumOptions", -1), 2);
  LSCab selected = host::cabinet::getCab(saved, "SelectedOptions");
  EXPECT_EQ(host::cabinet::getInt(selected, "idcAllAnnots", -1), 5);
  EXPECT_EQ(host::cabinet::getInt(selected, "idcFileEmbed", -1), 6);
  EXPECT_EQ(host::cabinet::typeOf(selected, "idcMultiMedia"), LSCabNone);
  EXPECT_FALSE(host::cabinet::getBool(saved, "ShouldRepair", true));
  EXPECT_EQ(host::cabinet::typeOf(saved, "ProgMon"), LSCabNone);
  host::cabinet::destroy(saved);
}

TEST_F(DetectCommand, TheMenuItemRunsTheSavedChoiceAndShowsTheResults) {
  open("detect_all.pdf");
  LSCab choice = settings({kJavaScript}, true); // an earlier Remove
  // The saved choice asks for removal, but the click on 2501 starts an analysis. The button
  // decides, not the saved flag, which is why the document must be unmodified at the end.
  host::prefs::putCab("ForeignDataCheck", "Options", choice);
  // putCab leaves this cabinet with the caller, who still has to destroy it.
  host::cabinet::destroy(choice);
  Boxes seen;
  std::vector<dm::HierarchyEntryView> shown;
  dm::queueRun(2, {dm::Step::inspectWith([&](dm::DialogView& d) { seen = boxesOf(d); }),
                   dm::Step::click(2501)});
  dm::queueRun(
      3, {dm::Step::inspectWith([&](dm::DialogView& d) { shown = d.item(0x53747273).hierarchy(); }),
          dm::Step::click(1)});
  dm::queueRun(2, {dm::Step::click(2002)});
  LVMenuItem item = host::commands::findMenuItem("PDFVantorin:VirusCheck");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(host::commands::menuItemTitle(item), "&Detect and Remove...");
  EXPECT_TRUE(host::commands::menuItemEnabled(item));
  host::commands::executeMenuItem(item);
  EXPECT_EQ(seen.ticked, (std::vector<int32_t>{3000}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Detect and Remove - Analysis completed successfully.");
  EXPECT_EQ(shown[0].picture, 17000);
  ASSERT_EQ(shown[0].children.size(), 1u);
  EXPECT_EQ(shown[0].children[0].text, "7 JavaScript Action(s) Found");
  // An empty queue proves that all three dialogs really opened: options, results, and options
  // again.
  EXPECT_EQ(dm::queuedRuns(), 0u);
  EXPECT_EQ(host::kel::documentOf(lv).flags & PDDocModified, 0u);
}

TEST_F(DetectCommand, ClosingTheDialogRunsNothing) {
  host::kel::Document& d = open("detect_all.pdf");
  LSCab choice = settings({kJavaScript, kAllAnnots}, true);
  host::prefs::putCab("ForeignDataCheck", "Options", choice);
  host::cabinet::destroy(choice);
  LVMenuItem item = host::commands::findMenuItem("PDFVantorin:VirusCheck");
  // Three ways to leave the dialog: the button 2002, closing the window and the escape key. The
  // saved choice asks for removals, so a run started by mistake would show in the work calls, the
  // reports or the modified flag.
  for (dm::Step end : {dm::Step::click(2002), dm::Step::close(), dm::Step::escape()}) {
    cmds::clearReports(cmd);
    size_t runsBefore = dm::runs().size();
    dm::queueRun(2, {end});
    host::commands::executeMenuItem(item);
    // Exactly one more run means that the options dialog opened and no results dialog followed it.
    EXPECT_EQ(dm::runs().size(), runsBefore + 1);
    EXPECT_EQ(LudoView_CommandWorkCalls(cmd), 0);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(d.flags & PDDocModified, 0u);
  }
}

TEST_F(DetectCommand, ADialogThatCannotBeBuiltSaysSoAndCanComeBack) {
  open("one_page.pdf");
  // The closing parenthesis is missing, so the layout cannot be read and the dialog fails before
  // it is shown.
  dm::setLayout(2, "dialog(name: 'broken'");
  LVMenuItem item = host::commands::findMenuItem("PDFVantorin:VirusCheck");
  host::commands::executeMenuItem(item);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].severity, LVReportError);
  EXPECT_EQ(reports()[0].code, LSErrDialogLayout);
  LSCab state = LudoView_CommandGetCab(cmd, "State", 0);
  ASSERT_NE(state, nullptr);
  // The mark must be cleared on failure as well. Left set, it would make the next call skip the
  // dialog, as the last two lines of this test show.
  EXPECT_FALSE(host::cabinet::getBool(state, "InDialogAlready", true));
  // While the dialog is up, a run it starts goes straight to the work.
  host::cabinet::putBool(state, "InDialogAlready", true);
  EXPECT_EQ(VirusCheckShowDialog(cmd), 0);
}

TEST_F(DetectCommand, WithoutTheUserTheDialogOnlyChooses) {
  // A document with no viewer window: the dialog ends at the first Remove or Analyze and the
  // host then runs the work; results go to the command's own report.
  host::kel::Document& d = host::kel::openDocument(fixture("detect_all.pdf"));
  cmds::setDocument(cmd, nullptr, host::kel::pdDocOf(d));
  // No run of the results dialog 3 is queued here, unlike in the menu tests, since the outcome is
  // read from the command's report.
  dm::queueRun(2, {dm::Step::click(3006), dm::Step::click(2501)});
  EXPECT_EQ(cmds::run(cmd, LVCmdUIFull), LVCmdStatusDone);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(lines().count("2 Form Submission(s) Found"), 0u); // forms were unticked
  EXPECT_EQ(lines().count("7 JavaScript Action(s) Found"), 1u);
  cmds::clearReports(cmd);
  dm::queueRun(2, {dm::Step::click(2002)});
  // Leaving with 2002 must come back as a cancelled command, not as a completed run that found
  // nothing.
  EXPECT_EQ(cmds::run(cmd, LVCmdUIFull), LVCmdStatusCancelled);
  EXPECT_TRUE(reports().empty());
  // The menu item stays disabled although the command itself has just run on this document, which
  // was handed to it directly without a view.
  EXPECT_FALSE(host::commands::menuItemEnabled(
      host::commands::findMenuItem("PDFVantorin:VirusCheck"))); // no front document
}

} // namespace
