// The byte hash, z-string comparison, string utilities, numeric utilities, number parsing and
// the constant string tables.
#include "plugin/talm/talmconststringtable.h"
#include "plugin/talm/talmhash.h"
#include "plugin/talm/talmnumeric.h"
#include "plugin/talm/talmstringutils.h"
#include "plugin/talm/talmzstring.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace {

// Checks the library's text and number helpers against fixed values, and the incremental hash and
// the parsers with seeded random input as well. Tests that build TALMStrings use the TextTest
// fixture, which installs the default allocator those strings need; the hash, rounding and table
// tests do without it. Literals pass through u() because the terminated-string functions and the
// hash take unsigned bytes. The range parsers advance the caller's iterator past what they consume
// and report success through a flag, which the table-driven tests preset to the wrong answer so
// that a parser leaving it untouched fails.
const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

class TextTest : public talmtest::PageSizeTest {
protected:
  void SetUp() override {
    PageSizeTest::SetUp();
    alloc = GenericOpNewAllocator::Construct();
    TALMStringSetDefaultAllocator(alloc);
  }
  // The library's reference is dropped before the fixture's own, so no allocator carries over into
  // the next test.
  void TearDown() override {
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    alloc = nullptr;
    PageSizeTest::TearDown();
  }
  static TALMString s8(const std::string& s) {
    TALMString t;
    t.appendUTF8(s.data(), uint32_t(s.size()));
    return t;
  }
  // The bit comes first because the append converts to the encoding the string already has.
  static TALMString s16(const std::u16string& s) {
    TALMString t;
    t.SetInfoWord(TALMString::kUTF16Bit);
    t.appendUTF16(reinterpret_cast<const unsigned short*>(s.data()), uint32_t(s.size()));
    return t;
  }
  TALMRefcountPointer<AllocatorBase> alloc;
};

// ---- hash ----

TEST(TALMHashTest, KnownValues) {
  // Computed independently (a separate implementation of the published lookup2 hash).
  struct {
    const char* text;
    uint32_t init, want;
  } cases[] = {{"", 0, 0xbd49d10d},
               {"", 1, 0x6ddfb8c9},
               {"a", 0, 0x29eec818},
               {"abc", 0, 0x251e4793},
               {"hello world!", 0, 0x1eccb293},
               {"The quick brown fox", 1, 0x8c6592e3}};
  // The lengths reach different paths of lookup2, which works in blocks of 12 bytes: 0, 1 and 3
  // are tail only, 12 is one block with no tail, and 19 is a block and 7 more. The 40 bytes below
  // make three blocks and 4 more.
  for (auto& c : cases)
    EXPECT_EQ(TALMBufferHashFunc(u(c.text), uint32_t(strlen(c.text)), c.init, nullptr), c.want)
        << c.text;
  unsigned char bytes[40];
  for (int i = 0; i < 40; ++i)
    bytes[i] = uint8_t(i);
  EXPECT_EQ(TALMBufferHashFunc(bytes, 40, 7, nullptr), 0x3aea5dafu);
  EXPECT_EQ(TALMHashDouble(1.5, 3), 0x9a8df178u);
}

TEST(TALMHashTest, IncrementalEqualsOneShotHoweverCut) {
  std::mt19937 rng(131);
  for (int round = 0; round < 50; ++round) {
    std::vector<unsigned char> data(rng() % 100);
    for (auto& b : data)
      b = uint8_t(rng());
    uint32_t init = rng();
    uint32_t want = TALMBufferHashFunc(data.data(), uint32_t(data.size()), init, nullptr);
    TALMIncrementalHash h(init);
    size_t at = 0;
    while (at < data.size()) {
      // Cuts of 1 to 14 bytes fall short of, fill or overrun a 12-byte block, so bytes kept over
      // from earlier calls are joined in every way.
      size_t k = std::min<size_t>(1 + rng() % 14, data.size() - at);
      EXPECT_EQ(TALMIncrementalHashFunc(data.data() + at, uint32_t(k), false, &h), 0u);
      at += k;
    }
    // The final call may add no data: null with length 0 just closes the hash. Keep the value it
    // returns, because taking a result changes the state.
    EXPECT_EQ(TALMIncrementalHashFunc(nullptr, 0, true, &h), want);
    EXPECT_NE(h.GetResult(), want); // a second result differs
  }
}

// ---- z-strings ----

