// The command "SpaceReductionAgent" through the host's command protocol: parameters and
// properties, the run with its progress, cancellation and report, the errors, the options
// dialog in an interactive run, and the menu item.
#include "spacereduction_env.h"

#include "host/cabinet/cabinet.h"
#include "host/text/text.h"
#include "plugin/agents/spacereduction/SpaceReductionCmds.h"
#include "plugin/agents/spacereduction/SpaceReductionUI.h"

#include <gtest/gtest.h>

namespace {

using namespace srtest;
namespace cab = host::cabinet;

// Each test works on the one command the host holds, so the fixture clears its reports and
// progress before the test. A test opens a document with openDoc, may set parameters, runs the
// command, and then reads the results through lines, events and links.
class CommandRunTest : public SRTest {
protected:
  LVCommand cmd = nullptr;
  LVDoc doc = nullptr;
  void SetUp() override {
    SRTest::SetUp();
    cmd = command();
    ASSERT_NE(cmd, nullptr);
    host::commands::clearReports(cmd);
    host::commands::clearProgress();
  }
  void TearDown() override {
    // The cancel counter belongs to the host and not to the test object, so it is reset here;
    // otherwise a count left by one test could cancel a run in another.
    host::commands::cancelAfterQueries(0);
    SRTest::TearDown();
  }
  void openDoc(const std::string& fixture) {
    doc = open(fixture);
    host::commands::setDocument(cmd, doc, pdDoc(doc));
  }
  // Gives the command these parameters (key, boolean or integer), as the host does.
  void params(std::vector<std::pair<std::string, int32_t>> values, bool showResults = false) {
    // Keys that are not listed stay absent, and the command then uses its own defaults, which is
    // how a test can switch off a single option. Only the outer cabinet is destroyed at the end,
    // since State has been put into it.
    LSCab p = cab::make();
    for (auto& [k, v] : values)
      if (k == "ConversionType")
        cab::putInt(p, k, v);
      else
        cab::putBool(p, k, v != 0);
    if (showResults) {
      LSCab state = cab::make();
      cab::putBool(state, "ShowResultsDialog", true);
      cab::putCab(p, "State", state);
    }
    host::commands::setParams(cmd, p);
    cab::destroy(p);
  }
  // Joins key and text of each line with a space, over all reports of the command, so that a test
  // can compare one flat list. A run that produced no results gives an empty list.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& r : host::commands::reports(cmd))
      for (auto& [k, v] : r.lines)
        out.push_back(k + " " + v);
    return out;
  }
  std::vector<host::commands::ProgressEvent> events(const std::string& what) {
    std::vector<host::commands::ProgressEvent> out;
    for (auto& e : host::commands::progressEvents())
      if (e.what == what) out.push_back(e);
    return out;
  }
  // Counts every annotation of the page, not just the links: the first page of reduce_mixed.pdf
  // starts at 13, a note and twelve links. A page without an /Annots array gives 0.
  size_t links(int page) {
    QPDFObjectHandle p =
        host::kel::documentOf(doc).qpdf->getAllPages().at(static_cast<size_t>(page));
    QPDFObjectHandle annots = p.getKey("/Annots");
    return annots.isArray() ? static_cast<size_t>(annots.getArrayNItems()) : 0;
  }
};

TEST_F(CommandRunTest, ARunReportsItsNineCountsUnderTheirKeys) {
  openDoc("reduce_mixed.pdf");
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusDone);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
  const host::commands::Report& r = host::commands::reports(cmd)[0];
  EXPECT_EQ(r.severity, LVReportInformation);
  EXPECT_EQ(r.summary, "Resolve Unused Links results:");
  // The keys 10 to 18 follow the order of the counts in the agent, and the numbers are those of a
  // run with all options on, which is what a command without parameters does.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "10 10 Total named destinations were found",
                         "11 5 Destinations were removed",
                         "12 5 Destinations were used",
                         "13 10 Total bookmarks were found",
                         "14 3 Bookmarks were removed",
                         "15 7 Bookmarks were valid",
                         "16 13 Total link annotations were found",
                         "17 6 Link annotations were removed",
                         "18 7 Link annotations had valid destinations",
                     }));
  EXPECT_NE(PDModel_DocGetFlags(pdDoc(doc)) & PDDocModified, 0);
}

