// The headless dialog manager on its own: suites offered through the suite service, modal runs
// driven by scripts, the order of callbacks and the answers of runs.
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/suites.h"
#include "host/core/table.h"
#include "host/dialogs/dialogs.h"
#include "tests/support/dialog_script.h"

#include <gtest/gtest.h>

namespace {

namespace dm = host::dialogs;

// Gets the suite service from the host's table and acquires the named suite. The result pointer
// starts as null, so a refused version comes back as null. A successful call leaves one
// acquisition outstanding, which nothing here releases.
const void* suite(const char* name, int32_t version) {
  auto service = reinterpret_cast<LudoViewLarkwort_SuiteService_proto>(
      host::registry().find("LudoViewLarkwort")->get(LudoViewLarkwort_SuiteService_sel))();
  const void* t = nullptr;
  service->acquire(name, version, &t);
  return t;
}

// Call objects over the suites, for the tests' callbacks (which run inside host guards).
template <class Proto> Proto entry(const char* name, int32_t version, int sel) {
  // Treats the acquired suite as an array of table entries and casts the one at sel to its
  // prototype. The suite pointer is indexed unchecked, so name and version must be ones the host
  // offers. Each use acquires the suite again.
  return reinterpret_cast<Proto>(static_cast<const HFTEntry*>(suite(name, version))[sel]);
}
// Pastes fn into both the prototype and the selector, so the two can't disagree: DLG(NextItem)
// takes QDMDialog_NextItem_sel and casts it to QDMDialog_NextItem_proto. The macros below work the
// same way for their own suites.
#define DLG(fn) entry<QDMDialog_##fn##_proto>("QDM Dialog Suite", 9, QDMDialog_##fn##_sel)
#define ITM(fn) entry<QDMItem_##fn##_proto>("QDM Item Suite", 9, QDMItem_##fn##_sel)
#define CNV(fn)                                                                                    \
  entry<QDMUITConversionSuite_##fn##_proto>("QDM UIT Conversion Suite", 2,                         \
                                            QDMUITConversionSuite_##fn##_sel)
#define HLS(fn)                                                                                    \
  entry<QDMHierarchyList_##fn##_proto>("QDM Hierarchy List Suite", 5, QDMHierarchyList_##fn##_sel)
#define LES(fn) entry<QDMListEntry_##fn##_proto>("QDM List Entry Suite", 4, QDMListEntry_##fn##_sel)

// The callbacks are plain function pointers that carry no state of the test, so they report
// through these globals. SetUp resets both before each test.
std::vector<std::string> gLog;
// Holds the answer of the inner run that nestingNotify opens; -1 means that it hasn't run.
int32_t gNestedResult = -1;

std::string idOf(QDMItem item) {
  return std::to_string(ITM(ID)(item));
}
void dialogDestroy(QDMDialog) {
  gLog.push_back("dialog destroy");
}
void dialogNotify(QDMDialog, QDMNotifier) {
  gLog.push_back("dialog notify");
}
// Logs the action, then the key, as in "track -15 14". It returns 0, and with that answer an
// escape still goes on to the Cancel button, as the key test checks.
int32_t dialogTrack(QDMDialog, QDMTracker t) {
  auto action = entry<QDMTracker_Action_proto>("QDM Tracker Suite", 1, QDMTracker_Action_sel);
  auto key = entry<QDMTracker_Key_proto>("QDM Tracker Suite", 1, QDMTracker_Key_sel);
  gLog.push_back("track " + std::to_string(action(t)) + " " + std::to_string(key(t)));
  return 0;
}
// Logs before it calls the default handling, so the item's line stands ahead of the lines that
// this handling causes.
void itemNotify(QDMItem item, QDMNotifier n) {
  gLog.push_back("item " + idOf(item) + " notify");
  ITM(DefaultNotify)(item, n);
}
void itemDestroy(QDMItem item) {
  gLog.push_back("item " + idOf(item) + " destroy");
}
// Opens a second modal run while the outer one is still inside this callback. The default handling
// comes after the inner run has ended, so the outer run is answered last.
void nestingNotify(QDMItem item, QDMNotifier n) {
  gLog.push_back("item " + idOf(item) + " opens 21");
  // The inner run gets no init procedure, so none of the logging callbacks is installed on dialog
  // 21 and its events leave no lines in gLog.
  gNestedResult = CNV(ModalRun)(nullptr, "inner", 21, 0, nullptr, nullptr, 0, nullptr);
  ITM(DefaultNotify)(item, n);
}

// Installs the logging callbacks on the dialog and on its items before any step runs, which is why
// "init" is the first line of a run's log.
LSErrorCode initInstalling(QDMDialog d) {
  gLog.push_back("init");
  DLG(SetDestroyProc)(d, &dialogDestroy);
  DLG(SetNotifyProc)(d, &dialogNotify);
  DLG(SetTrackProc)(d, &dialogTrack);
  // The walk starts at the item that -1 yields and follows NextItem until it gives null, so it
  // needs no knowledge of the ids in the layout.
  for (QDMItem it = DLG(ItemByID)(d, -1); it; it = DLG(NextItem)(d, it)) {
    // Item 2500, the "More" button of dialog 20, is the one that opens the nested run; the others
    // just log.
    ITM(SetNotifyProc)(it, ITM(ID)(it) == 2500 ? &nestingNotify : &itemNotify);
    ITM(SetDestroyProc)(it, &itemDestroy);
  }
  return 0;
}
// Stops the run before any step. The caller sees the returned code again in the HostError that the
// run raises.
LSErrorCode initFailing(QDMDialog) {
  gLog.push_back("init fails");
  return LSErrBadParameter;
}

// Runs a dialog inside a host frame, so that a raise reaches the test as a HostError. The answer
// is the id of the item that ended the run, with 2 also standing for a closed window.
int32_t runConversion(int32_t id, QDMDialogInitProc init = &initInstalling) {
  return host::guarded(
      [&] { return CNV(ModalRun)(nullptr, "t", id, 0, init, nullptr, 0, nullptr); });
}

class DialogManagerTest : public ::testing::Test {
protected:
  // The layouts are set after the host has started and serve all tests here. Dialog 10 has the
  // buttons 1 and 2 beside its check box, dialog 20 has neither of these ids, and dialog 21 has
  // only button 1.
  void SetUp() override {
    host::startHost();
    gLog.clear();
    gNestedResult = -1;
    dm::setLayout(10, "dialog(name: 'Ten') { check_box(item_id: 3000, name: 'Box'); "
                      "ok_cancel(); }");
    dm::setLayout(20, "dialog(name: 'Twenty') { button(item_id: 2500, name: 'More'); "
                      "button(item_id: 2002, name: 'Close') }");
    dm::setLayout(21, "dialog(name: 'Inner') { ok() }");
  }
  // The frame depth and the script are checked while the host is still up. A test that provokes
  // problems on purpose calls clearRuns() first, so that they don't count here.
  void TearDown() override {
    EXPECT_EQ(host::frameDepth(), 0u);
    testenv::expectDialogScriptUsedUp();
    host::stopHost();
  }
};

TEST_F(DialogManagerTest, OffersEverySuiteAtItsVersion) {
// For each listed suite the exact version must be found and the next one refused. The count of 1
// afterwards shows that the refused request added no acquisition.
#define CHECK_SUITE(T, name, version)                                                              \
  EXPECT_NE(suite(name, version), nullptr) << name;                                                \
  EXPECT_EQ(suite(name, version + 1), nullptr) << name;                                            \
  EXPECT_EQ(host::suites::outstanding(name), 1) << name;
  QDM_SUITES(CHECK_SUITE)
  EXPECT_NE(suite(QDM_UNIX_HOST_SUITE_NAME, QDM_UNIX_HOST_SUITE_VERSION), nullptr);
  // An entry that no list names raises a clear error instead of calling nowhere.
  auto gap = reinterpret_cast<void (*)(void)>(
      static_cast<const HFTEntry*>(suite("QDM Dialog Suite", 9))[2]);
  try {
    // The call has to run inside a guard, because the raise needs a frame to return to before it
    // can become the HostError caught below.
    host::guarded([&] { gap(); });
    ADD_FAILURE();
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.code(), LSErrNotImplemented);
  }
}