TEST_F(TextTest, ZStringComparisons) {
  EXPECT_EQ(TALMStrCmp(u(""), u("")), 0);
  EXPECT_EQ(TALMStrCmp(u(""), u("x")), -1);
  EXPECT_EQ(TALMStrCmp(u("abc"), u("ab")), 1);
  EXPECT_EQ(TALMStrCmp(u("\xE9"), u("a")), 1); // unsigned bytes
  EXPECT_EQ(TALMStrICmp(u("abc"), u("ABC")), 0);
  // Case is ignored for ASCII letters only, so é and É stay different. The line below shows that a
  // narrow byte stands for the code point of the same value.
  EXPECT_NE(TALMStrICmp(s8("\xC3\xA9"), u("\xC9")), 0);
  EXPECT_EQ(TALMStrCmp(s8("\xC3\xA9"), u("\xE9")), 0);
  EXPECT_EQ(TALMStrNCmp(u("abcX"), u("abcY"), 3), 0);
  EXPECT_EQ(TALMStrNCmp(u("abcX"), u("abcY"), 4), -1);
  // A length of 0 compares nothing, so even different strings are equal.
  EXPECT_EQ(TALMStrNCmp(u("a"), u("b"), 0), 0);
  EXPECT_EQ(TALMStrNICmp(s16(u"HeLLo"), u("helLO world"), 5), 0);
  EXPECT_EQ(TALMStrICmp(s8("ab"), s16(u"AB")), 0);
  TALMString t = s8("xabcx");
  // The iterators mark a half-open range: 1 up to 4 of "xabcx" is "abc", with no terminator in the
  // string to stop at.
  TALMString::const_iterator f = t.begin(), l = t.begin();
  f.Increment(1);
  l.Increment(4);
  EXPECT_EQ(TALMStrCmp(f, l, u("abc")), 0);
  DynamicArray<unsigned short> a(alloc, 4, 4);
  for (unsigned short c : {'q', 'a', 'b'})
    a.Append(c);
  // The numbers are start and length, not start and end: from 1, length 0 is the empty text and
  // length 2 is "ab".
  EXPECT_EQ(TALMStrCmp(a, 1, 0, u("")), 0);
  EXPECT_EQ(TALMStrCmp(a, 1, 0, u("a")), -1);
  EXPECT_EQ(TALMStrCmp(a, 1, 2, u("ab")), 0);
  EXPECT_EQ(TALMStrICmp(a, u("QAB")), 0);
  EXPECT_EQ(TALMStrCmp(a, 1, 99, u("ab")), 0); // nothing read beyond the array
  // An array rather than a pointer to a literal, because the text is changed in place. The byte
  // 0xC9 stays, as lowering touches ASCII letters only.
  unsigned char lw[] = "MiXed \xC9";
  TALMStrLwr(lw);
  EXPECT_STREQ(reinterpret_cast<char*>(lw), "mixed \xC9");
  unsigned char* copy = CopyASCIIZStringToAllocatedBuffer(alloc, u("copy"));
  EXPECT_STREQ(reinterpret_cast<char*>(copy), "copy");
  // The copy belongs to the caller and goes back to the allocator that supplied it.
  alloc->GeneralDeAllocateMemory(copy);
}

// ---- string utilities ----

TEST_F(TextTest, ComparisonsByElementKind) {
  // As a signed char 0xE9 is -23 and sorts below 'A' (65), while as a code point it is 233 and
  // sorts above.
  EXPECT_LT(Compare(std::string("\xE9"), std::string("A")), 0); // signed bytes
  EXPECT_GT(Compare(s8("\xC3\xA9"), s8("A")), 0);               // code points
  EXPECT_EQ(CaseInsensitiveCompare(std::string("abc"), "ABD"), -1);
  EXPECT_EQ(CaseInsensitiveCompare(std::string("abc"), "ab"), 1);
  // The third argument limits the comparison to the first two characters, so the differing 'c' and
  // 'd' are not reached.
  EXPECT_EQ(CaseInsensitiveCompare(std::string("abc"), "abd", 2), 0);
  // The result is the difference itself, 65535 - 97 = 65438, which would not fit a 16-bit result.
  // A string that merely ends first gives -1, as the next line shows.
  EXPECT_EQ(Compare(std::u16string(u"\uFFFF"), u"a"), 0xFFFF - 'a');
  EXPECT_EQ(Compare(std::wstring(L"ab"), L"abc"), -1);
  EXPECT_EQ(Compare(s16(u"abc"), L"abc"), 0);
  const unsigned short pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(Compare(s16(std::u16string(1, char16_t(0xDE00))), pair),
            0); // the 16-bit side is taken as UCS-2
  EXPECT_EQ(CaseInsensitiveCompare(s8("Hello"), s16(u"hELLO")), 0);
}

