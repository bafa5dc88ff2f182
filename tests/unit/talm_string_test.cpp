// TALMString: representation, appends across encodings, reading out, editing, comparison,
// search and hashing.
#include "plugin/talm/talmhash.h"
#include "plugin/talm/talmstring.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs TALMString through building, editing, comparing, searching and hashing in its UTF-8 and
// UTF-16 forms. Tests mostly make their strings with utf8() and utf16() and read them back through
// text(), which gives UTF-8 for both forms, so one expected value serves either. The fixture must
// fix the page size and install the default allocator before a string stores anything, since
// strings made without an answerer draw on that default. Many edits are also checked by holding
// the cached size() against the recount of CalculateLength(). The random tests use fixed seeds, so
// a failure repeats.
class StringTest : public talmtest::PageSizeTest {
protected:
  void SetUp() override {
    PageSizeTest::SetUp();
    alloc = GenericOpNewAllocator::Construct();
    TALMStringSetDefaultAllocator(alloc);
  }
  // Undoes SetUp in reverse: the library lets go of the allocator, then the fixture does, and the
  // page size is reset last.
  void TearDown() override {
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    alloc = nullptr;
    PageSizeTest::TearDown();
  }
  // The bit has to be set before the append, because text is converted to whatever encoding the
  // string has at that moment, and a fresh string counts as UTF-8.
  static TALMString utf16(const std::u16string& s) {
    TALMString t;
    t.SetInfoWord(TALMString::kUTF16Bit);
    t.appendUTF16(reinterpret_cast<const unsigned short*>(s.data()), uint32_t(s.size()));
    return t;
  }
  // The length passed is in bytes, while size() of the result counts characters: "\xC3\xA9" passes
  // 2 and yields 1.
  static TALMString utf8(const std::string& s) {
    TALMString t;
    t.appendUTF8(s.data(), uint32_t(s.size()));
    return t;
  }
  static std::string text(const TALMString& s) { return s.GetSTLString(); }
  TALMRefcountPointer<AllocatorBase> alloc;
};

TEST_F(StringTest, ConstructorsTakeTheirUnitsAsTheySay) {
  TALMString latin("\xC3\xA9");
  EXPECT_EQ(latin.size(), 2u); // each byte one code point
  // 0xC3 becomes U+00C3, stored as C3 83, and 0xA9 becomes U+00A9, stored as C2 A9, so two input
  // bytes turn into four.
  EXPECT_EQ(text(latin), "\xC3\x83\xC2\xA9");
  EXPECT_EQ(utf8("\xC3\xA9").size(), 1u);
  const unsigned short pair[] = {0xD83D, 0xDE00, 0};
  TALMString ucs2(pair);
  EXPECT_EQ(ucs2.GetEncoding(), TALMString::kUTF16);
  EXPECT_EQ(ucs2.size(), 1u); // the high surrogate is dropped as UCS-2
  EXPECT_EQ(*ucs2.begin(), 0xDE00);
  // appendUTF16 joins the surrogates that the constructor above treats as separate units: D83D
  // DE00 becomes the one character U+1F600.
  TALMString kept = utf16(u"\U0001F600");
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_EQ(*kept.begin(), 0x1F600);
  const unsigned short zero[] = {0, 0x41};
  // A leading zero unit leaves the info word at 0 despite the explicit length of 2, so the UTF-16
  // bit is not set.
  EXPECT_EQ(TALMString(zero, 2).GetInfoWord(), 0u);
  EXPECT_EQ(TALMString(static_cast<const char*>(nullptr)).size(), 0u);
  // Holding 0x1F600 in one element relies on a 32-bit wchar_t.
  const wchar_t wide[] = {0x41, 0x20AC, 0x1F600, 0};
  TALMString w(wide);
  EXPECT_EQ(w.GetEncoding(), TALMString::kUTF8);
  EXPECT_EQ(w.size(), 3u);
  EXPECT_EQ(w.GetSTLWString(), std::wstring(wide));
}