TEST_F(CommandRunTest, AnOptionThatIsOffReportsUnknownTotals) {
  openDoc("reduce_mixed.pdf");
  // Leaves the links option alone at its default, on. Removed is reported as 0 and not as unknown
  // for the other two kinds, since nothing of them was removed; that nothing was counted shows in
  // the totals.
  params({{"KillBrokenBookmarks", 0}, {"KillUnusedNamedDests", 0}});
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusDone);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], "10 Unknown Total named destinations were found");
  EXPECT_EQ(l[1], "11 0 Destinations were removed");
  EXPECT_EQ(l[3], "13 Unknown Total bookmarks were found");
  EXPECT_EQ(l[4], "14 0 Bookmarks were removed");
  EXPECT_EQ(l[5], "15 Unknown Bookmarks were valid");
  EXPECT_EQ(l[7], "17 6 Link annotations were removed");
  // Only the page pass ran: the monitor's duration is the page count, and no walk was made.
  ASSERT_EQ(events("duration").size(), 1u);
  EXPECT_EQ(events("duration")[0].value, 3);
  for (auto& e : events("text"))
    EXPECT_EQ(e.text.find("Examining bookmarks"), std::string::npos);
}

TEST_F(CommandRunTest, TheMonitorFollowsTheRun) {
  openDoc("reduce_mixed.pdf");
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusDone);
  int32_t objects = CoreTool_ObjectCount(PDModel_DocGetKelDoc(pdDoc(doc)));
  ASSERT_EQ(events("duration").size(), 1u);
  // The duration covers both parts of the run: one step for each object of the walk and one for
  // each of the three pages.
  EXPECT_EQ(events("duration")[0].value, objects + 3);
  std::vector<std::string> texts;
  for (auto& e : events("text"))
    texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Examining links annotations",
                                             "Examining bookmarks and named destinations",
                                             "Cleaning up and preparing results"}));
  EXPECT_EQ(host::commands::progressEvents().front().what, "begin");
  EXPECT_EQ(host::commands::progressEvents().back().what, "end");
}

TEST_F(CommandRunTest, AnUnknownConversionTypeRemovesUnusedNames) {
  openDoc("reduce_mixed.pdf");
  // A value that is none of the known conversion types. The 5 removed and 5 used names are those
  // of the plain removal; converting all names would give 10 and 0.
  params({{"ConversionType", 0x78787878}});
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusDone);
  EXPECT_EQ(lines()[1], "11 5 Destinations were removed");
  EXPECT_EQ(lines()[2], "12 5 Destinations were used");
}

TEST_F(CommandRunTest, NothingToDoFailsWithABadParameterAndNoResults) {
  openDoc("reduce_mixed.pdf");
  params({{"KillBrokenBookmarks", 0}, {"KillBrokenLinkAnnots", 0}, {"KillUnusedNamedDests", 0}});
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusFailed);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
  EXPECT_EQ(host::commands::reports(cmd)[0].severity, LVReportError);
  EXPECT_EQ(host::commands::reports(cmd)[0].code, LSErrBadParameter);
  // The failure is reported by its error alone: there is one report, and it has none of the nine
  // result lines.
  EXPECT_TRUE(lines().empty());
}

TEST_F(CommandRunTest, ADocumentThatRefusesChangesIsReportedAsAnError) {
  // Makes sure the fixture does refuse changes, so that the error below can be put down to the
  // permission.
  openDoc("restricted.pdf");
  ASSERT_EQ(PDModel_DocPermRequest(pdDoc(doc), PDPermDocument, PDPermModify, PDPermNoDetail),
            PDPermRefused);
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusFailed);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
  EXPECT_EQ(host::commands::reports(cmd)[0].severity, LVReportError);
  EXPECT_EQ(host::commands::reports(cmd)[0].code, LSErrDocNoModify);
}