TEST_F(TextTest, WhiteSpaceAsTheLibraryHasIt) {
  struct {
    wchar_t c;
    bool space;
  } cases[] = {{0x09, true},    {0x0A, true},    {0x0D, true},    {0x20, true},   {0x0B, false},
               {0x0C, false},   {0x01, true},    {0x00, false},   {0xA0, true},   {0x2000, false},
               {0x2001, true},  {0x2004, false}, {0x200B, true},  {0x3000, true}, {0x4E00, true},
               {0x4E01, false}, {0xFF9F, true},  {0x1680, false}, {-1, false}};
  // The set is the library's own: 0x0B and 0x0C are not in it and 0x01 is, so the standard isspace
  // could not take its place without changing results.
  for (auto& c : cases)
    EXPECT_EQ(TALMUnicodeCharacterTraits<1>::IsSpace(c.c), c.space) << std::hex << c.c;
  EXPECT_EQ(StripWhiteSpace(s8(" \t \t")).size(), 0u);
  EXPECT_EQ(StripWhiteSpace(s16(u"  a b\t")).GetSTLString(), "a b");
  EXPECT_EQ(StripWhiteSpace(s8("x")).GetSTLString(), "x");
  EXPECT_EQ(StripWhiteSpace(std::string("\xA0x\xA0")), "\xA0x\xA0"); // narrow bytes are signed
  // Here 0xA0 is a 16-bit unit with its full value and is stripped; in the narrow string above it
  // is -96 and stays.
  EXPECT_EQ(StripWhiteSpace(std::u16string(u"\u00a0x ")), u"x");
  // This removes white space inside the text too, where StripWhiteSpace trims only the ends.
  EXPECT_EQ(TALMRemoveWhiteSpaceFromString(s8("a b\tc")).GetSTLString(), "abc");
  // The pinned oddity: U+4E00 counts as white space and goes.
  EXPECT_EQ(TALMRemoveWhiteSpaceFromString(s8("\xE4\xB8\x80x")).GetSTLString(), "x");
}

TEST_F(TextTest, CaseMappingSplittingAndConversions) {
  EXPECT_EQ(ToUpper(s8("ab\xC3\xA9z")).GetSTLString(), "AB\xC3\xA9Z");
  // The result is UTF-8 whatever the source's encoding was.
  EXPECT_EQ(ToLower(s16(u"ABC")).GetEncoding(), TALMString::kUTF8);
  EXPECT_EQ(ToLower(std::string("MiX")), "mix");
  EXPECT_EQ(ToUpper(std::u16string(u"\u00e9a")), u"\u00e9A");
  std::string longText(700, 'q');
  EXPECT_EQ(ToUpper(s8(longText)).GetSTLString(), std::string(700, 'Q'));
  // A one-byte '-' gives way to a three-byte U+2014, so the text grows from 5 to 9 bytes. The
  // literal is split because 'b' and 'c' would be read as hex digits of the escape before them.
  EXPECT_EQ(ReplaceAllInstancesOfChar(s8("a-b-c"), '-', 0x2014).GetSTLString(), "a\xE2\x80\x94"
                                                                                "b\xE2\x80\x94"
                                                                                "c");
  DynamicArray<TALMString> words(alloc, 1, 1);
  // Empty words are skipped: the separators at the start, at the end and side by side add nothing,
  // leaving "a" and "b".
  TALMSplitTALMString(s8(",a,,b,"), L',', words);
  ASSERT_EQ(words.GetCount(), 2u);
  EXPECT_EQ(words[0].GetSTLString(), "a");
  EXPECT_EQ(words[1].GetSTLString(), "b");
  int calls = 0;
  TALMParseWordsFromTALMString(
      s8("x y z"), L' ',
      [](TALMString::const_iterator&, TALMString::const_iterator&, void* c) {
        // Returning false ends the walk. The count reaches 1 and goes on, then 2 and stops, so "z"
        // is not visited.
        return ++*static_cast<int*>(c) < 2;
      },
      &calls);
  EXPECT_EQ(calls, 2);
  std::vector<std::string::const_iterator> at;
  std::string hay = "abcabc";
  FindCharInString(hay, 'b', at);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[1] - hay.cbegin(), 4);
  // Narrowing keeps the low byte of a unit, so U+20AC turns into 0xAC; widening below maps a byte
  // to the unit of the same value.
  EXPECT_EQ(ConvertWideStringToNarrow(u"\u20ac"), "\xAC");
  EXPECT_EQ(ConvertNarrowStringToWide("\xE9"), u"\u00e9");
  DynamicArray<unsigned short> a(alloc, 16, 16);
  for (int i = 0; i < 2500; ++i)
    a.Append(static_cast<unsigned short>(i % 2 ? 'a' + i % 26 : 0xE9));
  TALMString out;
  // Uppercasing reaches the ASCII letters at odd positions and leaves the 0xE9 between them, which
  // take two bytes each in the UTF-8 result, so units and bytes do not run in step.
  AppendDynArrayToTALMString(a, 0, 2500, out, kCaseUpper);
  ASSERT_EQ(out.size(), 2500u);
  std::wstring w = out.GetSTLWString();
  for (int i = 0; i < 2500; ++i)
    ASSERT_EQ(w[i], i % 2 ? L'A' + i % 26 : 0xE9) << i;
  // Of the 50 units asked for only one is left from 2499, and it is added to the text already in
  // out: 2500 + 1.
  AppendDynArrayToTALMString(a, 2499, 50, out, kCaseLower); // cut at the array's end
  EXPECT_EQ(out.size(), 2501u);
}