TEST_F(StringTest, ByteAtATimeUTF8CountsWhenTheCharacterCompletes) {
  TALMString s;
  const char euro[] = "\xE2\x82\xAC";
  // The three bytes of U+20AC arrive in separate calls. The first two are stored but not counted,
  // so the append has to look back at bytes left by earlier calls.
  s.appendUTF8(euro, 1);
  EXPECT_EQ(s.size(), 0u);
  s.appendUTF8(euro + 1, 1);
  EXPECT_EQ(s.size(), 0u);
  s.appendUTF8(euro + 2, 1);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.GetMaxUTF8Len(), 3u);
  unsigned char buf[8];
  uint32_t written = 0;
  EXPECT_TRUE(s.GetUTF8Data(buf, sizeof buf, written));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), euro);
  s.erase();
  EXPECT_EQ(s.GetStorage().GetSize(), 0u);
  // A lone first byte has no character, yet erase empties it: the next line starts clean.
  s.appendUTF8("\xC3", 1);
  EXPECT_EQ(s.size(), 0u);
  s.erase();
  EXPECT_EQ(s.GetStorage().GetSize(), 0u);
  s.appendUTF8("ab", 2);
  EXPECT_EQ(text(s), "ab");
  EXPECT_EQ(s.size(), 2u);
}

// A lone C3 followed by a lone 80 joins into U+00C0, so characters can form across pieces as well
// as within them. Pieces average two bytes, which makes about 6000 bytes in total and runs past
// one 4096-byte page.
TEST_F(StringTest, ByteAtATimeMatchesTheWholeCountOverLongText) {
  std::mt19937 rng(7);
  const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\x80"};
  std::string all;
  for (int i = 0; i < 3000; ++i)
    all += pieces[rng() % 6];
  TALMString s;
  for (char c : all) {
    s.appendUTF8(&c, 1);
  }
  EXPECT_EQ(s.size(), s.CalculateLength());
  EXPECT_EQ(text(s), all);
}

TEST_F(StringTest, EraseForgetsTheEncoding) {
  TALMString s = utf16(u"ab");
  s.erase();
  EXPECT_EQ(s.GetStorage().GetSize(), 0u);
  const unsigned short x[] = {'x'};
  // The input's encoding does not decide the result: after erase the info word is gone, so these
  // UTF-16 units are stored as UTF-8.
  s.appendUTF16(x, 1);
  EXPECT_EQ(s.GetEncoding(), TALMString::kUTF8);
  EXPECT_EQ(text(s), "x");
  // A UTF-16 string that is only its info word keeps it, so assigning to it stays UTF-16.
  TALMString w;
  w.SetInfoWord(TALMString::kUTF16Bit);
  w.assign(x, 1);
  EXPECT_EQ(w.GetEncoding(), TALMString::kUTF16);
  // Now w holds text besides its info word, so assigning drops both and the same call ends in
  // UTF-8.
  w.assign(x, 1);
  EXPECT_EQ(w.GetEncoding(), TALMString::kUTF8);
}

TEST_F(StringTest, RangeAppendAcrossPortionsAndEncodings) {
  std::u16string src;
  for (int i = 0; i < 2000; ++i)
    src += char16_t('a' + i % 26);
  TALMString from = utf16(src);
  TALMString to;
  to.append(from.begin(), from.end());
  EXPECT_EQ(to.GetEncoding(), TALMString::kUTF8);
  EXPECT_EQ(to.size(), 2000u);
  std::string want(src.begin(), src.end());
  EXPECT_EQ(text(to), want);
  // and back, with non-ASCII text crossing the page-sized blocks of a chain
  std::string mixed;
  for (int i = 0; i < 3000; ++i)
    mixed += i % 3 ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
  TALMString m = utf8(mixed);
  TALMString w = utf16(u"");
  w.SetInfoWord(TALMString::kUTF16Bit);
  // 2000 characters of three bytes and 1000 of four make 10000 bytes of UTF-8, which become 8000
  // bytes of UTF-16. Both exceed a page, so characters can straddle block ends on the reading and
  // the writing side.
  w.append(m);
  EXPECT_EQ(w.GetEncoding(), TALMString::kUTF16);
  EXPECT_EQ(w.size(), 3000u);
  EXPECT_EQ(w.CalculateLength(), 3000u);
  EXPECT_EQ(text(w), mixed);
  // Comparison works in the left string's encoding, so the two directions take different paths and
  // both are needed.
  EXPECT_EQ(w.compare(m), 0);
  EXPECT_EQ(m.compare(w), 0);
}