TEST_F(DialogManagerTest, ARunFiresCallbacksInTheHostsOrderAndAnswersTheButton) {
  // Two steps drive the run: the first changes the check box, the second presses OK and so ends
  // the run with 1.
  dm::queueRun(10, {dm::Step::setValue(3000, 1), dm::Step::click(1)});
  EXPECT_EQ(runConversion(10), 1);
  // Both steps notify the item first and the dialog after it. On the way out the dialog is
  // destroyed before its items, and those follow in layout order, including button 2, which no
  // step touched.
  EXPECT_EQ(gLog, (std::vector<std::string>{
                      "init", "item 3000 notify", "dialog notify", "item 1 notify", "dialog notify",
                      "dialog destroy", "item 3000 destroy", "item 1 destroy", "item 2 destroy"}));
  ASSERT_EQ(dm::runs().size(), 1u);
  EXPECT_EQ(dm::runs()[0].result, 1);
  EXPECT_TRUE(dm::runs()[0].conversion);
  EXPECT_TRUE(dm::runs()[0].problems.empty());
  EXPECT_EQ(dm::liveDialogs(), 0);
}

// Reverses the end of the order checked above: the items go first and the dialog last. Dialog 21
// has a single item, so the last two log lines are enough to tell.
TEST_F(DialogManagerTest, ATestCanAskForTheItemsToBeDestroyedFirst) {
  dm::setDestroyItemsFirst(true);
  dm::queueRun(21, {});
  runConversion(21);
  EXPECT_EQ(gLog.back(), "dialog destroy");
  EXPECT_EQ(gLog[gLog.size() - 2], "item 1 destroy");
}