// ---- numbers ----

TEST(TALMNumericTest, RoundingAndSplitting) {
  struct {
    double d;
    int32_t want;
  } cases[] = {{0.5, 0},
               {0.500001, 1},
               {-0.7, 0},
               {-2.6, -2},
               {2.5, 2},
               {2.51, 3},
               {1e20, INT32_MAX},
               {-1e20, INT32_MIN},
               {NAN, INT32_MAX},
               {-NAN, INT32_MIN},
               {2147483647.7, INT32_MAX}};
  // An exact positive half goes down (2.5 gives 2, 2.51 gives 3), while the negative cases lose
  // their fraction, so -2.6 gives -2 and not -3. Values out of range stop at the int32_t limits,
  // and NaN goes to the limit of its sign.
  for (auto& c : cases)
    EXPECT_EQ(TALMRoundDouble(c.d), c.want) << c.d;
  EXPECT_EQ(TALMRoundDoubleToUnsigned(-1.0), 0u);
  EXPECT_EQ(TALMRoundDoubleToUnsigned(3000000000.6), 3000000001u);
  // Rounding up would give 4294967296, one more than fits, so the result stays at the maximum.
  EXPECT_EQ(TALMRoundDoubleToUnsigned(4294967295.7), UINT32_MAX);
  EXPECT_EQ(TALMRoundDoubleToUnsigned(1e30), UINT32_MAX);
  int32_t ip;
  double frac;
  TALMCrackDouble(-3.25, ip, frac);
  EXPECT_EQ(ip, -3);
  // The fraction keeps the sign, so that the two parts add up: -3 + -0.25 = -3.25.
  EXPECT_DOUBLE_EQ(frac, -0.25);
  // The high half is signed and the low half is not: -1 * 2^32 + 0. TALMCrackInt64 takes the value
  // apart into the same two halves.
  EXPECT_EQ(TALMInitializeInt64(-1, 0), -4294967296LL);
  uint32_t low;
  TALMCrackInt64(-4294967296LL, ip, low);
  EXPECT_EQ(ip, -1);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(TALMInitializeInt64(1, 5), 4294967301LL);
}