TEST_F(CommandRunTest, AFailedRunLeavesTheDocumentAsItWasAndReportsNoResults) {
  openDoc("reduce_looping_tree.pdf");
  PDModel_DocClearFlags(pdDoc(doc), PDDocUnsavedChanges);
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusFailed);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
  EXPECT_EQ(host::commands::reports(cmd)[0].severity, LVReportError);
  EXPECT_NE(host::commands::reports(cmd)[0].summary.find("a name tree that loops"),
            std::string::npos);
  EXPECT_EQ(links(0), 1u) << "the broken link found by the page pass stays";
  EXPECT_EQ(PDModel_DocGetFlags(pdDoc(doc)) & PDDocUnsavedChanges, 0);
}

TEST_F(CommandRunTest, CancellingTheWalkKeepsThePagePassAndShowsNoResults) {
  openDoc("reduce_mixed.pdf");
  // The page pass asks before each of the 14 annotations and after each of the 3 pages; the
  // walk asks after its 70th step.
  host::commands::cancelAfterQueries(18);
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusCancelled);
  // 14 questions for the annotations and 3 for the pages make 17, so the 18th is the first one of
  // the walk. The run asks nothing more once it got its answer.
  EXPECT_EQ(host::commands::cancelQueries(), 18);
  EXPECT_TRUE(host::commands::reports(cmd).empty());
  EXPECT_EQ(events("text").back().text, "Canceling");
  // The page pass was complete, so its five broken links on this page go: 13 - 5 = 8. The walk was
  // not, and a name without a recorded use might still have one further on, so names and bookmarks
  // stay as they are.
  EXPECT_EQ(links(0), 8u) << "the links the page pass found are removed";
  QPDF& q = *host::kel::documentOf(doc).qpdf;
  EXPECT_EQ(q.getRoot().getKey("/Dests").getKeys().size(), 6u) << "no name is removed";
  EXPECT_EQ(q.getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 10);
}

TEST_F(CommandRunTest, CancellingThePagePassKeepsWhatItFound) {
  openDoc("reduce_mixed.pdf");
  // From the last annotation of page 1: /Dest 5 (left alone), /NoType, /Gone (broken), URI.
  host::commands::cancelAfterQueries(5);
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusCancelled);
  EXPECT_TRUE(host::commands::reports(cmd).empty());
  // The fifth question is answered with cancel, so four annotations were looked at. One of them,
  // /Gone, was broken, and 13 - 1 = 12.
  EXPECT_EQ(links(0), 12u);
}

TEST_F(CommandRunTest, ResultsForADialogThatCannotBeShownGoToTheReport) {
  openDoc("reduce_mixed.pdf");
  // Asks for the results dialog while the run below allows no user interface. The nine lines must
  // then appear in the report, and no dialog may have been opened.
  params({}, true);
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusDone);
  EXPECT_EQ(lines().size(), 9u);
  EXPECT_TRUE(dm::runs().empty());
}

