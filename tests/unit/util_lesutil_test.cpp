// Script-value utilities over the host's script engine: typed strings, rectangles, colours,
// times as Dates, safe calls, safe strings and the intrusive list.
#include "host/core/frames.h"
#include "host/script/engine.h"
#include "host/text/text.h"
#include "host/view/platform.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/LESUtil.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class LESUtilTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    gMVHFT = nullptr;
    ASSERT_TRUE(MarveskInit());
    ctx = host::guarded([] { return MV_ContextGetPrimary(); });
  }
  void TearDown() override {
    EXPECT_EQ(host::script::liveValues(), 0u);
    EXPECT_EQ(host::script::heldReferences(), 0u);
    EXPECT_EQ(host::script::bracketDepth(), 0);
    EXPECT_EQ(host::script::eventDepth(), 0u);
    gMVHFT = nullptr;
    host::script::reset(); // the engine's state goes before the process does
    LibraryTest::TearDown();
  }
  // Runs f inside a frame and a context bracket, so engine-owned values go with it.
  template <class F> void bracket(F&& f) {
    host::guarded([&] {
      MV_ContextEnter(ctx);
      f();
      MV_ContextLeave(ctx);
    });
  }
  MVVal eval(const char* source) { // engine-owned result
    MVVal r = MV_ValCreate(ctx, MVEngineOwned);
    MVScript s = MV_ScriptCreate(ctx, 0, source, "t", 0);
    MVExec e = MV_ExecCreate(MV_ContextGetGlobalObject(ctx), 0);
    EXPECT_TRUE(MV_ExecScript(e, s, r, 0)) << source;
    MV_ExecDestroy(e);
    MV_ScriptDestroy(s);
    return r;
  }
  std::string str(MVVal v) {
    char* s = MV_ValGetString(v, MVCallerOwned);
    std::string out = s;
    MV_ContextAlloc(ctx, s, 0);
    return out;
  }
  MVContext ctx = nullptr;
};

std::u16string u(const char* s) {
  std::u16string out;
  for (; *s; ++s)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

using LESUtilTyping = testenv::LibraryTest;

TEST_F(LESUtilTyping, StringsAreTypedByTheirLook) {
  const struct {
    const char* text;
    int type8, typeUCS;
  } cases[] = {
      {"  42", LESValueInteger, LESValueInteger},
      {"4.5", LESValueNumber, LESValueNumber},
      {"4.0", LESValueInteger, LESValueInteger},
      {"false", LESValueBoolean, LESValueBoolean},
      {"True", LESValueString, LESValueBoolean}, // the host's text comparison ignores case
      {"D:20200101", LESValueDate, LESValueDate},
      {"D:2020-01-01X", LESValueString, LESValueString},
      {"D:", LESValueString, LESValueString},
      {"", LESValueString, LESValueString},
      {"1.2.3", LESValueString, LESValueString},
      {".5", LESValueNumber, LESValueNumber},
      // A lone sign is an integer to the 8-bit test, as it always was; not to the UTF-16 one.
      {"-", LESValueInteger, LESValueString},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LESUtilGetValueType(c.text), c.type8) << c.text;
    std::u16string w = u(c.text);
    EXPECT_EQ(LESUtilGetValueTypeUCS(reinterpret_cast<const uint16_t*>(w.c_str())), c.typeUCS)
        << c.text;
  }
  EXPECT_EQ(LESUtilGetValueTypeUCS(nullptr), LESValueString);
  EXPECT_EQ(ExtractPrecision("%.3f"), 3);
  EXPECT_EQ(ExtractPrecision("%d"), 0);
  EXPECT_TRUE(LESUtilHasOnly("  12-3 ", "0123456789-"));
  EXPECT_FALSE(LESUtilHasOnly("12a", "0123456789"));
}