TEST_F(TextTest, IntegerParsing) {
  struct {
    const char* text;
    int32_t value;
    bool ok;
    const char* rest;
  } cases[] = {{" -42 ", -42, true, ""},
               {"12abc", 12, true, "abc"},
               {"2147483648", INT32_MAX, true, ""},
               {"-2147483648", INT32_MIN, true, ""},
               {"-2147483649", INT32_MIN, true, ""},
               {"10000000000", INT32_MAX, true, ""},
               {"-", 0, false, ""},
               {"+", 0, false, ""},
               {"  ", 0, false, ""},
               {"x", 0, false, "x"}};
  for (auto& c : cases) {
    TALMString s = s8(c.text);
    TALMString::const_iterator it = s.begin();
    bool ok = !c.ok;
    EXPECT_EQ(ParseSignedIntegerFromTALMStringRange(it, s.end(), &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
    // The rest shows how far the iterator moved. White space after the number is consumed, and so
    // are all digits of a number too large, which gives the nearest limit and still succeeds. A
    // lone sign is consumed although parsing fails, while 'x' is left in place.
    EXPECT_EQ(s.substr(it, s.end()).GetSTLString(), c.rest) << c.text;
  }
  bool ok = false, pct = false;
  EXPECT_EQ(ParseSignedIntegerFromTALMString(s8("50%"), &ok, &pct), 50);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(pct);
  EXPECT_EQ(ParseSignedIntegerFromTALMString(s8("%"), &ok, &pct), 0);
  EXPECT_FALSE(ok);
  // pct was true from the call before, so this shows that a failed parse clears it.
  EXPECT_FALSE(pct);
  // Either result pointer may be null when the caller does not need the answer.
  EXPECT_EQ(ParseSignedIntegerFromTALMString(s8("7"), nullptr, nullptr), 7);
}

TEST_F(TextTest, DoubleParsing) {
  struct {
    const char* text;
    double value;
    bool ok;
  } cases[] = {{"1.5e3", 1500, true}, {"-.25", -0.25, true}, {"12e", 12, true},    {".", 0, false},
               {"1e 2", 100, true},   {" +3.5 ", 3.5, true}, {"2E-2", 0.02, true}, {"", 0, false}};
  for (auto& c : cases) {
    bool ok = !c.ok;
    // An 'e' without digits is ignored, so "12e" is a valid 12, and a space may stand between the
    // 'e' and its digits: "1e 2" is 100.
    EXPECT_DOUBLE_EQ(ParseDoubleFromTALMString(s8(c.text), &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble(s8("3.75")), 3.75);
  // A comma is not a decimal point and ends the number like any other foreign character.
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble(s8("3,75")), 3);
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble(s8("-2.5x")), -2.5);
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble(TALMString()), 0);
  EXPECT_DOUBLE_EQ(TALMParseTerminatedDoubleString(s8("12.5x"), L'X'), 12.5);
  // The terminator does not occur here, so the number runs to the end of the text.
  EXPECT_DOUBLE_EQ(TALMParseTerminatedDoubleString(s8("-7.25"), L';'), -7.25);
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble("40.125"), 40.125);
  const unsigned short wide[] = {'-', '1', '.', '5', 0};
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble(wide), -1.5);
  EXPECT_DOUBLE_EQ(TALMConvertStringToDouble(static_cast<const char*>(nullptr)), 0);
}

TEST_F(TextTest, SeededParserFuzzStaysInItsInput) {
  std::mt19937 rng(136);
  const char alphabet[] = "0123456789+-.eE% \t x\xC3\xA9";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (size_t n = rng() % 24; n; --n)
      text += alphabet[rng() % (sizeof alphabet - 1)];
    // \xC3 and \xA9 are drawn one by one, so the text often holds broken UTF-8. The draw leaves
    // out the alphabet's closing zero, which would cut short the text.c_str() call below.
    TALMString s = s8(text);
    TALMString::const_iterator a = s.begin(), b = s.begin();
    bool ok, pct;
    ParseSignedIntegerFromTALMStringRange(a, s.end(), &ok, &pct);
    // The iterator must not pass the end, whatever was parsed; each parser has its own iterator
    // because it moves the one it is given.
    EXPECT_LE(a.Offset(), s.end().Offset());
    double d = ParseDoubleFromTALMStringRange(b, s.end(), &ok);
    EXPECT_LE(b.Offset(), s.end().Offset());
    // A zero with a huge exponent, such as 0e999, would give NaN if 0 were multiplied by infinity.
    // An infinite result is not ruled out here.
    EXPECT_FALSE(std::isnan(d));
    TALMConvertStringToDouble(s);
    TALMParseTerminatedDoubleString(s, L'e');
    TALMConvertStringToDouble(text.c_str());
  }
}

// ---- constant tables ----

TEST(TALMConstTableTest, EntriesAndRange) {
  const char* narrow[13] = {};
  narrow[10] = "zero";
  narrow[11] = "one";
  narrow[12] = "two\xE9";
  // The table starts at slot 10 and has 3 entries, so entry 2 is slot 12. The range check goes by
  // the count, so 3 throws instead of reading past the array.
  ConstMemNarrowStringTable t(narrow, 10, 3);
  EXPECT_EQ(t.GetEntryNarrow(2), "two\xE9");
  // The byte is widened as unsigned: 0xE9 gives U+00E9, where sign extension would give 0xFFE9.
  EXPECT_EQ(t.GetEntryWide(2), u"two\u00e9");
  try {
    t.GetEntryNarrow(3);
    // Reached only if the call did not throw; without it a missing exception would let the test
    // pass.
    ADD_FAILURE();
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "ConstMemNarrowStringTable::GetEntryNarrow i");
  }
  const unsigned short euro[] = {0x20AC, 0};
  const unsigned short* wide[] = {euro};
  ConstMemWideStringTable w(wide, 0, 1);
  EXPECT_EQ(w.GetEntryNarrow(0), "\xAC");
  try {
    w.GetEntryWide(1);
    ADD_FAILURE();
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "ConstMemWideStringTable::GetEntryNarrow i");
  }
}

} // namespace