// Covers the ways a run can end without a click on OK. The answer is 2 both for the Cancel button
// and for a closed window, so the log is needed to tell an escape through Cancel from a close.
TEST_F(DialogManagerTest, DefaultButtonCloseEscapeAndKeys) {
  struct Case {
    int32_t id;
    std::vector<dm::Step> steps;
    int32_t result;
  };
  std::vector<Case> cases;
  cases.push_back({10, {}, 1}); // no steps: the default button, OK
  cases.push_back({20, {}, 2}); // no OK: the window closes
  cases.push_back({10, {dm::Step::close()}, 2});
  cases.push_back({10, {dm::Step::escape()}, 2}); // through the Cancel button
  cases.push_back({20, {dm::Step::escape()}, 2}); // no Cancel button: closes
  cases.push_back({20, {dm::Step::click(2002)}, 2002});
  for (auto& c : cases) {
    // The log is emptied before each run, because the checks below count lines from its start.
    gLog.clear();
    dm::queueRun(c.id, c.steps);
    EXPECT_EQ(runConversion(c.id), c.result) << c.id;
  }
  gLog.clear();
  dm::queueRun(10, {dm::Step::key(QDM_KEY_HELP), dm::Step::close()});
  runConversion(10);
  EXPECT_EQ(gLog[1], "track -15 14");
  gLog.clear();
  dm::queueRun(10, {dm::Step::escape()});
  runConversion(10);
  EXPECT_EQ(gLog[1], "track -15 27");
  // The track procedure sees the escape first, and only then is the Cancel button, item 2,
  // notified.
  EXPECT_EQ(gLog[2], "item 2 notify");
}

TEST_F(DialogManagerTest, NestedRunsTakeTheStepsOfTheirOwnId) {
  // The click on 2500 runs nestingNotify, which opens dialog 21. That run takes the close queued
  // for 21, not the click on 2002 that comes next for dialog 20.
  dm::queueRun(20, {dm::Step::click(2500), dm::Step::click(2002)});
  dm::queueRun(21, {dm::Step::close()});
  EXPECT_EQ(runConversion(20), 2500) << "the button that opened the inner run ends the outer";
  EXPECT_EQ(gNestedResult, 2);
  ASSERT_EQ(dm::runs().size(), 2u);
  // Runs are listed in the order they opened, not the order they ended: the outer run is first
  // although the inner one finished before it.
  EXPECT_EQ(dm::runs()[0].resID, 20);
  EXPECT_EQ(dm::runs()[1].resID, 21);
  ASSERT_EQ(dm::runs()[0].problems.size(), 1u) << "the click after the end is reported";
  EXPECT_EQ(dm::queuedRuns(), 0u);
  dm::clearRuns(); // the problem is the point
}

TEST_F(DialogManagerTest, AStepOnADisabledOrMissingItemIsAProblemNotAnAction) {
  dm::queueRun(10, {dm::Step::inspectWith([](dm::DialogView& v) {
                      // The step disables the item through the suite, as a plug-in would, so the
                      // click that follows meets a disabled item. The guard gives the suite call a
                      // frame of its own.
                      host::guarded([&] { ITM(Enable)(v.item(3000).handle(), 0); });
                    }),
                    dm::Step::click(3000), dm::Step::click(77), dm::Step::close()});
  runConversion(10);
  // Neither bad click stops the script: both are noted in order and the close after them still
  // ends the run.
  ASSERT_EQ(dm::runs()[0].problems.size(), 2u);
  EXPECT_EQ(dm::runs()[0].problems[0], "item 3000 is disabled");
  EXPECT_EQ(dm::runs()[0].problems[1], "dialog 10 has no item 77");
  dm::clearRuns();
}