TEST_F(CommandRunTest, ParametersTakeTheirDefaultsAndDescribeThemselves) {
  params({{"KillBrokenBookmarks", 0}});
  LSCab got = cab::make();
  ASSERT_EQ(testenv::raisedBy([&] { LudoView_CommandGetParams(cmd, got); }), 0u);
  // Each check gives getBool the opposite of the expected value as its fallback. A key that
  // GetParams failed to write therefore fails the check and does not pass by accident.
  EXPECT_FALSE(cab::getBool(got, "KillBrokenBookmarks", true));
  EXPECT_TRUE(cab::getBool(got, "KillBrokenLinkAnnots", false));
  EXPECT_TRUE(cab::getBool(got, "KillUnusedNamedDests", false));
  EXPECT_EQ(cab::getInt(got, "ConversionType", 0), static_cast<int32_t>(SRCode("remv")));
  cab::destroy(got);

  struct Case {
    std::vector<std::pair<std::string, int32_t>> params;
    std::string bookmarks, dests;
  } cases[] = {
      {{{"KillBrokenBookmarks", 0}},
       "Bookmarks w/ invalid dests: Ignore",
       "Named Dests:\n\rRemove unused"},
      {{{"ConversionType", static_cast<int32_t>(SRCode("flna"))}},
       "Bookmarks w/ invalid dests: Remove",
       "Named Dests:\n\rConvert to direct links"},
      {{{"ConversionType", 7}},
       "Bookmarks w/ invalid dests: Remove",
       "Named Dests:\n\rRemove unused"},
      {{{"KillUnusedNamedDests", 0}},
       "Bookmarks w/ invalid dests: Remove",
       "Named Dests:\n\rDo nothing"},
  };
  for (const Case& c : cases) {
    params(c.params);
    // An empty cabinet asks for all properties. The command fills in the titles, the flags and a
    // description of its parameters whose lines stand under the keys "0", "1" and "2".
    LSCab props = cab::make();
    ASSERT_EQ(testenv::raisedBy([&] { SpaceReductionGetProps(cmd, props); }), 0u);
    EXPECT_EQ(host::text::toUtf8(cab::getText(props, "Title")), "Optimize Space");
    EXPECT_EQ(host::text::toUtf8(cab::getText(props, "GroupTitle")), "PDF Vantorin");
    EXPECT_FALSE(cab::getBool(props, "CanBatch", true));
    EXPECT_TRUE(cab::getBool(props, "CanShowDialog", false));
    LSCab desc = cab::getCab(props, "ParamsDesc");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(host::text::toUtf8(cab::getText(desc, "0")), c.bookmarks);
    EXPECT_EQ(host::text::toUtf8(cab::getText(desc, "1")), "Link annots w/ invalid dest: Remove");
    EXPECT_EQ(host::text::toUtf8(cab::getText(desc, "2")), c.dests);
    cab::destroy(props);
  }
  // Asked for one property, the command writes that one only.
  LSCab props = cab::make();
  // The value put in is true and the one read back is false, so the command has overwritten it.
  // The list of keys shows that nothing else was added.
  cab::putBool(props, "CanBatch", true);
  ASSERT_EQ(testenv::raisedBy([&] { SpaceReductionGetProps(cmd, props); }), 0u);
  EXPECT_EQ(cab::keys(props), (std::vector<std::string>{"CanBatch"}));
  EXPECT_FALSE(cab::getBool(props, "CanBatch", true));
  cab::destroy(props);
}

TEST_F(CommandRunTest, CancelAndResetEmptyTheState) {
  params({}, true);
  // Both procedures empty State but leave the cabinet itself in place, and they differ in their
  // answer. The parameters are set again at the end of each pass, so that the second one also
  // starts with something in State to clear.
  for (auto proc : {&SpaceReductionCancel, &SpaceReductionReset}) {
    int32_t answer = -1;
    ASSERT_EQ(testenv::raisedBy([&] { answer = proc(cmd); }), 0u);
    EXPECT_EQ(answer, proc == &SpaceReductionCancel ? LVCmdStatusCancelled : 0);
    LSCab p = LudoView_CommandGetCab(cmd, "Params", 0);
    LSCab state = cab::getCab(p, "State");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(cab::keys(state).empty());
    params({}, true);
  }
}

// ---- interactive runs ----