TEST(LESUtilLists, AppendClearsTheLinkAndRemoveAnswersTheSuccessor) {
  struct Item {
    Item* next;
  } a{nullptr}, b{nullptr}, stale{&a};
  void* list = nullptr;
  E_AddToList(&list, &a);
  E_AddToList(&list, &b);
  EXPECT_EQ(a.next, &b);
  // An item that still points somewhere is appended alone. Asserted: with its old link kept
  // the list would be a loop, and the walks below would never end.
  E_AddToList(&list, &stale);
  ASSERT_EQ(stale.next, nullptr);
  EXPECT_EQ(b.next, &stale);
  EXPECT_EQ(E_RemoveFromList(&list, &b), &stale);
  EXPECT_EQ(a.next, &stale);
  EXPECT_EQ(b.next, nullptr);
  Item other{nullptr};
  EXPECT_EQ(E_RemoveFromList(&list, &other), nullptr);
  E_AddToList(nullptr, &a); // nothing happens
}

TEST_F(LESUtilTest, RectanglesGoBothWays) {
  bracket([&] {
    LSFixedRect r{0, 0, 612 << 16, 792 << 16};
    MVObject a = LESObjectFromFixedRect(ctx, &r);
    MVVal v = MV_ValCreateObject(ctx, MVEngineOwned, a);
    MV_ObjectDestroy(a);
    LSFixedRect back{};
    EXPECT_TRUE(LESValueToFixedRect(ctx, v, &back));
    EXPECT_EQ(back.right, 612 << 16);
    EXPECT_EQ(back.bottom, 792 << 16);
    LSFixedRect out{};
    EXPECT_TRUE(LESValueToFixedRect(ctx, eval("[1.5, 2.25, 3, 4]"), &out));
    EXPECT_EQ(out.left, 0x18000);
    EXPECT_EQ(out.top, 0x24000);
    EXPECT_EQ(out.bottom, 0x40000);
    LSFixedRect three{9, 9, 9, 9};
    EXPECT_FALSE(LESValueToFixedRect(ctx, eval("[1, 2, 3]"), &three));
    EXPECT_EQ(three.right, 0x30000); // what was read stays written
    EXPECT_EQ(three.bottom, 9);
    EXPECT_FALSE(LESValueToFixedRect(ctx, eval("5"), &three));
    // Numbers beyond 16.16 take its nearest end.
    EXPECT_TRUE(LESValueToFixedRect(ctx, eval("[1e9, -1e9, 0, 0]"), &out));
    EXPECT_EQ(out.left, INT32_MAX);
    EXPECT_EQ(out.top, INT32_MIN);
  });
}

TEST_F(LESUtilTest, ColoursGoBothWays) {
  bracket([&] {
    PDColorValue c{};
    EXPECT_TRUE(LESUtilUnloadColor(ctx, eval("['RGB', 1.2, 0.5, -1]"), &c));
    EXPECT_EQ(c.space, PDColorSpaceRGB);
    EXPECT_EQ(c.value[0], 0x10000);
    EXPECT_EQ(c.value[1], 0x8000);
    EXPECT_EQ(c.value[2], 0);
    EXPECT_TRUE(LESUtilUnloadColor(ctx, eval("['T']"), &c));
    EXPECT_EQ(c.space, PDColorSpaceNone);
    EXPECT_FALSE(LESUtilUnloadColor(ctx, eval("({})"), &c));
    PDColorValue cmyk{PDColorSpaceCMYK, {0, 0x8000, 0x10000, 0x4000}};
    MVObject a = LESUtilNewColor(ctx, &cmyk);
    MVVal v = MV_ValCreateObject(ctx, MVEngineOwned, a);
    MV_ObjectDestroy(a);
    EXPECT_EQ(str(v), "CMYK,0,0.5,1,0.25");
    PDColorValue odd{5, {}};
    EXPECT_EQ(LESUtilNewColor(ctx, &odd), nullptr);
    LESUtilInitPDColorValue(&c, "G");
    EXPECT_EQ(c.space, PDColorSpaceGray);
    LESUtilInitPDColorValue(&c, "rgb");
    EXPECT_EQ(c.space, PDColorSpaceNone);
  });
}

