// Time records and PDF dates, with the time zone fixed for each test.
#include "host/core/clock.h"
#include "host/core/memory.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "host/kel/save.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMVStr.h"
#include "plugin/util/miTime.h"
#include "plugin/util/miMemory.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Blocks allocated between these two calls are left out of the leak report. Without the address
// sanitizer both macros expand to nothing, so the test body needs no conditions of its own.
#define TIME_TEST_LEAKS_IGNORED_BEGIN() __lsan_disable()
#define TIME_TEST_LEAKS_IGNORED_END() __lsan_enable()
#else
#define TIME_TEST_LEAKS_IGNORED_BEGIN()
#define TIME_TEST_LEAKS_IGNORED_END()
#endif

namespace {

// Fixture that lets a test change the process-wide TZ variable, the host clock and the allocation
// failure setting, and puts them back afterwards so that no test depends on the one before it.
class TimeTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTZ = tz != nullptr;
    // The value is copied because later setenv calls may invalidate the pointer from getenv. hadTZ
    // is kept apart from it because an unset TZ and an empty one are different states.
    if (tz) oldTZ = tz;
    testenv::LibraryTest::SetUp();
  }
  void TearDown() override {
    // The clock and the allocator are reset here, not only in the test bodies, because a failed
    // ASSERT leaves a test early. This also comes before the base class's TearDown, which then
    // runs with normal allocation.
    host::clock::release();
    host::failAllocation(0);
    if (hadTZ)
      setenv("TZ", oldTZ.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    testenv::LibraryTest::TearDown();
  }
  // POSIX zone strings count hours west of Greenwich as positive, so "<+01>-1" is one hour ahead
  // of GMT. tzset makes the C library read the new value.
  static void zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // Frees the returned string after copying it. A null result becomes "(null)", since a
  // std::string cannot be built from a null pointer.
  static std::string str(const LSTimeRec& r, int16_t format) {
    char* s = miTimeRecToString(&r, format);
    std::string out = s ? s : "(null)";
    LSIfNotNullFree(s);
    return out;
  }
  // timegm reads the fields as UTC whatever TZ says, so the instants in the tables do not move
  // with the zone under test. struct tm counts years from 1900 and months from 0.
  static std::time_t utc(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return timegm(&tm);
  }
  bool hadTZ = false;
  std::string oldTZ;
};

// The offset is in half hours: -10 is five hours behind GMT and 11 is +05:30. dayOfWeek stays 0.
LSTimeRec rec(int y, int mo, int d, int h, int mi, int s, int offset) {
  LSTimeRec r{};
  r.year = int16_t(y);
  r.month = int16_t(mo);
  r.day = int16_t(d);
  r.hour = int16_t(h);
  r.minute = int16_t(mi);
  r.second = int16_t(s);
  r.gmtOffset = int16_t(offset);
  return r;
}

TEST_F(TimeTest, TheOffsetFromGMTHoldsAcrossNewYearNextToALeapYear) {
  struct Case {
    const char* tz;
    std::time_t at;
    // Minutes here, unlike the half hours held in a time record: +05:30 is 330.
    int16_t minutes;
  } cases[] = {
      // Local 2025-01-01 00:30 at UTC+1 is 2024-12-31 23:30 GMT, the 366th day of 2024.
      {"<+01>-1", utc(2024, 12, 31, 23, 30), 60},
      {"<+01>-1", utc(2025, 1, 1, 12, 0), 60},
      // Local 2024-12-31 23:30 at UTC-1 is 2025-01-01 00:30 GMT.
      {"<-01>+1", utc(2025, 1, 1, 0, 30), -60},
      {"<-01>+1", utc(2024, 12, 31, 12, 0), -60},
      {"<+0530>-5:30", utc(2024, 12, 31, 20, 0), 330},
      {"<+14>-14", utc(2024, 12, 31, 11, 0), 840},
      {"<-12>+12", utc(2025, 1, 1, 1, 0), -720},
  };
  for (const Case& c : cases) {
    // Local and GMT days can lie in different years. In the first case the local day of the year
    // is 0 and the GMT one is 365, so subtracting them gives -365 where the true difference is one
    // day.
    zone(c.tz);
    EXPECT_EQ(miTimeGMTOffsetAt(c.at), c.minutes) << c.tz << " " << c.at;
  }
}