TEST_F(StringTest, GetUTF8DataCutsAtCharacters) {
  TALMString ab = utf16(u"ab");
  unsigned char buf[16];
  // Starts at a value no case expects, so a call that fails to set it is noticed.
  uint32_t written = 99;
  struct {
    uint32_t size, written;
    bool whole;
  } cases16[] = {{5, 0, false}, {6, 1, false}, {12, 2, true}};
  // From UTF-16 the test expects six bytes of room per unit, although 'a' needs one: 5 bytes give
  // nothing, 6 give one character and 12 give both.
  for (auto& c : cases16) {
    EXPECT_EQ(ab.GetUTF8Data(buf, c.size, written), c.whole) << c.size;
    EXPECT_EQ(written, c.written) << c.size;
  }
  TALMString euro = utf8("a\xE2\x82\xAC");
  // Three bytes would hold 'a' and two thirds of the euro sign, so the output is cut back to the
  // 'a' alone.
  EXPECT_FALSE(euro.GetUTF8Data(buf, 3, written));
  EXPECT_EQ(written, 1u);
  EXPECT_TRUE(euro.GetUTF8Data(buf, 4, written));
  EXPECT_EQ(written, 4u);
  EXPECT_FALSE(euro.GetUTF8Data(buf, 0, written));
  EXPECT_EQ(written, 0u);
  // With nothing to write, no room is enough and the result is true, unlike the zero-sized call on
  // real text above.
  EXPECT_TRUE(TALMString().GetUTF8Data(buf, 0, written));
}

TEST_F(StringTest, GetUTF16DataNeverEndsOnAHighSurrogate) {
  TALMString s = utf16(u"a\U0001F600");
  unsigned char buf[16];
  uint32_t written = 0;
  // Sizes are in bytes. Four would take 'a' and the high surrogate, so the surrogate is held back
  // and 2 are written; a fifth byte changes nothing, and six fit the whole pair.
  EXPECT_FALSE(s.GetUTF16Data(buf, 4, written));
  EXPECT_EQ(written, 2u);
  EXPECT_FALSE(s.GetUTF16Data(buf, 5, written));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(s.GetUTF16Data(buf, 6, written));
  EXPECT_EQ(written, 6u);
  TALMString u = utf8("ab");
  EXPECT_EQ(u.GetMaxUTF16Len(), 8u);
  // 'a' would fit in two of these three bytes, yet nothing is written. A caller who wants the
  // whole text should offer GetMaxUTF16Len bytes, here 8 for a result of 4.
  EXPECT_FALSE(u.GetUTF16Data(buf, 3, written)); // room for one unit only
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(u.GetUTF16Data(buf, 8, written));
  EXPECT_EQ(written, 4u);
  // A long UTF-8 text into a buffer of GetMaxUTF16Len bytes, at an odd address.
  std::string longText;
  for (int i = 0; i < 1500; ++i)
    longText += i % 2 ? "\xC3\xA9" : "\xF0\x9F\x98\x80";
  TALMString l = utf8(longText);
  // The spare byte lets the output start one past the beginning and still have its full length.
  std::vector<unsigned char> big(l.GetMaxUTF16Len() + 1);
  EXPECT_TRUE(l.GetUTF16Data(big.data() + 1, l.GetMaxUTF16Len(), written));
  EXPECT_EQ(written, 750u * 2 + 750u * 4);
  TALMString back;
  back.SetInfoWord(TALMString::kUTF16Bit);
  std::vector<unsigned short> units(written / 2);
  // Copied rather than cast, because the units start at an odd address and may not be read there
  // as unsigned short.
  std::memcpy(units.data(), big.data() + 1, written);
  back.appendUTF16(units.data(), uint32_t(units.size()));
  EXPECT_EQ(text(back), longText);
}

