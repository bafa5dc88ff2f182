// Space Reduction's options and results dialogs, built from the library's own layouts by the
// host's dialog manager.
#include "spacereduction_env.h"

#include "host/cabinet/cabinet.h"
#include "plugin/agents/spacereduction/SpaceReductionUI.h"

#include <gtest/gtest.h>

namespace {

using namespace srtest;
namespace cab = host::cabinet;

// Drives the two dialogs through scripted runs: a test queues steps for a dialog's resource ID and
// then calls the library function that opens it, so the queueing must come first. The steps click
// items or inspect the open dialog, and the test then compares the answer, the values passed back
// and the cabinet of parameters. That cabinet is both the input and the output of the options
// dialog, since OK writes the choice into it.
const int32_t kBkmk = SRCode("bkmk"), kBlan = SRCode("blan"), kUnud = SRCode("unud"),
              kRemv = SRCode("remv"), kFltn = SRCode("fltn"), kFlna = SRCode("flna");

class DialogsTest : public SRTest {
protected:
  // Owned by the fixture: each test gets a new cabinet, and TearDown destroys it before the base
  // class takes the host down.
  LSCab params = nullptr;
  void SetUp() override {
    SRTest::SetUp();
    params = cab::make();
  }
  void TearDown() override {
    cab::destroy(params);
    SRTest::TearDown();
  }
  struct Shown {
    // Neither 9 nor kConversionUnknown is what an OK gives, so a value that the dialog left
    // untouched shows up in the checks.
    unsigned short answer = 9;
    _t_kConversionType conversion = kConversionUnknown;
    unsigned short options[3] = {9, 9, 9};
  };
  // Runs the options dialog on params with whatever steps are queued, and fails the test if the
  // call raises an error. The save flag goes through as given; with 1 the options are also stored
  // in the preferences.
  Shown show(unsigned short save = 0) {
    Shown s;
    EXPECT_EQ(testenv::raisedBy([&] {
                // The 3 is the length of the options array.
                s.answer = SpaceReductionShowOptions(params, s.conversion, 3, s.options, save);
              }),
              0u);
    return s;
  }
};

// The order remv, fltn, flna is the order of the values in each row that the caller expects.
std::vector<bool> radiosEnabled(dm::DialogView& v) {
  return {v.item(kRemv).enabled(), v.item(kFltn).enabled(), v.item(kFlna).enabled()};
}

TEST_F(DialogsTest, TheRadioButtonsFollowTheUnusedDestinationsBox) {
  // The box starts cleared, so the first look must find the radio buttons disabled.
  cab::putBool(params, "KillUnusedNamedDests", false);
  std::vector<std::vector<bool>> seen;
  // One step queued three times: each copy appends to the same vector, giving one row for each
  // look.
  auto look = dm::Step::inspectWith([&](dm::DialogView& v) { seen.push_back(radiosEnabled(v)); });
  // Clicking item 2 cancels, which gives the answer 0; item 1 is OK and gives 1.
  dm::queueRun(kSpaceReductionOptionsResID, {look, dm::Step::click(kUnud), look,
                                             dm::Step::click(kUnud), look, dm::Step::click(2)});
  EXPECT_EQ(show().answer, 0);
  EXPECT_EQ(seen, (std::vector<std::vector<bool>>{
                      {false, false, false}, {true, true, true}, {false, false, false}}));
}

TEST_F(DialogsTest, TheDialogOpensWithTheGivenOptionsAndOKGivesTheChoice) {
  // Without a conversion, or with a code the dialog doesn't know, kRemv is the button chosen;
  // kFltn and kFlna open as themselves.
  struct Case {
    int32_t conversion; // 0: none given
    int32_t chosen;
  } cases[] = {{0, kRemv}, {kFltn, kFltn}, {kFlna, kFlna}, {0x41424344, kRemv}};
  for (const Case& c : cases) {
    // Both parameters are set again in each pass, because the OK of the pass before wrote into the
    // same cabinet.
    cab::putBool(params, "KillBrokenBookmarks", false);
    if (c.conversion)
      cab::putInt(params, "ConversionType", c.conversion);
    else
      cab::remove(params, "ConversionType");
    dm::queueRun(kSpaceReductionOptionsResID, {dm::Step::inspectWith([&](dm::DialogView& v) {
                                                 EXPECT_EQ(v.item(kBkmk).value(), 0);
                                                 EXPECT_EQ(v.item(kBlan).value(), 1)
                                                     << "an absent option is on";
                                                 EXPECT_EQ(v.item(c.chosen).value(), 1);
                                                 EXPECT_TRUE(v.item(c.chosen).chosen());
                                               }),
                                               dm::Step::click(1)});
    Shown s = show();
    // An unknown code opens as 'remv', so OK still has a conversion to give.
    EXPECT_EQ(s.answer, 1);
    // The dialog passes back an enum value while the cabinet keeps the item's code, so the choice
    // is checked in both forms.
    EXPECT_EQ(s.conversion, CSpaceReductionQDMOptionsDialog::GetOptionFromDialogID(c.chosen));
    EXPECT_EQ(cab::getInt(params, "ConversionType", 0), c.chosen);
    // The array holds bookmarks, link annotations and named destinations in that order: the first
    // was set to false and the two absent ones count as on, hence 0, 1, 1.
    EXPECT_EQ((std::vector<unsigned short>(s.options, s.options + 3)),
              (std::vector<unsigned short>{0, 1, 1}));
  }
}

TEST_F(DialogsTest, OKTakesTheChosenRadioButton) {
  // With no parameters the unused destinations box is on, so the radio buttons are enabled and the
  // click on kFlna takes effect.
  dm::queueRun(kSpaceReductionOptionsResID, {dm::Step::click(kFlna), dm::Step::click(1)});
  Shown s = show();
  EXPECT_EQ(s.answer, 1);
  EXPECT_EQ(s.conversion, kConvertAll);
  EXPECT_EQ(cab::getInt(params, "ConversionType", 0), kFlna);
}

TEST_F(DialogsTest, AnOKWithNothingCheckedIsRefusedAndChangesNothing) {
  // The three boxes have no parameter and so start checked; one click on each clears them all
  // before the OK.
  cab::putInt(params, "ConversionType", kFltn);
  dm::queueRun(kSpaceReductionOptionsResID,
               {dm::Step::click(kBkmk), dm::Step::click(kBlan), dm::Step::click(kUnud),
                dm::Step::click(1), dm::Step::inspectWith([](dm::DialogView& v) {
                  EXPECT_TRUE(v.visible()) << "the dialog stays open";
                }),
                dm::Step::click(2)});
  Shown s = show(1);
  EXPECT_EQ(s.answer, 0);
  // Must stop the test on failure, because the next line reads the first alert.
  ASSERT_EQ(host::view::alertsSeen().size(), 1u);
  EXPECT_EQ(host::view::alertsSeen()[0].message, "Please select some options");
  // An OK that went through would have added keys for the boxes.
  EXPECT_TRUE(cab::keys(params) == (std::vector<std::string>{"ConversionType"}));
  // The Cancel that followed saved the options as they were given, not the cleared ones.
  LSCab saved = host::prefs::getCab("SpaceReductionOptions", "AgentOptions");
  // The cabinet handed out here is the test's to destroy, which the last line does.
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(cab::keys(saved), (std::vector<std::string>{"ConversionType"}));
  EXPECT_EQ(cab::getInt(saved, "ConversionType", 0), kFltn);
  cab::destroy(saved);
}

TEST_F(DialogsTest, GetOptionsReadsTheParameters) {
  unsigned short options[3] = {9, 9, 9};
  // Starts as a real conversion, so kConversionUnknown can only come from the call.
  _t_kConversionType t = kRemoveUnused;
  testenv::raisedBy([&] { t = CSpaceReductionQDMOptionsDialog::GetOptions(3, options, params); });
  EXPECT_EQ(t, kConversionUnknown) << "no conversion given";
  EXPECT_EQ((std::vector<unsigned short>(options, options + 3)),
            (std::vector<unsigned short>{1, 1, 1}));
  // This parameter belongs to index 1 of the array.
  cab::putBool(params, "KillBrokenLinkAnnots", false);
  cab::putInt(params, "ConversionType", kFltn);
  testenv::raisedBy([&] { t = CSpaceReductionQDMOptionsDialog::GetOptions(3, options, params); });
  EXPECT_EQ(t, kConvertIfSmaller);
  EXPECT_EQ(options[1], 0);
  // With a length of 0 the result is kConversionUnknown, although the cabinet still holds kFltn.
  testenv::raisedBy([&] { t = CSpaceReductionQDMOptionsDialog::GetOptions(0, options, params); });
  EXPECT_EQ(t, kConversionUnknown);
}

TEST_F(DialogsTest, TheResultsShowTheirCountsOrUnknown) {
  // The zeros at indexes 3 and 5 must show as "Unknown", while index 4 is known with a count of 0
  // and must show "0".
  const uint16_t known[9] = {1, 1, 1, 0, 1, 0, 1, 1, 1};
  // The last count is the largest 32-bit value: it would show as -1 if it were formatted as
  // signed.
  const uint32_t counts[9] = {12, 3, 9, 0, 0, 0, 7, 2, 4294967295u};
  std::vector<std::string> texts;
  bool fits = false;
  dm::queueRun(kSpaceReductionResultsResID, {dm::Step::inspectWith([&](dm::DialogView& v) {
                 for (uint32_t id : s_SpaceReductionResultsFields)
                   texts.push_back(v.item(static_cast<int32_t>(id)).text());
                 // The longest count has ten digits, so at 8 units a character the field must be
                 // at least 80 wide.
                 LSRect b = v.item(SRCode("lanu")).bounds();
                 fits = (b.right - b.left) >= 8 * 10; // ten characters of the fixed metrics
               })});
  bool ok = false;
  ASSERT_EQ(testenv::raisedBy([&] { ok = SpaceReductionShowResults(9, counts, known); }), 0u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(texts, (std::vector<std::string>{"12", "3", "9", "Unknown", "0", "Unknown", "7", "2",
                                             "4294967295"}));
  EXPECT_TRUE(fits);
  EXPECT_EQ(dm::runs().at(0).name, "qdmSpaceReductionResults");
}

TEST_F(DialogsTest, AResultsDialogThatIsOpenAlreadyIsNotShownAgain) {
  const uint16_t known[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const uint32_t counts[9] = {};
  // Both flags start as the opposite of what is expected, so each call has to change its own.
  bool inner = true;
  // The step runs while the outer dialog is open, which makes the inner call a nested one. It must
  // return false without starting a second run.
  dm::queueRun(kSpaceReductionResultsResID, {dm::Step::inspectWith([&](dm::DialogView&) {
                 testenv::raisedBy([&] { inner = SpaceReductionShowResults(9, counts, known); });
               })});
  bool outer = false;
  ASSERT_EQ(testenv::raisedBy([&] { outer = SpaceReductionShowResults(9, counts, known); }), 0u);
  EXPECT_TRUE(outer);
  EXPECT_FALSE(inner);
  EXPECT_EQ(dm::runs().size(), 1u);
}

} // namespace
