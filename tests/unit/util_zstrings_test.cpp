// Message-id strings: lookups through the host's string access, their limits and the button
// label helper.
#include "host/core/resources.h"
#include "host/core/suites.h"
#include "host/text/text.h"
#include "host/view/prefs.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/mdUtils.h"
#include "plugin/util/miZStrings.h"
#include "tests/support/plugin_env.h"
#include "host/view/alerts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

using testenv::LibraryTest;

// Runs the string lookups against the test host and judges them by the text that comes back and by
// the host's counters for suite acquires, preference reads and missing keys. The lookup code keeps
// two things between calls, the acquired suite and the filter value. SetUp drops both after the
// base set-up, and the tests that count acquires or reads depend on that. Two kinds of failure are
// kept apart: an id out of range leaves the caller's buffer or text as it was, while a refused
// suite or an unknown key empties it.
class ZStringsTest : public LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ReleaseZStringSuites(); // every test starts without the suite
    // A filter value kept from an earlier test would be used without a new read, and the read
    // counts below would come out too low.
    miForgetZStringFilter();
  }
};

TEST_F(ZStringsTest, TheKeyTableHoldsEveryMessageInIdOrder) {
  for (int id = 0; id < kNumZStrings; ++id)
    EXPECT_EQ(std::strncmp(miZStrings[id], "$$$IDS_", 7), 0) << id;
  // The table has one entry past the last message, so index kNumZStrings can be read although it
  // is no valid id.
  EXPECT_STREQ(miZStrings[kNumZStrings], "");
  EXPECT_STREQ(miGetZStringTagName(IDS_REAL_VERSION), "$$$IDS_REAL_VERSION");
  EXPECT_STREQ(miGetZStringTagName(IDS_UNIX_ABOUT_VERSION), "$$$IDS_UNIX_ABOUT_VERSION");
  EXPECT_STREQ(miGetZStringTagName(IDS_SPACEAUDIT_EMBEDDEDFILES),
               "$$$IDS_SPACEAUDIT_EMBEDDEDFILES");
  EXPECT_EQ(miGetZStringTagName(kNumZStrings), nullptr);
  // The reverse lookup takes the name without its "$$$" prefix. A name that still has it, or null,
  // gives kNumZStrings, which therefore means "not found".
  EXPECT_EQ(miGetZStringID("IDS_LANGUAGE"), IDS_LANGUAGE);
  EXPECT_EQ(miGetZStringID("IDS_ACCLOGVIEWER_ALERT_OK"), IDS_ACCLOGVIEWER_ALERT_OK);
  EXPECT_EQ(miGetZStringID("$$$IDS_LANGUAGE"), kNumZStrings);
  EXPECT_EQ(miGetZStringID(nullptr), kNumZStrings);
}