TEST_F(DialogManagerTest, FailuresToBuildAreClearErrors) {
  dm::setLayout(30, "dialog(name: 'x') {\n  chek_box();\n}");
  struct Case {
    int32_t id;
    QDMDialogInitProc init;
    LSErrorCode code;
    const char* message;
  };
  // One row for each stage that can fail: reading the layout, finding it, and the init procedure.
  // The messages name the title "t" that runConversion passes and the resource id.
  const Case cases[] = {
      {30, &initInstalling, LSErrDialogLayout, "layout \"t\" (EXVW 30), line 2: 'chek_box'"},
      {31, &initInstalling, LSErrDialogNoLayout, "no layout EXVW 31 for \"t\""},
      {10, &initFailing, LSErrBadParameter, "the init procedure of dialog \"t\" (EXVW 10)"},
  };
  for (const Case& c : cases) {
    try {
      runConversion(c.id, c.init);
      ADD_FAILURE() << c.id;
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), c.code);
      // Only a part of the message is compared, so its other words may change without breaking the
      // test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(dm::liveDialogs(), 0) << "a dialog whose init failed is destroyed";
}

TEST_F(DialogManagerTest, HierarchySelectionCountsAndFindsInOneScope) {
  dm::setLayout(40, "dialog() { hier_list_box(item_id: 'Strs', width: 400, height: 220) }");
  dm::queueRun(40, {dm::Step::inspectWith([](dm::DialogView& v) {
                      host::guarded([&] {
                        // 0x53747273 is 'Strs' from the layout, one byte for each character: 0x53
                        // is S, 0x74 is t, 0x72 is r and 0x73 is s.
                        QDMHierarchyList top = ITM(HierarchyList)(v.item(0x53747273).handle());
                        QDMListEntry a = HLS(Insert)(top, -1);
                        HLS(Insert)(top, -1);
                        QDMHierarchyList kids = LES(ChildList)(a);
                        QDMListEntry child = HLS(Insert)(kids, -1);
                        LES(Select)(child, 1);
                        // The selected entry is a child, yet the top list counts and returns it,
                        // so selection is looked up through the nested lists. Count does not do
                        // so: it gives 2, the entries of the top list alone.
                        EXPECT_EQ(HLS(SelectedCount)(top), 1);
                        EXPECT_EQ(HLS(SelectedEntry)(top, 0), child);
                        EXPECT_EQ(HLS(ParentEntry)(kids), a);
                        EXPECT_EQ(HLS(Count)(top), 2);
                        EXPECT_EQ(HLS(Count)(nullptr), 0);
                      });
                    }),
                    dm::Step::close()});
  runConversion(40);
}

TEST_F(DialogManagerTest, ReadsScriptsInTheirTextForm) {
  // Uses each kind of step once or more, with ids as numbers and as four characters in quotes, and
  // a text with escaped quotes inside. Two 'dialog' lines make two queued runs.
  dm::loadScript("# answers for two dialogs\n"
                 "dialog 20\n"
                 "  click 2500\n"
                 "  click 2002\n"
                 "dialog 21\n"
                 "  set 'crlg' 1\n"
                 "  text 'FrPg' \"1 \\\"to\\\" 2\"\n"
                 "  select 5 0 2\n"
                 "  key 14\n"
                 "  move 10 20\n"
                 "  escape\n"
                 "  close\n",
                 "answers.txt");
  EXPECT_EQ(dm::queuedRuns(), 2u);
  dm::clearScript(); // only the reading is tried here
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"click 1\n", "answers.txt, line 1: a step before the first 'dialog' line"},
      {"dialog 2\n\nfly 3\n", "line 3: 'fly' is not a step"},
      {"dialog 2\nset 'ab' 1\n", "line 2: ''ab'' is not an item id"},
      {"dialog 2\ntext 4 unquoted\n", "text needs a text in double quotes"},
      {"dialog x\n", "'x' is not a number"},
      {"dialog 2\nclick\n", "click takes 1 argument(s)"},
  };
  for (const Bad& b : bad) {
    try {
      dm::loadScript(b.text, "answers.txt");
      ADD_FAILURE() << b.text;
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(dm::loadScriptFile("/nonexistent/answers.txt"), host::HostError);
}

} // namespace