TEST_F(TimeTest, CurrentTimeAndInstants) {
  zone("<+01>-1");
  host::clock::fix(utc(2024, 12, 31, 23, 30));
  LSTimeRec now{};
  // An instant of 0 asks for the current time, taken from the fixed clock; 23:30 GMT becomes 00:30
  // on the next day at UTC+1.
  miTimeGetTime(&now, 0);
  EXPECT_EQ(str(now, 3), "D:20250101003000+01'00'");
  EXPECT_EQ(now.dayOfWeek, 3); // a Wednesday
  LSTimeRec at{};
  miTimeGetTime(&at, utc(2020, 7, 1, 10, 0));
  EXPECT_EQ(str(at, 3), "D:20200701110000+01'00'");
  zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // The clock still stands in December, so using the current offset would give 2 half hours. July
  // in this zone is two hours ahead, which makes the offset 4 and the hour 12.
  miTimeGetTime(&at, utc(2020, 7, 1, 10, 0)); // summer: the offset of that instant
  EXPECT_EQ(at.gmtOffset, 4);
  EXPECT_EQ(at.hour, 12);
}

TEST_F(TimeTest, FormatsAndPatterns) {
  zone("<-0130>+1:30");
  // The offset of -3 half hours equals the local zone set above. Format 3 writes it anyway, while
  // formats 0 and 1 write a zone only for records whose offset differs from the local one, as the
  // next records show.
  const LSTimeRec r = rec(2020, 1, 5, 4, 7, 9, -3);
  EXPECT_EQ(str(r, 3), "D:20200105040709-01'30'");
  EXPECT_EQ(str(r, 1), "2020.01.05 04:07:09 "); // the local zone is left out
  EXPECT_EQ(str(r, 0), "D:20200105040709");
  EXPECT_EQ(str(r, 2), "2020-01-05 04:07:09 ");
  const LSTimeRec z = rec(2020, 1, 5, 4, 7, 9, 0);
  EXPECT_EQ(str(z, 0), "D:20200105040709Z");
  EXPECT_EQ(str(rec(2020, 1, 5, 4, 7, 9, 11), 1), "2020.01.05 04:07:09 +05'30'");
  // Format 4: the host's text of the same instant in the local zone.
  EXPECT_EQ(str(z, 4), "2020-01-05 02:37:09");
  EXPECT_EQ(str(r, 4), "2020-01-05 04:07:09");

  // A run of letters with no meaning, such as "yyy", "mmm" or "jj", prints nothing, while the text
  // around it stays. Single H, M and s pad with a blank, but h does not. A backslash makes the
  // next character literal, so "\\y" prints a y instead of starting a year.
  struct Pattern {
    const char* pattern;
    const char* out;
  } patterns[] = {
      {"yyyy", "2020"},
      {"yyy", ""},
      {"yy", "20"},
      {"m/d", "1/5"},
      {"H:M:s", " 4: 7: 9"},
      {"h t tt", "4 a am"},
      {"zZZ", "-0130-01'30'"},
      {"\\y\\\\j jj", "y\\ "},
      {"mmm-dd", "-05"},
  };
  for (const Pattern& p : patterns) {
    MVStr pat = MVStrNewImpl(p.pattern, 0), out = MVStrNewImpl(nullptr, 0);
    miTimePrintf(out, &r, pat);
    EXPECT_EQ(std::string(MVStrGetBytes(out)), p.out) << p.pattern;
    MVStrDelete(pat);
    MVStrDelete(out);
  }
  // 23 - 12 gives 11 on the twelve-hour clock.
  const LSTimeRec pm = rec(2020, 1, 5, 23, 0, 0, -3);
  MVStr pat = MVStrNewImpl("h tt", 0), out = MVStrNewImpl(nullptr, 0);
  miTimePrintf(out, &pm, pat);
  EXPECT_STREQ(MVStrGetBytes(out), "11 pm");
  MVStrDelete(pat);
  MVStrDelete(out);

  MVStr m = MVStrNewFromTimeRec(&r, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(MVStrGetBytes(m), "D:20200105040709-01'30'");
  MVStrDelete(m);
  LSText t = LSExtra_TextNew();
  LSTextFromTimeRec(&r, 1, t);
  EXPECT_STREQ(LSExtra_TextEncodedBytes(t, LSEncodingPDFDoc), "2020.01.05 04:07:09 ");
  LSExtra_TextDestroy(t);
}

// Missing month and day default to 1. When parsing fails, the record keeps what was read so far,
// including the value that was out of range, such as month 13 or hour 24. The machine's zone, 4
// half hours here, is filled in once the seconds have been read, so shorter dates keep an offset
// of 0. The weekday is worked out only when a valid day was given: "d:2020" leaves it 0.
TEST_F(TimeTest, ParsingPDFDates) {
  zone("<+02>-2");
  struct Case {
    // The last case splits its literal because a hex escape swallows every hex digit after it;
    // "\xB2" followed directly by "020" would be read as one escape.
    const char* text;
    int16_t ok;
    int year, month, day, hour, minute, second, offset, dayOfWeek;
  } cases[] = {
      {"D:20200131", 1, 2020, 1, 31, 0, 0, 0, 0, 5},
      {"d:2020", 1, 2020, 1, 1, 0, 0, 0, 0, 0},
      {"D:202", 0, 0, 1, 1, 0, 0, 0, 0, 0},
      {"", 0, 0, 1, 1, 0, 0, 0, 0, 0},
      {"D:20200101123000-05'00", 1, 2020, 1, 1, 12, 30, 0, -10, 3},
      {"D:20200101123000+05'30'", 1, 2020, 1, 1, 12, 30, 0, 11, 3},
      {"D:20200101123000Z", 1, 2020, 1, 1, 12, 30, 0, 0, 3},
      {"D:20200101123000", 1, 2020, 1, 1, 12, 30, 0, 4, 3},
      {"D:20200101123000+05", 1, 2020, 1, 1, 12, 30, 0, 4, 3}, // too short for a zone
      {"D:20200101123000+0500", 0, 2020, 1, 1, 12, 30, 0, 4, 3},
      {"D:20200101123000x05'00'", 0, 2020, 1, 1, 12, 30, 0, 4, 3},
      {"D:20200101123000+25'00'", 0, 2020, 1, 1, 12, 30, 0, 4, 3},
      {"D:20201301", 0, 2020, 13, 1, 0, 0, 0, 0, 0},
      {"D:20200100", 0, 2020, 1, 0, 0, 0, 0, 0, 0},
      {"D:2020010124", 0, 2020, 1, 1, 24, 0, 0, 0, 3},
      {"D:20200101126000", 0, 2020, 1, 1, 12, 60, 0, 0, 3},
      {"D:2020a1", 0, 2020, 1, 1, 0, 0, 0, 0, 0},
      {"D:\xB2"
       "020",
       0, 0, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LSTimeRec r{};
    EXPECT_EQ(miTimeStringToTimeRec(c.text, &r), c.ok) << c.text;
    EXPECT_EQ(r.year, c.year) << c.text;
    EXPECT_EQ(r.month, c.month) << c.text;
    EXPECT_EQ(r.day, c.day) << c.text;
    EXPECT_EQ(r.hour, c.hour) << c.text;
    EXPECT_EQ(r.minute, c.minute) << c.text;
    EXPECT_EQ(r.second, c.second) << c.text;
    EXPECT_EQ(r.gmtOffset, c.offset) << c.text;
    EXPECT_EQ(r.dayOfWeek, c.dayOfWeek) << c.text;
  }
  LSTimeRec r{};
  EXPECT_EQ(miTimeStringToTimeRec(nullptr, &r), 0);
}

// Sunday is 0. 1900 was not a leap year, so 1 March follows 28 February and falls on a Thursday,
// 4; counting a 29th would give 5.
TEST_F(TimeTest, DayOfWeek) {
  struct Case {
    int y, m, d, dow;
  } cases[] = {
      {2000, 1, 1, 6}, {2024, 1, 1, 1}, {2024, 2, 29, 4}, {2025, 1, 1, 3}, {1900, 3, 1, 4}};
  for (const Case& c : cases) {
    const LSTimeRec r = rec(c.y, c.m, c.d, 0, 0, 0, 0);
    EXPECT_EQ(miTimeGetDayOfWeek(&r), c.dow) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST_F(TimeTest, DatesRoundTripThroughASavedFile) {
  zone("<+01>-1");
  // mkdtemp overwrites the X characters in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/ludo-dates-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/dated.pdf";
  {
    host::kel::Document& d = host::kel::newDocument();
    KelDoc doc = host::kel::kelDocOf(d);
    KelObj info = Kel_InfoDict(doc);
    // A new document may have no information dictionary. One is then added to the trailer as an
    // indirect object and fetched again, because the handle read before does not refer to it.
    if (Kel_GetType(info) != KelDict) {
      d.qpdf->getTrailer().replaceKey(
          "/Info", d.qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary()));
      info = Kel_InfoDict(doc);
    }
    // The first record's offset, -10 half hours, differs from the machine's zone and must reach
    // the file as -05'00'. The second one's offset of 2 matches the zone, so its date is written
    // without one.
    const LSTimeRec made = rec(2024, 2, 29, 23, 59, 58, -10);
    const LSTimeRec local = rec(2024, 2, 29, 8, 0, 0, 2);
    miTimeKelDictSetDate(info, Core_Atom("ModDate"), &made);
    miTimeKelDictSetDate(info, Core_Atom("CreationDate"), &local);
    miTimeKelDictSetDate(info, Core_Atom("Gone"), &made);
    // A null record removes the entry that the line before has just written.
    miTimeKelDictSetDate(info, Core_Atom("Gone"), nullptr);
    host::kel::saveDocument(d, file);
    host::kel::closeDocument(d);
  }
  // The saved file is read with qpdf directly first, so an error shared by the setter and the
  // getter cannot cancel itself out.
  QPDF q;
  q.processFile(file.c_str());
  QPDFObjectHandle info = q.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/ModDate").getStringValue(), "D:20240229235958-05'00'");
  EXPECT_EQ(info.getKey("/CreationDate").getStringValue(), "D:20240229080000");
  EXPECT_FALSE(info.hasKey("/Gone"));

  host::kel::OpenOptions o;
  o.asPDDoc = false;
  host::kel::Document& back = host::kel::openDocument(file, o);
  KelObj dict = Kel_InfoDict(host::kel::kelDocOf(back));
  LSTimeRec r{};
  EXPECT_EQ(miTimeKelDictGetDate(dict, Core_Atom("ModDate"), &r), 1);
  EXPECT_EQ(r.year, 2024);
  EXPECT_EQ(r.day, 29);
  EXPECT_EQ(r.gmtOffset, -10);
  EXPECT_EQ(miTimeKelDictGetDate(dict, Core_Atom("CreationDate"), &r), 1);
  EXPECT_EQ(r.gmtOffset, 2); // the machine's zone, which the file left out
  EXPECT_EQ(miTimeKelDictGetDate(dict, Core_Atom("Missing"), &r), 0);
  // A failed lookup clears the record; otherwise the year 2024 from the previous call would still
  // be in it.
  EXPECT_EQ(r.year, 0);
  EXPECT_EQ(miTimeKelDictGetDate(Kel_NewInteger(host::kel::kelDocOf(back), 0, 1),
                                 Core_Atom("ModDate"), &r),
            0);
  EXPECT_EQ(miTimeKelDictGetDate(dict, 0xFFFF, &r), 0);
  host::kel::closeDocument(back);
  // rmdir removes only an empty directory, so the file has to go first.
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

TEST_F(TimeTest, SettingADateThatCannotBeMadeRaisesARealError) {
  zone("UTC");
  host::kel::Document& d = host::kel::newDocument();
  KelDoc doc = host::kel::kelDocOf(d);
  KelObj dict = Kel_NewDict(doc, 0, 1);
  const LSTimeRec r = rec(2024, 1, 1, 0, 0, 0, 0);
  LSAtom key = Core_Atom("M");
  // Every allocation on the way may fail: each either raises a code that is not 0 or leaves
  // the entry written. (Out of memory, the string's scratch values are not given back.)
  bool sawGeneral = false;
  TIME_TEST_LEAKS_IGNORED_BEGIN();
  // n selects which allocation fails, moving the failure one step deeper each round. Once n
  // exceeds the number of allocations the call makes, the date is written and the code is 0.
  for (unsigned n = 1; n < 40; ++n) {
    host::failAllocation(n);
    LSErrorCode code = testenv::raisedBy([&] { miTimeKelDictSetDate(dict, key, &r); });
    // Turned off before the checks, which may allocate themselves.
    host::failAllocation(0);
    if (code == LSErrGeneral) sawGeneral = true;
    if (code == 0) {
      EXPECT_EQ(Kel_GetType(Kel_DictGet(dict, key)), KelString) << n;
    } else {
      EXPECT_NE(code, 0xFFFFFFFFu) << n; // raisedBy's stand-in for a raise of 0
    }
    // Removing the entry stops a date written in one round from passing for the result of the
    // next.
    Kel_DictRemove(dict, key);
  }
  TIME_TEST_LEAKS_IGNORED_END();
  // At least one failure point has to surface as LSErrGeneral, so the loop cannot pass on
  // successes and other codes alone.
  EXPECT_TRUE(sawGeneral);
  host::kel::closeDocument(d);
}

} // namespace