TEST_F(LESUtilTest, TimesBecomeDatesAndComeBack) {
  LSTimeRec t{2020, 1, 5, 4, 7, 9, 250, 0, 0};
  char text[96];
  LESUtilTimeRecToScriptDate(&t, text, sizeof text);
  EXPECT_STREQ(text, "5 January 2020 04:07:09 GMT");
  LSTimeRec t2 = t;
  t2.gmtOffset = 2;
  LESUtilTimeRecToScriptDate(&t2, text, sizeof text);
  EXPECT_STREQ(text, "5 January 2020 04:07:09 +0100");
  bracket([&] {
    // A document script's overrides do not reach the conversion.
    eval("Date.prototype.getFullYear = function() { return 1066; }; 0");
    MVVal v = MV_ValCreate(ctx, MVEngineOwned);
    MVValSetTime(v, &t);
    LSTimeRec back{};
    EXPECT_TRUE(MVValGetTime(v, &back));
    EXPECT_EQ(back.year, 2020);
    EXPECT_EQ(back.month, 1);
    EXPECT_EQ(back.day, 5);
    EXPECT_EQ(back.hour, 4);
    EXPECT_EQ(back.second, 9);
    EXPECT_EQ(back.millisecond, 250);
    EXPECT_EQ(back.dayOfWeek, 0); // a Sunday
    EXPECT_EQ(back.gmtOffset, 0);
    LSTimeRec untouched{1, 2, 3, 4, 5, 6, 7, 1, 0};
    EXPECT_FALSE(MVValGetTime(eval("({})"), &untouched));
    EXPECT_EQ(untouched.year, 1);
  });
}

TEST_F(LESUtilTest, StringsBecomeTypedValues) {
  bracket([&] {
    EXPECT_EQ(MV_ValGetType(LESUtilStringToValue(ctx, "42")), MVValNumber);
    EXPECT_EQ(MV_ValGetDouble(LESUtilStringToValue(ctx, "4.5")), 4.5);
    EXPECT_EQ(MV_ValGetBool(LESUtilStringToValue(ctx, "true")), 1);
    EXPECT_EQ(MV_ValGetType(LESUtilStringToValue(ctx, "hello")), MVValString);
    MVVal sign = LESUtilStringToValue(ctx, "-"); // a lone sign: the integer 0, as always
    EXPECT_EQ(MV_ValGetType(sign), MVValNumber);
    EXPECT_EQ(MV_ValGetDouble(sign), 0.0);
    MVVal d = LESUtilStringToValue(ctx, "D:20200105040709Z");
    LSTimeRec t{};
    EXPECT_TRUE(MVValGetTime(d, &t));
    EXPECT_EQ(t.year, 2020);
    EXPECT_EQ(t.minute, 7);
    // Looks like a date but is none: a string, not a broken Date.
    MVVal bad = LESUtilStringToValue(ctx, "D:99");
    EXPECT_EQ(MV_ValGetType(bad), MVValString);
    EXPECT_EQ(str(bad), "D:99");
    const uint16_t marked[] = {0xFEFF, '4', '2', 0};
    EXPECT_EQ(MV_ValGetInt32(LESUtilStringToValueUCS(ctx, marked, LSUnicodeNative)), 42);
  });
}

