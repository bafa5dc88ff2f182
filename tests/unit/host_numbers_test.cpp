// Numbers as text (LudoSupport 14, LudoViewUserInterface 460 and 641) and the confirmation
// alert (LudoView 6), as the library calls them.
#include "host/core/table.h"
#include "host/text/text.h"
#include "host/view/alerts.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The percentage and count calls go through a global table pointer, so the fixture fills it from
// the host's registry after the base set-up has run.
class NumbersTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    gLudoViewUserInterfaceHFT = host::registry().find("LudoViewUserInterface")->hft();
  }
};

// The buffer starts as "unchanged" so that a call which writes nothing fails the comparison. size
// is only what the library is told: it may be smaller, to test cutting, but must not exceed the
// real 40 bytes.
std::string fixedText(LSFixed v, int32_t places, int32_t size = 40) {
  char buffer[40] = "unchanged";
  host::guarded([&] { LudoSupport_FixedToText(v, buffer, size, places); });
  return buffer;
}

TEST_F(NumbersTest, FixedValuesAreWrittenAsAPDFWriterWritesReals) {
  // In 16.16, 3 << 15 is 98304, and 98304 / 65536 is 1.5: places is a maximum, not a padding
  // width.
  EXPECT_EQ(fixedText(3 << 15, 4), "1.5");
  EXPECT_EQ(fixedText(612 << 16, 4), "612");
  EXPECT_EQ(fixedText(-(1 << 14), 4), "-0.25");
  EXPECT_EQ(fixedText(6554, 4), "0.1"); // 0.100006 in 16.16
  EXPECT_EQ(fixedText(6554, 6), "0.100006");
  EXPECT_EQ(fixedText(-1, 4), "0");            // -0.0000152 rounds to zero, without its sign
  EXPECT_EQ(fixedText(612 << 16, 4, 3), "61"); // cut to the buffer, ended by a zero
  EXPECT_NE(testenv::raisedBy([] { LudoSupport_FixedToText(0, nullptr, 10, 4); }), 0u);
}

TEST_F(NumbersTest, PercentagesHaveOneDecimalAndCountsGroupTheirDigits) {
  // One text serves all four values, so each call must replace what the last one left.
  LSText t = LSExtra_TextNew();
  for (auto [value, text] : std::initializer_list<std::pair<double, const char*>>{
           {25.0, "25.0"}, {0.04, "0.0"}, {99.96, "100.0"}, {std::nan(""), "0.0"}}) {
    host::guarded([&] { LudoViewUserInterface_PercentToText(value, t); });
    EXPECT_EQ(host::text::toUtf8(t), text) << value;
  }
  LSExtra_TextDestroy(t);
  for (auto [value, text] : std::initializer_list<std::pair<double, const char*>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {4294967295.0, "4,294,967,295"}}) {
    // Left unfilled, so the call itself must write the ending zero; the longest result needs 14
    // bytes with it.
    char buffer[43];
    host::guarded([&] { LudoViewUserInterface_CountToText(value, buffer, sizeof buffer, 0); });
    EXPECT_STREQ(buffer, text) << value;
  }
}

TEST_F(NumbersTest, AConfirmationAnswersTrueForOKAndIsRecorded) {
  host::view::clearAlerts();
  // Just one answer is queued: the second alert finds none left and still confirms.
  host::view::queueAlertAnswer(2);
  EXPECT_FALSE(host::guarded([] { return LudoView_AlertConfirm("Go on?"); }));
  EXPECT_TRUE(host::guarded([] { return LudoView_AlertConfirm("Again?"); }));
  ASSERT_EQ(host::view::alertsSeen().size(), 2u);
  EXPECT_EQ(host::view::alertsSeen()[0].message, "Go on?");
  EXPECT_EQ(host::view::alertsSeen()[0].buttonKind, host::view::kConfirmButtons);
}

} // namespace
