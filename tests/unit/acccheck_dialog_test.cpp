// The check options dialog, built from layout 1 by the host's dialog manager and run by
// dialog scripts: what it shows for the parameters it is given, what OK writes back, what it
// refuses, page labels in the range fields, and the report folder.
#include "dialog_env.h"
#include "spaceaudit_env.h"

#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/callbacks.h"
#include "host/files/paths.h"
#include "host/kel/document.h"
#include "host/view/alerts.h"
#include "host/view/cabprefs.h"
#include "host/view/documents.h"
#include "plugin/acccheck/AccCheckDialog.h"
#include "tests/support/dialog_script.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace dm = host::dialogs;
namespace cab = host::cabinet;
namespace fs = std::filesystem;
using Dlg = CAccCheckOptionsQDMDialog;

// The Dlg::k constants are positions in kItemIDs, not item IDs, so each goes through here before a
// script or a view uses it. The bare 1 and 2 passed to click are IDs already: OK and Cancel.
int32_t id(int index) {
  return Dlg::kItemIDs[index];
}

const std::string kLong(70, 'L'); // a label prefix longer than the 63 bytes of a short buffer

// n pages (n >= 2). With labels: "i", then "αβ" (a UTF-16 label), then kLong + "1", "2", ...
std::string pagesPdf(int n, bool labels) {
  // Maps an object number to its body. The catalog is 1 and the page tree 2; pages start at 10, so
  // no page count makes them collide with those two.
  std::map<int, std::pair<int, std::string>> o;
  std::string kids;
  for (int i = 0; i < n; ++i) {
    o[10 + i] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    kids += std::to_string(10 + i) + " 0 R ";
  }
  // Each entry of Nums begins at a page index. Index 0 is roman, giving "i". Index 1 has a prefix
  // but no number style, so its label is the prefix alone; FEFF marks that string as UTF-16. Index
  // 2 starts a decimal run at 1, so indexes 2 and 3 become kLong + "1" and kLong + "2", 71 bytes
  // each.
  std::string pl = labels ? " /PageLabels << /Nums [0 << /S /r >> 1 << /P <FEFF03B103B2> >> 2 "
                            "<< /S /D /P (" +
                                kLong + ") >>] >>"
                          : "";
  o[1] = {0, "<< /Type /Catalog /Pages 2 0 R" + pl + " >>"};
  o[2] = {0, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>"};
  return satest::pdfOf(o);
}

// Gives each test a freshly initialised plugin, an empty folder and an empty parameter cabinet. A
// test fills params_ if it needs to, queues a script, calls show() and then reads the answer, the
// alerts and what the dialog left in params_.
class AccCheckDialogTest : public dialogtest::DialogTest {
protected:
  // The default report folder is set before any dialog is built, because the folder line shows it
  // when the parameters hold no folder.
  void SetUp() override {
    dialogtest::DialogTest::SetUp();
    host::prefs::setPreferencesFile("");
    host::view::clearAlerts();
    // The process ID and the test name keep test programs running side by side out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("accdialog-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process IDs come round again, so a folder left by an earlier run could have this name; it is
    // emptied first.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    host::commands::setDefaultFolder(folder_.string());
    const LSHandshakeRec& hs = testenv::handshakeRecord();
    // The lifecycle callbacks run in this order, and each has to answer 1. A failed assertion
    // leaves SetUp at once, and the test body is then not run.
    for (LSCallback cb : {hs.exportHFTs, hs.importReplaceAndRegister, hs.init})
      ASSERT_EQ(host::guarded([&] { return host::callbackAs<LSLifecycleProc>(cb)(); }), 1);
    params_ = cab::make();
  }
  // The script is checked first, before the teardown changes any state. Documents are closed
  // before the plugin is unloaded and before the folder holding their files is deleted.
  void TearDown() override {
    testenv::expectDialogScriptUsedUp();
    cab::destroy(params_);
    host::view::closeAllViewerDocuments();
    host::kel::closeAllDocuments();
    host::commands::terminateHandlers();
    const LSHandshakeRec& hs = testenv::handshakeRecord();
    host::guarded([&] { return host::callbackAs<LSLifecycleProc>(hs.unload)(); });
    host::commands::reset();
    fs::remove_all(folder_);
    dialogtest::DialogTest::TearDown();
  }
  // A document of n pages as the active document, showing page `page`.
  LVDoc open(int n, bool labels, int page = 0) {
    // A new file each time: a file opened already would only come to the front.
    std::string path = (folder_ / ("doc" + std::to_string(++opened_) + ".pdf")).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream still open here could leave the next line reading an incomplete file.
    std::ofstream(path, std::ios::binary) << pagesPdf(n, labels);
    LVDoc lv = host::view::openViewerDocument(path);
    if (page) {
      EXPECT_EQ(host::guarded([&] {
                  LudoView_PageViewGoTo(LudoView_DocGetPageView(lv), page);
                  return 0;
                }),
                0);
    }
    return lv;
  }
  // Runs the dialog on params_ and returns its answer: 1 after an accepted OK, 0 after Cancel. The
  // script has to be queued beforehand. The starting 9 is neither answer, so a call that never
  // sets the variable fails the caller's comparison.
  uint16_t show() {
    uint16_t answer = 9;
    EXPECT_EQ(host::guarded([&] {
                answer = AccCheckShowOptionsDialog(params_, 0);
                return 0;
              }),
              0);
    return answer;
  }
  // The messages in the order they were shown since the last clearAlerts. SetUp clears them, and
  // tests that loop over cases clear them again for each case.
  std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const host::view::AlertSeen& a : host::view::alertsSeen())
      out.push_back(a.message);
    return out;
  }
  // A missing key gives "(none)", which keeps it apart from a key that holds empty text.
  std::string text(const std::string& key) {
    LSText t = cab::getText(params_, key);
    return t ? host::text::toUtf8(t) : "(none)";
  }
  // Holds the generated documents and also serves as the host's default report folder.
  fs::path folder_;
  // Owned by the fixture. It outlives a single show(), so a test that shows the dialog several
  // times sees the values written by the previous OK.
  LSCab params_ = nullptr;
  // Numbers the files doc1.pdf, doc2.pdf and so on within one test.
  int opened_ = 0;
};