TEST_F(ZStringsTest, LookupsByIdGiveTheDictionaryTexts) {
  struct Case {
    StrIDS id;
    const char* text;
  } cases[] = {{IDS_REAL_VERSION, "6.0"},
               {IDS_LANGUAGE, "ENU"},
               {IDS_ACCLOGVIEWER_ALERT_OK, "OK"},
               {IDS_UNIX_ABOUT_VERSION, "7.0.8 May  7 2006"},
               {IDS_ACCLOGVIEWER_PANEL_TITLE, "Accessibility Report"},
               {IDS_VIRUSCHECK_RESULT_SEPARATOR, " - "},
               {IDS_SPACEREDUCTION_PARAMS_TITLE, "Named Dests:\n\r"}};
  char buffer[255];
  for (const Case& c : cases) {
    EXPECT_EQ(mdGetString(c.id, buffer, sizeof buffer), buffer) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
  // A cut copy: the first three bytes, and still the buffer.
  char small[4];
  EXPECT_EQ(mdGetString(IDS_UNIX_ABOUT_VERSION, small, sizeof small), small);
  EXPECT_STREQ(small, "7.0");
  // Out of range: null, the buffer untouched, no host call.
  std::strcpy(buffer, "keep");
  EXPECT_EQ(mdGetString(kNumZStrings, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(mdGetString(0xFFFF, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "keep");
  // The eight successful lookups above share one acquire, and the two out of range add none.
  EXPECT_EQ(host::suites::acquireCount(LW_ACCESS_SUITE_NAME), 1);
}

TEST_F(ZStringsTest, TheSuiteIsAcquiredOnceAndAgainAfterRelease) {
  char buffer[64];
  mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer);
  mdGetString(IDS_LANGUAGE, buffer, sizeof buffer);
  EXPECT_EQ(host::suites::acquireCount(LW_ACCESS_SUITE_NAME), 1);
  EXPECT_EQ(host::suites::outstanding(LW_ACCESS_SUITE_NAME), 1);
  ReleaseZStringSuites();
  // acquireCount only grows, while outstanding falls back on release, so the next lookup has to
  // acquire again and brings the count to 2.
  EXPECT_EQ(host::suites::outstanding(LW_ACCESS_SUITE_NAME), 0);
  mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer);
  EXPECT_EQ(host::suites::acquireCount(LW_ACCESS_SUITE_NAME), 2);
  EXPECT_STREQ(buffer, "OK");
}

TEST_F(ZStringsTest, ARefusedSuiteGivesEmptyTexts) {
  // This must come before the first lookup, because a suite already acquired would be kept and
  // used.
  host::suites::withdraw(LW_ACCESS_SUITE_NAME);
  char buffer[64] = "x";
  EXPECT_EQ(mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "");
  LSText t = LSExtra_TextFromEncoded("old", LSEncodingUTF8);
  miGetZStringEx(IDS_ACCLOGVIEWER_ALERT_OK, t);
  EXPECT_EQ(host::text::toUtf8(t), "");
  LSExtra_TextDestroy(t);
}

TEST_F(ZStringsTest, TextFormsFillHostTexts) {
  LSText t = LSExtra_TextNew();
  miGetLSText(IDS_ACCCHECK_CMDNAME_GENERIC, t);
  EXPECT_EQ(host::text::toUtf8(t), "Accessibility Checker");
  miGetZStringEx(IDS_ACCLOGVIEWER_ALERT_OK, t);
  EXPECT_EQ(host::text::toUtf8(t), "OK");
  miGetZStringEx(kNumZStrings, t); // out of range: the text stays as it was
  EXPECT_EQ(host::text::toUtf8(t), "OK");
  miGetZStringExRaw("$$$/Dialogs/VirusCheckOptions/Close", t);
  EXPECT_EQ(host::text::toUtf8(t), "Close");
  miGetZStringExRaw("$$$/Dialogs/NoSuchLabel", t);
  EXPECT_EQ(host::text::toUtf8(t), "");
  // Stops the test here if nothing was recorded, since back() on an empty list is undefined.
  ASSERT_FALSE(host::resources::missingKeys().empty());
  EXPECT_EQ(host::resources::missingKeys().back(), "$$$/Dialogs/NoSuchLabel");
  // A null text must be tolerated by both forms; returning from the calls is the whole check.
  miGetLSText(IDS_REAL_VERSION, nullptr);
  miGetZStringExRaw("$$$IDS_LANGUAGE", nullptr);

  LSText added = LSExtra_TextFromEncoded("Added here", LSEncodingUTF8);
  miAddZString("$$$/Dialogs/Extra", added);
  char buffer[64];
  // Looked up while the added text still exists, so this says nothing about the entry once that
  // text is destroyed.
  EXPECT_STREQ(miGetZStringRaw("$$$/Dialogs/Extra", buffer, sizeof buffer), "Added here");
  LSExtra_TextDestroy(added);
  LSExtra_TextDestroy(t);
}

TEST_F(ZStringsTest, TheFilterPreferenceIsAppliedToEveryLookup) {
  host::prefs::setInt("LVPrivate", "uiStringFilter", 0xFFFF); // read again while it is 0xFFFF
  char buffer[16];
  mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer);
  mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer);
  EXPECT_EQ(host::prefs::intReads("LVPrivate", "uiStringFilter"), 2);
  EXPECT_EQ(host::text::lastFilter(), 0xFFFF);
  host::prefs::setInt("LVPrivate", "uiStringFilter", 3);
  mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer);
  mdGetString(IDS_ACCLOGVIEWER_ALERT_OK, buffer, sizeof buffer);
  // Two reads under 0xFFFF, which is never kept, plus one for the first lookup under 3; the second
  // lookup reuses the kept value.
  EXPECT_EQ(host::prefs::intReads("LVPrivate", "uiStringFilter"), 3); // then kept
  EXPECT_EQ(host::text::lastFilter(), 3);
}

TEST_F(ZStringsTest, ButtonLabelsLoseTheirMarker) {
  char buffer[64];
  EXPECT_STREQ(mdGetButtonString(IDS_MENU_ACCCHECK, buffer, sizeof buffer), "Full Check...");
  std::strcpy(buffer, "untouched&");
  // Out of range, the label helper still returns a string where mdGetString gives null, and it
  // strips nothing: the final "&" stays, though "end&" below loses its own.
  EXPECT_STREQ(mdGetButtonString(kNumZStrings + 2, buffer, sizeof buffer), "untouched&");

  // One marker is dropped and a doubled one leaves a single "&". The last result is split into two
  // literals because "b" is a hex digit and would otherwise join the \xFF escape.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"&Remove", "Remove"},
               {"C&onvert", "Convert"},
               {"a&&b", "a&b"},
               {"end&", "end"},
               {"&", ""},
               {"", ""},
               {"\xC3\xA9&t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
               {"\xFF&b", "\xFF"
                          "b"}};
  for (const char* locale : {"C", "C.UTF-8"}) {
    // setlocale gives null for a locale the system lacks, and its cases are then skipped.
    if (!std::setlocale(LC_CTYPE, locale)) continue;
    for (const Case& c : cases) {
      // The marker is removed in place, so each case works on a writable copy of its literal.
      char label[32];
      std::strcpy(label, c.in);
      miRemoveMnemonicMarker(label);
      EXPECT_STREQ(label, c.out) << locale << " " << c.in;
    }
  }
  // The locale belongs to the whole process and would carry over into later tests.
  std::setlocale(LC_CTYPE, "C");
}

TEST_F(ZStringsTest, AlertsOfNumberedMessagesFillTheirArgument) {
  // The alerts are checked by position, so earlier ones must not be in the list.
  host::view::clearAlerts();
  EXPECT_EQ(miAVAlertCodeEx(nullptr, nullptr, 1, 38, "five", 0), 1);
  EXPECT_EQ(miAVAlertCode(nullptr, nullptr, 1, 24, nullptr, 0), 1);
  ASSERT_EQ(host::view::alertsSeen().size(), 2u);
  EXPECT_EQ(host::view::alertsSeen()[0].message, "%d five(s) Found");
  EXPECT_EQ(host::view::alertsSeen()[1].message, "No objects were found.");
}

} // namespace