TEST_F(StringTest, IteratorsAndExports) {
  TALMString s = utf16(u"x\U0001F600");
  TALMString::const_iterator it = s.end();
  // One step back from the end has to cross both surrogates; landing between them would read DE00
  // instead of U+1F600.
  it.InnerDecrementOnce(TALMString::kUTF16);
  EXPECT_EQ(*it, 0x1F600);
  // Truncation keeps the low byte of each code point: 0x20AC becomes 0xAC.
  EXPECT_EQ(utf8("\xE2\x82\xAC").GetTruncatedSTLString(), "\xAC");
  TALMString t = utf8("a\xC3\xA9");
  TALMString::const_iterator e = t.end();
  --e;
  EXPECT_EQ(*e, 0xE9);
  std::wstring w = L"<";
  t.AppendToSTLWString(w);
  EXPECT_EQ(w, L"<a\u00e9");
}

TEST_F(StringTest, CountsWhatIsStored) {
  // Chosen: values the encoders cannot write are not counted, so the count stays the text's.
  const wchar_t bad[] = {0x41, -1, 0x110000, 0xD800, 0x42};
  TALMString u8;
  u8.appendUCS4(bad, 5);
  EXPECT_EQ(u8.size(), u8.CalculateLength());
  TALMString u16 = utf16(u"");
  u16.SetInfoWord(TALMString::kUTF16Bit);
  u16.appendUCS4(bad, 5);
  // Only A and B remain; -1, 0x110000 and the lone surrogate 0xD800 add neither text nor count.
  // The UTF-8 half above pins just the agreement with the recount.
  EXPECT_EQ(u16.size(), 2u);
  EXPECT_EQ(u16.size(), u16.CalculateLength());
  TALMString rep;
  rep.append(3, 0x20AC);
  EXPECT_EQ(rep.size(), 3u);
  EXPECT_EQ(text(rep), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
}

TEST_F(StringTest, NoAllocatorIsALackOfMemory) {
  TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  // Making the string needs no memory, so the missing allocator shows only at the first append.
  TALMString s;
  EXPECT_THROW(s.appendUTF8("a", 1), TALMMemoryException);
}

TEST_F(StringTest, AllocationFailureAtEveryStepLeaksNothing) {
  // Each round makes one later allocation fail. Once failAt exceeds the number the steps make, the
  // round simply completes, which checks the normal path for leaks too.
  for (uint32_t failAt = 1; failAt < 40; ++failAt) {
    talmtest::CountingAllocator counting;
    TALMStringQuestionAnswerer answerer{TALMSafeRefcountPointer<AllocatorBase>(&counting)};
    counting.failAt = failAt;
    try {
      TALMString s(answerer);
      std::string big(5000, 'x');
      s.appendUTF8(big.data(), uint32_t(big.size()));
      // t draws on the fixture's allocator, so the counted failures hit only the work done on s.
      TALMString t = utf16(u"wide");
      s.append(t);
      s.insert(2, t, 0, 4);
    } catch (const TALMMemoryException&) {
    }
    // Read after the try block has destroyed s, whether or not it threw, so a block still live
    // here is a leak.
    EXPECT_EQ(counting.liveBlocks(), 0u) << failAt;
  }
}

// ---- editing ----

TEST_F(StringTest, InsertTranscodesAndCounts) {
  TALMString ab = utf16(u"ab");
  // Position and length count characters, and the UTF-8 source is converted to the target's
  // UTF-16.
  ab.insert(1, utf8("xy"), 0, 2);
  EXPECT_EQ(text(ab), "axyb");
  EXPECT_EQ(ab.size(), 4u);
  TALMString s = utf8("ab");
  s.insert(1, 3, L'x');
  EXPECT_EQ(text(s), "axxxb");
  EXPECT_EQ(s.size(), 5u);
  TALMString empty;
  // The length 99 is cut to the two characters there are. An empty target does not take over the
  // source's encoding but stays UTF-8.
  empty.insert(0, utf16(u"q\u00e9"), 0, 99);
  EXPECT_EQ(empty.GetEncoding(), TALMString::kUTF8);
  EXPECT_EQ(text(empty), "q\xC3\xA9");
  TALMString w = utf16(u"ab");
  const unsigned short pair[] = {0xD83D, 0xDE00};
  // The 2 counts units, not characters: the pair is one character, so the size goes from 2 to 3.
  w.insert(1, pair, 2);
  EXPECT_EQ(w.size(), 3u);
  // The literal is split because a 'b' right after \x80 would be read as part of the hex escape.
  EXPECT_EQ(text(w), "a\xF0\x9F\x98\x80"
                     "b");
  // A range of the string itself.
  TALMString self = utf8("abc");
  // The source lies in the storage being edited, so its text must be taken before the insertion
  // moves or overwrites it.
  self.insert(self.begin(), self.begin(), self.end());
  EXPECT_EQ(text(self), "abcabc");
  EXPECT_EQ(self.size(), 6u);
  // Positions beyond the end are the end.
  TALMString tail = utf8("ab");
  tail.insert(99, 1, L'z');
  EXPECT_EQ(text(tail), "abz");
}

TEST_F(StringTest, EraseRangeAndSubstr) {
  TALMString w = utf16(u"abc");
  // Erasing the full range acts like erase() without arguments: the info word goes too, and the
  // encoding falls back to UTF-8.
  w.erase(w.begin(), w.end());
  EXPECT_EQ(w.GetStorage().GetSize(), 0u);
  EXPECT_EQ(w.GetEncoding(), TALMString::kUTF8);
  TALMString s = utf8("a\xC3\xA9z");
  TALMString::iterator f = s.begin();
  f.Increment(1);
  TALMString::iterator l = f;
  l.Increment(1);
  // The result points at the character that followed the removed range, here 'z'. The iterators
  // move by characters, so one Increment passes both bytes of the é.
  TALMString::iterator r = s.erase(f, l);
  EXPECT_EQ(text(s), "az");
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(*r, L'z');
  // Start plus length would wrap to 0 in 32 bits, so the length has to be limited to what is left.
  // The piece is UTF-8 even when cut from UTF-16.
  TALMString sub = utf16(u"abc").substr(1, 0xFFFFFFFF);
  EXPECT_EQ(sub.GetEncoding(), TALMString::kUTF8);
  EXPECT_EQ(text(sub), "bc");
  EXPECT_EQ(text(utf8("hello").substr(1, 3)), "ell");
  // A start beyond the end gives an empty string, where std::string would throw.
  EXPECT_EQ(utf8("hello").substr(9, 3).size(), 0u);
}

TEST_F(StringTest, CompareInThisStringsEncoding) {
  // The result is -3 here and not -1, so callers that want the order should look at the sign
  // alone.
  EXPECT_EQ(TALMString().compare(utf8("abc")), -3);
  EXPECT_EQ(utf8("abc").compare(L"abc"), 0);
  EXPECT_LT(utf8("ab").compare(L"abc"), 0);
  EXPECT_EQ(utf8("abcd").compare(L"abc"), 1);
  EXPECT_LT(utf8("abc").compare(0, 2, utf8("abcd"), 0, 3), 0);
  EXPECT_EQ(utf8("xabc").compare(1, 3, utf16(u"abc"), 0, 3), 0);
  std::u16string longText;
  for (int i = 0; i < 1500; ++i)
    longText += char16_t(0x400 + i % 50);
  TALMString a = utf16(longText);
  TALMString b;
  b.append(a);
  EXPECT_EQ(a.compare(b), 0);
  EXPECT_EQ(b.compare(a), 0);
  EXPECT_TRUE(a == b);
  // U+FF61 against U+1F600: code point order in UTF-8, code unit order in UTF-16.
  TALMString hi8 = utf8("\xEF\xBD\xA1"), emoji8 = utf8("\xF0\x9F\x98\x80");
  TALMString hi16 = utf16(u"\uFF61"), emoji16 = utf16(u"\U0001F600");
  // With UTF-8 on the left, lead byte EF is below F0; with UTF-16 on the left, FF61 is above D83D.
  // The same two texts thus change order with the left side's encoding, and a sort over mixed
  // encodings has no single order.
  EXPECT_LT(hi8.compare(emoji16), 0);
  EXPECT_GT(hi16.compare(emoji8), 0);
  const unsigned short units[] = {'a', 'b', 0};
  EXPECT_EQ(utf8("ab").compare(units), 0);
  EXPECT_GT(utf16(u"abc").compare(units), 0);
  // compare reads a char pointer as UTF-8, unlike the constructor, which takes each byte as a code
  // point.
  EXPECT_EQ(utf16(u"\u00e9").compare("\xC3\xA9"), 0);
  EXPECT_LT(utf8("a").compare("b"), 0);
}

TEST_F(StringTest, Find) {
  // The attempt at 0 fails on its third character, and the search must resume at 1 rather than
  // after the mismatch, or the match is missed.
  EXPECT_EQ(utf8("aaab").find(utf8("aab"), 0), 1u);
  EXPECT_EQ(utf16(u"aaab").find(utf8("aab"), 2), TALMString::kNotFound);
  EXPECT_EQ(utf8("a\xE2\x82\xAC").find(0x20AC, 0), 1u);
  // An empty needle is found at the start position as long as that lies within the text; 4 is past
  // the end of "abc".
  EXPECT_EQ(utf8("abc").find(utf8(""), 2), 2u);
  EXPECT_EQ(utf8("abc").find(utf8(""), 4), TALMString::kNotFound);
  TALMString e = utf16(u"a\U0001F600b");
  TALMString::const_iterator it = e.findex(0x1F600, 0);
  EXPECT_EQ(it.GetIndex(), 1u);
  EXPECT_EQ(*it, 0x1F600);
  EXPECT_TRUE(e.findex(L'z', 0) == e.end());
  // Indexes count characters: 'b' is at 2, although three UTF-16 units precede it.
  EXPECT_EQ(e.find(L'b', 0), 2u);
}

TEST_F(StringTest, HashIsTheSameInBothEncodings) {
  std::string t = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  TALMString a = utf8(t), b;
  b.SetInfoWord(TALMString::kUTF16Bit);
  b.append(a);
  // The strings' info words differ in the UTF-16 bit, so that bit must stay out of the hash or
  // equal texts would part.
  EXPECT_EQ(a.TALMHash(), b.TALMHash());
  EXPECT_EQ(TALMString().TALMHash(), 0u);
  // The lookup2 hash of the info word and the UTF-8 bytes.
  uint32_t info = a.GetInfoWord();
  std::string bytes(reinterpret_cast<char*>(&info), 4);
  bytes += t;
  EXPECT_EQ(a.TALMHash(), TALMBufferHashFunc(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             uint32_t(bytes.size()), 1, nullptr));
  // A UTF-16 string with an info word and no text hashes like its UTF-8 twin.
  TALMString e16, e8;
  e16.SetInfoWord(TALMString::kUTF16Bit);
  e8.SetInfoWord(0);
  EXPECT_EQ(e16.TALMHash(), e8.TALMHash());
}

TEST_F(StringTest, SeededEditFuzzAgainstAModel) {
  std::mt19937 rng(1818);
  const wchar_t pick[] = {L'a', 0xE9, 0x20AC, 0x1F600, L'z'};
  for (int round = 0; round < 30; ++round) {
    TALMString s;
    // Erasing everything drops the UTF-16 bit, so a round that starts wide may go on in UTF-8.
    if (rng() % 2) s.SetInfoWord(TALMString::kUTF16Bit);
    std::wstring model;
    for (int step = 0; step < 80; ++step) {
      wchar_t c = pick[rng() % 5];
      // The added 1 lets the position be the end itself.
      uint32_t pos = uint32_t(rng() % (model.size() + 1));
      uint32_t n = 1 + rng() % 40;
      switch (rng() % 4) {
      case 0:
        s.insert(pos, n, c);
        model.insert(pos, n, c);
        break;
      case 1: {
        TALMString::iterator f = s.begin();
        f.Increment(pos);
        TALMString::iterator l = f;
        uint32_t k = std::min<uint32_t>(n, uint32_t(model.size()) - pos);
        l.Increment(k);
        s.erase(f, l);
        model.erase(pos, k);
        break;
      }
      case 2: {
        std::wstring piece(n, c);
        // A string built from wchar_t is UTF-8, so this insert converts whenever s is UTF-16.
        TALMString other(piece.c_str());
        s.insert(pos, other, 0, n);
        model.insert(pos, piece);
        break;
      }
      default:
        s.appendUCS4(&c, 1);
        model.push_back(c);
      }
      // ASSERT stops at the first difference, since later steps would only build on a wrong state.
      ASSERT_EQ(s.size(), model.size());
      ASSERT_EQ(s.CalculateLength(), model.size());
      ASSERT_EQ(s.GetSTLWString(), model);
    }
  }
}

// Malformed input of every kind through every operation: nothing reads outside the text, the
// cached count stays the stored text's (a sequence left unfinished by one edit may complete with
// the next), and the read-outs respect their sizes.
TEST_F(StringTest, SeededMalformedInputFuzz) {
  std::mt19937 rng(1830);
  for (int round = 0; round < 60; ++round) {
    TALMString s;
    bool wide = rng() % 2;
    if (wide) s.SetInfoWord(TALMString::kUTF16Bit);
    for (int piece = 0; piece < 6; ++piece) {
      // Three quarters of the bytes are 0x80 or above and two thirds of the units are surrogates,
      // so broken sequences are frequent, also where one append meets the next.
      std::string bytes(rng() % 40, '\0');
      for (auto& b : bytes)
        b = char(rng() % 4 ? 0x80 + rng() % 0x80 : rng() % 0x80);
      std::vector<unsigned short> units(rng() % 20);
      for (auto& w : units)
        w = static_cast<unsigned short>(rng() % 3 ? 0xD800 + rng() % 0x800 : rng() % 0x10000);
      s.appendUTF8(bytes.data(), uint32_t(bytes.size()));
      s.appendUTF16(units.data(), uint32_t(units.size()));
    }
    EXPECT_EQ(s.size(), s.CalculateLength());
    uint32_t steps = 0;
    // The limit turns an iterator that stops advancing into a failure instead of a hang. At most 6
    // * (39 + 19) = 348 bytes and units go in, far below 10000.
    for (TALMString::const_iterator it = s.begin(), e = s.end(); it != e && steps < 10000; ++steps)
      it.InnerIncrementOnce(s.GetEncoding());
    EXPECT_LT(steps, 10000u);
    std::vector<unsigned char> buf(1 + rng() % 300);
    uint32_t written = 0;
    s.GetUTF8Data(buf.data(), uint32_t(buf.size()), written);
    EXPECT_LE(written, buf.size());
    s.GetUTF16Data(buf.data(), uint32_t(buf.size()), written);
    EXPECT_LE(written, buf.size());
    TALMString sub = s.substr(rng() % (s.size() + 2), rng() % 50);
    EXPECT_LE(sub.size(), s.size());
    TALMString other;
    // other gets the encoding s started with reversed, so the append and the comparisons convert.
    other.SetInfoWord(wide ? 0 : TALMString::kUTF16Bit);
    other.append(s);
    s.compare(other);
    other.compare(s);
    s.find(other, 0);
    s.TALMHash();
    s.GetTruncatedSTLString();
    TALMString::iterator f = s.begin();
    f.Increment(rng() % (s.size() + 1));
    TALMString::iterator l = f;
    // This may ask for up to nine steps past the end, so Increment has to stop there.
    l.Increment(rng() % 10);
    s.erase(f, l);
    EXPECT_EQ(s.size(), s.CalculateLength());
    s.insert(rng() % (s.size() + 3), 2, 0x1F600);
    EXPECT_EQ(s.size(), s.CalculateLength());
    s.insert(rng() % (s.size() + 1), other, rng() % 5, rng() % 30);
    EXPECT_EQ(s.size(), s.CalculateLength());
    EXPECT_EQ(other.size(), other.CalculateLength());
  }
}

} // namespace