// A date without a zone is local time; numbers are read with the interface's separator.
TEST_F(LESUtilTest, DatesWithoutAZoneAreLocalAndNumbersReadTheSeparator) {
  const char* tz = std::getenv("TZ");
  const std::string oldTZ = tz ? tz : "";
  setenv("TZ", "XXX-1", 1); // one hour east of GMT all year
  tzset();
  bracket([&] {
    // The instant, whatever zone the engine keeps for its own local time.
    MVVal key = MV_ValCreateString(ctx, MVEngineOwned, "x");
    struct {
      const char* text;
      const char* instant;
    } cases[] = {
        {"D:20200101123000", "2020-01-01T11:30:00.000Z"},
        {"D:20200101123000Z", "2020-01-01T12:30:00.000Z"},
        {"D:20200101123000-01'00'", "2020-01-01T13:30:00.000Z"},
    };
    for (auto& c : cases) {
      MV_ObjectSet(MV_ContextGetGlobalObject(ctx), key, LESUtilStringToValue(ctx, c.text));
      EXPECT_EQ(str(eval("x.toISOString()")), c.instant) << c.text;
    }
    // "-01" after the year is no zone: the reader refuses the text, which stays a string.
    EXPECT_EQ(MV_ValGetType(LESUtilStringToValue(ctx, "D:2020-01")), MVValString);
  });
  if (tz)
    setenv("TZ", oldTZ.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  host::view::setDecimalSeparator(',');
  EXPECT_DOUBLE_EQ(LESUtilGetDoubleValue("4,5"), 4.5);
  EXPECT_DOUBLE_EQ(LESUtilGetDoubleValue("4.5"), 4.5);
  host::view::setDecimalSeparator('.');
  EXPECT_DOUBLE_EQ(LESUtilGetDoubleValue("4,5"), 4.0);
}

TEST_F(LESUtilTest, SafeStringsKnowTheirOwnText) {
  bracket([&] {
    MVVal s = MVValCreateSafeString(ctx, MVEngineOwned, "Checker");
    EXPECT_TRUE(MVValIsSafeString(s));
    EXPECT_EQ(str(s), "Checker");
    MV_ValSetString(s, "Other");
    EXPECT_FALSE(MVValIsSafeString(s));
    EXPECT_FALSE(MVValIsSafeString(MV_ValCreateString(ctx, MVEngineOwned, "Checker")));
    MVVal w = MVValCreateSafeString(ctx, MVEngineOwned, "\xFE\xFF\0A\0\xE9\0\0");
    EXPECT_EQ(str(w), "A\xE9");
    EXPECT_TRUE(MVValIsSafeString(w));
  });
}

TEST_F(LESUtilTest, SafeCallsEndTheirEventAndRaiseAgain) {
  bracket([&] {
    MVVal v = eval("({n: 1, twice: function(x) { return 2 * x; }})");
    MVObject o = MV_ValGetObject(v, 0);
    LSText src = MVObjectSafeToSource(o);
    EXPECT_EQ(host::text::toUtf8(src), "({n: 1, twice: function (x) { [byte code] }})");
    host::text::destroy(src);
    // A script's own method does not run inside the internal event.
    EXPECT_FALSE(MVObjectSafeCall(o, "twice", nullptr, MV_ValCreate(ctx, MVEngineOwned)));
    MVVal err = MV_ValCreate(ctx, MVEngineOwned);
    EXPECT_TRUE(MV_GetPendingException(ctx, err));
    MV_ObjectDestroy(o);
  });
  // A raise in the call itself is raised again after the event and the bracket closed.
  MVVal dv = host::guarded([&] {
    MV_ContextEnter(ctx);
    MVVal r = eval("new Date(0)");
    MVVal keep = MV_ValCreateVal(ctx, MVCallerOwned, r);
    MV_ContextLeave(ctx);
    return keep;
  });
  host::script::failCall(MV_ObjectCall_sel, 1, 0x40000555u);
  LSTimeRec t{};
  EXPECT_EQ(testenv::raisedBy([&] { MVValGetTime(dv, &t); }), 0x40000555u);
  EXPECT_EQ(host::script::bracketDepth(), 0);
  EXPECT_EQ(host::script::eventDepth(), 0u);
  host::guarded([&] { MV_ValDestroy(dv); });
}

} // namespace