// The function runs later, inside show(), not where the step is built. Whatever it captures by
// reference must therefore still exist when show() is called.
dm::Step look(std::function<void(dm::DialogView&)> f) {
  return dm::Step::inspectWith(std::move(f));
}

TEST_F(AccCheckDialogTest, TheDefaultsAreShownAndOKWritesThemAll) {
  open(3, false);
  dm::queueRun(kAccCheckOptionsResID,
               {look([&](dm::DialogView& v) {
                  // params_ is empty here, so these states are the dialog's own defaults. Of the
                  // three page radios only kAllp is on.
                  for (int i : {Dlg::kCrlg, Dlg::kHint, Dlg::kAltText, Dlg::kLangSpec,
                                Dlg::kCharEnc, Dlg::kCheckStruct, Dlg::kFieldNames,
                                Dlg::kValidStruct, Dlg::kTabOrder, Dlg::kAllp})
                    EXPECT_EQ(v.item(id(i)).value(), 1) << dm::idText(id(i));
                  for (int i : {Dlg::kAnot, Dlg::kCurr, Dlg::kSlct})
                    EXPECT_EQ(v.item(id(i)).value(), 0) << dm::idText(id(i));
                  EXPECT_TRUE(v.item(id(Dlg::kLglc)).enabled());
                  EXPECT_TRUE(v.item(id(Dlg::kHint)).enabled());
                  EXPECT_TRUE(v.item(id(Dlg::kAnot)).enabled());
                  EXPECT_TRUE(v.item(id(Dlg::kCurr)).visible());
                  EXPECT_TRUE(v.item(id(Dlg::kLoca)).visible());
                  EXPECT_EQ(v.item(id(Dlg::kLoca)).text(), "Folder: " + folder_.string())
                      << "the host's default folder";
                  // The fields are filled even while disabled: the page shown is the first and the
                  // document has no labels, hence "1". They stay disabled because the range radio
                  // is off.
                  for (int i : {Dlg::kFrPg, Dlg::kToPg}) {
                    EXPECT_EQ(v.item(id(i)).text(), "1");
                    EXPECT_FALSE(v.item(id(i)).enabled());
                  }
                }),
                dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_TRUE(alerts().empty());
  // The fallback is the opposite of the expected value, here and in the other reads of this kind,
  // so a key that was never written fails the test instead of passing by default.
  for (const char* k : {"OutputOurLog", "Hints", "AltText", "LangSpec", "CharEnc", "CheckStruct",
                        "FieldNames", "ValidStruct", "TabOrder"})
    EXPECT_TRUE(cab::getBool(params_, k, false)) << k;
  EXPECT_FALSE(cab::getBool(params_, "AttachAnnots", true));
  // 0 stands for all pages and 2 for the range; the fallback 9 shows up a missing key.
  EXPECT_EQ(cab::getInt(params_, "Pages", 9), 0);
  EXPECT_EQ(text("FromPage"), "1");
  EXPECT_EQ(text("ToPage"), "1");
  // The folder line showed the default folder, but none was chosen.
  EXPECT_EQ(cab::getPathText(params_, "ChosenPath"), "");
}

// A box is changed before Cancel, so there is something that could have been written. The cabinet
// began empty and must still have no keys at all.
TEST_F(AccCheckDialogTest, CancelWritesNothing) {
  open(2, false);
  dm::queueRun(kAccCheckOptionsResID, {dm::Step::click(id(Dlg::kAnot)), dm::Step::click(2)});
  EXPECT_EQ(show(), 0);
  EXPECT_TRUE(cab::keys(params_).empty());
}

// Each value given differs from what the dialog shows by default, so a parameter that was ignored
// would be noticed both on screen and in the cabinet.
TEST_F(AccCheckDialogTest, TheGivenChoicesAreShownAndWrittenBack) {
  open(3, false);
  cab::putBool(params_, "Hints", false);
  cab::putBool(params_, "AttachAnnots", true);
  cab::putBool(params_, "CharEnc", false);
  cab::putInt(params_, "Pages", 258); // only the low eight bits count: 2
  cab::putText(params_, "FromPage", host::text::fromUtf8("2"));
  cab::putText(params_, "ToPage", host::text::fromUtf8("3"));
  dm::queueRun(kAccCheckOptionsResID, {look([&](dm::DialogView& v) {
                                         EXPECT_EQ(v.item(id(Dlg::kHint)).value(), 0);
                                         EXPECT_EQ(v.item(id(Dlg::kAnot)).value(), 1);
                                         EXPECT_EQ(v.item(id(Dlg::kCharEnc)).value(), 0);
                                         EXPECT_EQ(v.item(id(Dlg::kSlct)).value(), 1);
                                         EXPECT_EQ(v.item(id(Dlg::kAllp)).value(), 0);
                                         EXPECT_EQ(v.item(id(Dlg::kFrPg)).text(), "2");
                                         EXPECT_EQ(v.item(id(Dlg::kToPg)).text(), "3");
                                         EXPECT_TRUE(v.item(id(Dlg::kFrPg)).enabled());
                                       }),
                                       dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_FALSE(cab::getBool(params_, "Hints", true));
  EXPECT_TRUE(cab::getBool(params_, "AttachAnnots", false));
  EXPECT_FALSE(cab::getBool(params_, "CharEnc", true));
  // The 258 given is 256 + 2. It selected the range radio and comes back as plain 2, not as the
  // original number.
  EXPECT_EQ(cab::getInt(params_, "Pages", 9), 2);
  EXPECT_EQ(text("FromPage"), "2");
  EXPECT_EQ(text("ToPage"), "3");
}

TEST_F(AccCheckDialogTest, TheReportBoxLeadsBrowseTheFolderAndTheHints) {
  open(2, false);
  std::vector<std::vector<bool>> seen;
  // One step is used at three places in the script. Each copy appends to the same vector, so seen
  // holds the states in script order: Browse button, hints box, folder line.
  auto state = look([&](dm::DialogView& v) {
    seen.push_back({v.item(id(Dlg::kLglc)).enabled(), v.item(id(Dlg::kHint)).enabled(),
                    v.item(id(Dlg::kLoca)).visible()});
  });
  dm::queueRun(kAccCheckOptionsResID,
               {state, dm::Step::click(id(Dlg::kCrlg)), state, dm::Step::click(id(Dlg::kCrlg)),
                state, dm::Step::click(id(Dlg::kCrlg)), dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  // The report box starts on, so the two clicks give on, off, on. A further click after the last
  // look turns it off again, which is why OutputOurLog ends up false.
  EXPECT_EQ(seen, (std::vector<std::vector<bool>>{
                      {true, true, true}, {false, false, false}, {true, true, true}}));
  EXPECT_FALSE(cab::getBool(params_, "OutputOurLog", true));
}

TEST_F(AccCheckDialogTest, TheRangeRadioLeadsTheRangeFields) {
  open(2, false);
  std::vector<bool> seen;
  // Records true only when both fields are enabled.
  auto state = look([&](dm::DialogView& v) {
    seen.push_back(v.item(id(Dlg::kFrPg)).enabled() && v.item(id(Dlg::kToPg)).enabled());
  });
  // The script ends with the range radio on and the fields untouched. They still hold "1" and "1",
  // a valid range in this document, so OK is accepted.
  dm::queueRun(kAccCheckOptionsResID,
               {dm::Step::click(id(Dlg::kSlct)), state, dm::Step::click(id(Dlg::kCurr)), state,
                dm::Step::click(id(Dlg::kSlct)), state, dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(cab::getInt(params_, "Pages", 9), 2);
}

// No document is opened. The range typed here would be refused if one were active, so the accepted
// OK shows that the check is left out.
TEST_F(AccCheckDialogTest, ABatchHidesTheCurrentPageAsksForTheFolderAndSkipsTheRange) {
  cab::putBool(params_, "IsBatch", true);
  dm::queueRun(kAccCheckOptionsResID,
               {look([&](dm::DialogView& v) {
                  EXPECT_FALSE(v.item(id(Dlg::kCurr)).visible());
                  EXPECT_EQ(v.item(id(Dlg::kLoca)).text(), "Folder: <Ask When Sequence is Run>");
                  EXPECT_EQ(v.item(id(Dlg::kFrPg)).text(), "");
                  EXPECT_TRUE(v.item(id(Dlg::kAnot)).enabled());
                }),
                dm::Step::click(id(Dlg::kSlct)), dm::Step::setText(id(Dlg::kFrPg), "nowhere"),
                dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_TRUE(alerts().empty()) << "a batch has no document to check the range against";
  EXPECT_EQ(cab::getInt(params_, "Pages", 9), 2);
  EXPECT_EQ(text("FromPage"), "nowhere");
  EXPECT_TRUE(cab::getBool(params_, "IsBatch", false)) << "read, not written";
}

// Unlike a batch, this case keeps the current page radio visible and fills the range fields with
// "1". Only the check of the range is dropped: "x" is accepted and written as typed.
TEST_F(AccCheckDialogTest, WithoutADocumentTheRangeIsNotChecked) {
  dm::queueRun(kAccCheckOptionsResID, {look([&](dm::DialogView& v) {
                                         EXPECT_TRUE(v.item(id(Dlg::kCurr)).visible());
                                         EXPECT_EQ(v.item(id(Dlg::kFrPg)).text(), "1")
                                             << "no page view: page 1";
                                         EXPECT_TRUE(v.item(id(Dlg::kAnot)).enabled());
                                       }),
                                       dm::Step::click(id(Dlg::kSlct)),
                                       dm::Step::setText(id(Dlg::kToPg), "x"), dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(text("ToPage"), "x");
}

TEST_F(AccCheckDialogTest, ADocumentRefusingCommentsDisablesTheBoxButKeepsItsState) {
  host::view::openViewerDocument(testenv::fixture("restricted.pdf"));
  // Both states are tried because the box is off by default; with false alone, a dialog that
  // ignored the parameter would pass.
  for (bool annots : {true, false}) {
    cab::putBool(params_, "AttachAnnots", annots);
    dm::queueRun(kAccCheckOptionsResID, {look([&](dm::DialogView& v) {
                                           EXPECT_FALSE(v.item(id(Dlg::kAnot)).enabled());
                                           EXPECT_EQ(v.item(id(Dlg::kAnot)).value(), annots);
                                         }),
                                         dm::Step::click(id(Dlg::kAnot)), dm::Step::click(1)});
    EXPECT_EQ(show(), 1);
    EXPECT_EQ(cab::getBool(params_, "AttachAnnots", !annots), annots) << "written back unchanged";
    // The click on the disabled box was refused.
    ASSERT_FALSE(dm::runs().empty());
    // A step aimed at a disabled item is recorded as a problem of the run, and the script goes on
    // to OK. Exactly one problem means that the OK click itself went through.
    EXPECT_EQ(dm::runs().back().problems.size(), 1u);
    // Drops the problem that was provoked on purpose, so the next pass starts with no recorded
    // runs.
    dm::clearRuns();
  }
}

// With three unlabelled pages the fields take page numbers. A single page is a valid range; an
// empty end, a reversed range, page 4 and text that is no number are each refused.
TEST_F(AccCheckDialogTest, TheRangeIsCheckedAgainstTheDocument) {
  struct Case {
    std::string from, to;
    bool valid;
  } cases[] = {{"1", "3", true},  {"2", "2", true},  {"", "2", false}, {"2", "", false},
               {"3", "1", false}, {"1", "4", false}, {"x", "2", false}};
  // One document serves all cases. Each script types over both fields, so values kept in params_
  // from an earlier case do not matter.
  open(3, false);
  for (const Case& c : cases) {
    host::view::clearAlerts();
    std::vector<dm::Step> steps = {dm::Step::click(id(Dlg::kSlct)),
                                   dm::Step::setText(id(Dlg::kFrPg), c.from),
                                   dm::Step::setText(id(Dlg::kToPg), c.to), dm::Step::click(1)};
    // A refused OK leaves the dialog open, so the script needs a Cancel to end the run. After a
    // valid range the dialog is already closed and these steps would be left over.
    if (!c.valid) {
      steps.push_back(look([](dm::DialogView& v) { EXPECT_TRUE(v.visible()) << "stays open"; }));
      steps.push_back(dm::Step::click(2));
    }
    dm::queueRun(kAccCheckOptionsResID, steps);
    EXPECT_EQ(show(), c.valid ? 1 : 0) << c.from << " to " << c.to;
    EXPECT_EQ(alerts(), c.valid ? std::vector<std::string>{}
                                : std::vector<std::string>{"Invalid page range specified."})
        << c.from << " to " << c.to;
    // A refused case ends in Cancel, which writes nothing, so params_ still holds an earlier
    // range. After "2" to "2", for example, the failing cases leave "2" there.
    if (c.valid) {
      EXPECT_EQ(text("FromPage"), c.from);
    }
  }
}

TEST_F(AccCheckDialogTest, NoChecksChosenIsRefused) {
  open(2, false);
  std::vector<dm::Step> steps;
  // These seven boxes are all on by default, so one click each turns them off. The report and
  // hints boxes stay on, and the refusal shows that they do not count as checks.
  for (int i : {Dlg::kAltText, Dlg::kLangSpec, Dlg::kCharEnc, Dlg::kCheckStruct, Dlg::kFieldNames,
                Dlg::kValidStruct, Dlg::kTabOrder})
    steps.push_back(dm::Step::click(id(i)));
  steps.push_back(dm::Step::click(1));
  steps.push_back(look([](dm::DialogView& v) { EXPECT_TRUE(v.visible()); }));
  // One check is enough.
  steps.push_back(dm::Step::click(id(Dlg::kTabOrder)));
  steps.push_back(dm::Step::click(1));
  dm::queueRun(kAccCheckOptionsResID, steps);
  EXPECT_EQ(show(), 1);
  // OK was clicked twice but only one alert is expected, so the second OK, with just the tab order
  // check on, was accepted silently.
  EXPECT_EQ(alerts(), std::vector<std::string>{"At least one Checking Option must be selected."});
  EXPECT_TRUE(cab::getBool(params_, "TabOrder", false));
  EXPECT_FALSE(cab::getBool(params_, "AltText", true));
}

TEST_F(AccCheckDialogTest, TheRangeFieldsTakePageLabels) {
  // Page 1 is labelled in UTF-16, pages 2 and 3 with labels longer than 63 bytes.
  struct Case {
    int current;
    std::string shown;
  } cases[] = {{0, "i"}, {1, "αβ"}, {2, kLong + "1"}, {3, kLong + "2"}};
  // The current page is an index from 0, so 2 is the third page, the first one with a long label.
  // The label shown is sent back through OK unchanged, which tests reading and checking it in one
  // run.
  for (const Case& c : cases) {
    // The fields show what the parameters hold; without it, the current page.
    cab::remove(params_, "FromPage");
    cab::remove(params_, "ToPage");
    open(4, true, c.current);
    dm::queueRun(kAccCheckOptionsResID, {look([&](dm::DialogView& v) {
                                           EXPECT_EQ(v.item(id(Dlg::kFrPg)).text(), c.shown);
                                           EXPECT_EQ(v.item(id(Dlg::kToPg)).text(), c.shown);
                                         }),
                                         dm::Step::click(id(Dlg::kSlct)), dm::Step::click(1)});
    EXPECT_EQ(show(), 1) << "the current page's label is a valid range: " << c.shown;
    EXPECT_EQ(text("FromPage"), c.shown);
    host::view::closeAllViewerDocuments();
  }
  // This range runs from index 1 to index 3, from a UTF-16 label to a 71-byte one. Both must come
  // back whole, neither cut short nor altered.
  open(4, true);
  dm::queueRun(kAccCheckOptionsResID,
               {dm::Step::click(id(Dlg::kSlct)), dm::Step::setText(id(Dlg::kFrPg), "αβ"),
                dm::Step::setText(id(Dlg::kToPg), kLong + "2"), dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(text("FromPage"), "αβ");
  EXPECT_EQ(text("ToPage"), kLong + "2");
  // A label the document does not have, and labels the wrong way round.
  for (const std::pair<std::string, std::string>& r :
       {std::make_pair(std::string("2"), std::string("2")),
        std::make_pair(kLong + "1", std::string("αβ"))}) {
    host::view::clearAlerts();
    dm::queueRun(kAccCheckOptionsResID,
                 {dm::Step::click(id(Dlg::kSlct)), dm::Step::setText(id(Dlg::kFrPg), r.first),
                  dm::Step::setText(id(Dlg::kToPg), r.second), dm::Step::click(1),
                  dm::Step::click(2)});
    EXPECT_EQ(show(), 0) << r.first << " to " << r.second;
    EXPECT_EQ(alerts(), std::vector<std::string>{"Invalid page range specified."});
  }
}

TEST_F(AccCheckDialogTest, BrowseChoosesTheReportFolder) {
  LVDoc lv = open(2, false);
  // A folder name outside ASCII: the folder line shows it as it is.
  fs::path chosen = folder_ / "rapports-été";
  fs::create_directories(chosen);
  // The answers are used in order: the first Browse click is cancelled, the second gets the new
  // folder.
  host::commands::answerFolderDialogs({"", chosen.string()});
  std::vector<std::string> lines;
  auto line = look([&](dm::DialogView& v) { lines.push_back(v.item(id(Dlg::kLoca)).text()); });
  dm::queueRun(kAccCheckOptionsResID, {dm::Step::click(id(Dlg::kLglc)), line,
                                       dm::Step::click(id(Dlg::kLglc)), line, dm::Step::click(1)});
  EXPECT_EQ(show(), 1);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Folder: " + folder_.string(), "Folder: " + chosen.string()}))
      << "a cancelled folder dialog changes nothing";
  EXPECT_EQ(host::commands::folderDialogTitles(),
            (std::vector<std::string>{"Select Output Location for Accessibility Report",
                                      "Select Output Location for Accessibility Report"}));
  EXPECT_EQ(host::commands::folderDialogDocs(), (std::vector<LVDoc>{lv, lv}))
      << "the chooser belongs to the dialog's document";
  // The chosen folder reaches the cabinet through OK, in the same UTF-8 spelling that the folder
  // line showed.
  EXPECT_EQ(cab::getPathText(params_, "ChosenPath"), chosen.string());
}

TEST_F(AccCheckDialogTest, AFolderGivenIsShownAndKept) {
  fs::path given = folder_ / "given";
  fs::create_directories(given);
  // The folder goes in as a path value, not as text, the form in which getPathText reads it back.
  host::guarded([&] {
    LSExtra_CabPutPath(params_, "ChosenPath", nullptr, host::files::makePath(given.string()));
  });
  // Also in a batch: a folder held is shown in place of the question.
  for (bool batch : {false, true}) {
    cab::putBool(params_, "IsBatch", batch);
    dm::queueRun(kAccCheckOptionsResID, {look([&](dm::DialogView& v) {
                                           EXPECT_EQ(v.item(id(Dlg::kLoca)).text(),
                                                     "Folder: " + given.string());
                                         }),
                                         dm::Step::click(1)});
    EXPECT_EQ(show(), 1);
    EXPECT_EQ(cab::getPathText(params_, "ChosenPath"), given.string());
  }
  // A folder chosen and then cancelled leaves the cabinet's own.
  host::commands::answerFolderDialogs({folder_.string()});
  // The folder picked here differs from the one given, so a choice stored before OK would show in
  // the last check.
  dm::queueRun(kAccCheckOptionsResID, {dm::Step::click(id(Dlg::kLglc)), dm::Step::click(2)});
  EXPECT_EQ(show(), 0);
  EXPECT_EQ(cab::getPathText(params_, "ChosenPath"), given.string());
}

TEST_F(AccCheckDialogTest, FullCheckRunsTheCommandThenLeavesItNoConfiguration) {
  open(2, false);
  LVCommand cmd = host::commands::findGlobal("AccessibilityCheck");
  ASSERT_NE(cmd, nullptr);
  // The marker key gives the command a configuration that is not empty. Without it, the empty
  // cabinet at the end would prove nothing.
  LSCab config = cab::make();
  cab::putBool(config, "Marker", true);
  host::guarded([&] { LudoView_CommandSetConfig(cmd, config); });
  cab::destroy(config);
  // One run is queued and it cancels at once, so no check takes place. TearDown also verifies that
  // this script was used up.
  dm::queueRun(kAccCheckOptionsResID, {dm::Step::click(2)});
  host::commands::executeMenuItem(host::commands::findMenuItem("AccCheck:DoCheck"));
  EXPECT_EQ(host::commands::lastStatus(cmd), LVCmdStatusCancelled)
      << "the command ran once: its options dialog was shown and cancelled";
  // A new cabinet receives the command's configuration, so any key found in it can only have come
  // from the command.
  LSCab left = cab::make();
  host::guarded([&] { LudoView_CommandGetConfig(cmd, left); });
  EXPECT_TRUE(cab::keys(left).empty());
  cab::destroy(left);
}

// The second request is made from within a step of the first dialog, which is the moment when that
// dialog is certainly open. Only one script is queued, for the outer dialog.
TEST_F(AccCheckDialogTest, ASecondRequestWhileOpenShowsNothing) {
  uint16_t inner = 9;
  dm::queueRun(kAccCheckOptionsResID, {look([&](dm::DialogView&) {
                                         // The inner request gets its own cabinet, so it has no
                                         // part in the parameters the open dialog works on.
                                         LSCab other = cab::make();
                                         host::guarded([&] {
                                           inner = AccCheckShowOptionsDialog(other, 0);
                                           return 0;
                                         });
                                         cab::destroy(other);
                                       }),
                                       dm::Step::click(2)});
  EXPECT_EQ(show(), 0);
  // inner started at 9, so 0 shows that the second call did return and answered as if cancelled.
  EXPECT_EQ(inner, 0);
}

} // namespace