TEST_F(CommandRunTest, AnInteractiveRunAsksForTheOptionsFirst) {
  openDoc("reduce_mixed.pdf");
  params({}, false);
  // The dialog opens with its boxes checked, so the click on "bkmk" turns the bookmarks option
  // off, and item 1 accepts. Item 2, used in the next test, cancels.
  dm::queueRun(kSpaceReductionOptionsResID, {dm::Step::click(SRCode("bkmk")), dm::Step::click(1)});
  EXPECT_EQ(host::commands::run(cmd, LVCmdUIFull), LVCmdStatusDone);
  ASSERT_EQ(dm::runs().size(), 1u) << "the options only: the results go to the report";
  EXPECT_EQ(lines()[3], "13 Unknown Total bookmarks were found");
  // The command's own "Params" went back into it: still whole, with the new choice.
  LSCab p = LudoView_CommandGetCab(cmd, "Params", 0);
  ASSERT_TRUE(cab::isLive(p));
  EXPECT_FALSE(cab::getBool(p, "KillBrokenBookmarks", true));
  LSCab saved = host::prefs::getCab("SpaceReductionOptions", "AgentOptions");
  ASSERT_NE(saved, nullptr) << "a command with a viewer document saves the options";
  EXPECT_FALSE(cab::getBool(saved, "KillBrokenBookmarks", true));
  // The cabinet read from the preferences is the test's to destroy. The one obtained from the
  // command above is the command's own and is left alone.
  cab::destroy(saved);
}

TEST_F(CommandRunTest, CancellingTheOptionsDialogCancelsTheRun) {
  openDoc("reduce_mixed.pdf");
  dm::queueRun(kSpaceReductionOptionsResID, {dm::Step::click(SRCode("bkmk")), dm::Step::click(2)});
  EXPECT_EQ(host::commands::run(cmd, LVCmdUIFull), LVCmdStatusCancelled);
  EXPECT_TRUE(host::commands::reports(cmd).empty());
  // The click on the box came before the cancel and must not reach the parameters. With false as
  // the fallback, the check also demands that the key is really there.
  EXPECT_TRUE(cab::getBool(LudoView_CommandGetCab(cmd, "Params", 0), "KillBrokenBookmarks", false));
  EXPECT_EQ(links(0), 13u);
}

TEST_F(CommandRunTest, TheMenuItemRunsWithTheSavedOptionsAndShowsTheResults) {
  LVMenuItem item = host::commands::findMenuItem("PDFVantorin:SpaceReduction");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(host::commands::menuItemTitle(item), "&Optimize Space...");
  EXPECT_FALSE(host::commands::menuItemEnabled(item)) << "no front document";
  doc = open("restricted.pdf");
  EXPECT_FALSE(host::commands::menuItemEnabled(item)) << "a document that refuses changes";
  // Closes the restricted document, so that the next one opened is the front document by which the
  // menu item is judged.
  host::view::closeAllViewerDocuments();
  doc = open("reduce_mixed.pdf");
  EXPECT_TRUE(host::commands::menuItemEnabled(item));

  LSCab saved = cab::make();
  // Saves a single option. The options dialog must show it as off and the bookmarks box, which was
  // not saved, at its default of on.
  cab::putBool(saved, "KillBrokenLinkAnnots", false);
  host::prefs::putCab("SpaceReductionOptions", "AgentOptions", saved);
  cab::destroy(saved);
  std::string linksRow;
  dm::queueRun(kSpaceReductionOptionsResID, {dm::Step::inspectWith([](dm::DialogView& v) {
                 EXPECT_EQ(v.item(SRCode("blan")).value(), 0) << "the saved options";
                 EXPECT_EQ(v.item(SRCode("bkmk")).value(), 1);
               })});
  // Queued after the options dialog because the results come second in the run. The row is copied
  // out through the captured string, since the dialog no longer exists when the checks below are
  // made.
  dm::queueRun(kSpaceReductionResultsResID, {dm::Step::inspectWith([&](dm::DialogView& v) {
                 linksRow = v.item(SRCode("lant")).text();
                 EXPECT_EQ(v.item(SRCode("bkmr")).text(), "3");
               })});
  host::commands::executeMenuItem(item);
  EXPECT_EQ(host::commands::lastStatus(cmd), LVCmdStatusDone);
  EXPECT_EQ(linksRow, "Unknown");
  EXPECT_TRUE(host::commands::reports(cmd).empty()) << "the results went to the dialog";
  ASSERT_EQ(dm::runs().size(), 2u);
  // The links option was off in the saved options, so the row reads "Unknown" and the first page
  // keeps its 13 annotations, broken links included.
  EXPECT_EQ(links(0), 13u);
}

} // namespace
