// MVStr: creation, language escapes, growth, and conversion between encodings through the host.
#include "host/text/text.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMVStr.h"
#include "plugin/util/miMemory.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testenv::LibraryTest;

// The count lets a literal hold zero bytes; built from the pointer alone it would end at the first
// one.
std::string S(const char* bytes, std::size_t n) {
  return std::string(bytes, n);
}
std::string content(MVStr s) {
  return std::string(MVStrGetBytes(s), MVStrGetLen(s));
}
// UTF-16BE behind FE FF, with its two terminating zero bytes.
std::string marked(const std::u16string& u) {
  std::string out("\xFE\xFF", 2);
  for (char16_t c : u) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  // MVStrNewImpl gets no length, so UTF-16 text has to end in a zero unit. A std::string promises
  // just one zero byte behind its data, which is why two are added here.
  return out + std::string(2, '\0');
}

TEST_F(LibraryTest, MVStrCreationChoosesTheEncodingByTheMark) {
  // The mark overrules the request: marked bytes asked for as 3 become 2, and unmarked bytes asked
  // for as 2 become 1. Null has no bytes to look at, so 2 stays 2 and holds the mark alone, with
  // length 2. The length leaves out the terminator: six bytes in, four counted.
  struct Case {
    std::string bytes;
    bool null;
    MVEncoding asked, got;
    uint32_t length;
  } cases[] = {
      {S("\xFE\xFF\x00\x41\x00\x00", 6), false, 3, 2, 4},
      {"abc", false, 2, 1, 3},
      {"abc", false, 3, 1, 3},
      {"", true, 2, 2, 2},
      {"", true, 3, 1, 0},
      {"x", false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    MVStr s = MVStrNewImpl(c.null ? nullptr : c.bytes.c_str(), c.asked);
    EXPECT_EQ(MVStrGetEncoding(s), c.got) << c.asked;
    EXPECT_EQ(MVStrGetLen(s), c.length) << c.asked;
    EXPECT_EQ(MVStrGetBytes(s)[MVStrGetLen(s)], 0);
    // Leaves at least two bytes behind the text, enough for the zero unit that ends UTF-16.
    EXPECT_GT(s->capacity, MVStrGetLen(s) + 1);
    MVStrDelete(s);
  }
  MVStr empty = MVStrNewImpl(nullptr, 2);
  EXPECT_EQ(content(empty), S("\xFE\xFF", 2));
  // A string that holds nothing but the mark counts as empty, although its length is 2.
  EXPECT_TRUE(MVStrIsNull(empty));
  MVStrDelete(empty);
}

TEST_F(LibraryTest, MVStrLanguageEscapesAreCollapsed) {
  // An escape is 0x1B, a language, perhaps a country, and a closing 0x1B. Each code packs two
  // letters into one unit: 0x656E is "en" and 0x5553 is "US". Without the closing 0x1B only the
  // language is taken, and the text goes on right behind it.
  const std::u16string withCountry = {0x1B, 0x656E, 0x5553, 0x1B, 'H', 'i'};
  const std::u16string noClose = {0x1B, 0x656E, 'H', 'i'};
  struct Case {
    std::u16string units;
    uint16_t language, country;
  } cases[] = {{withCountry, 0x656E, 0x5553}, {noClose, 0x656E, 0}};
  for (const Case& c : cases) {
    const std::string bytes = marked(c.units);
    MVStr s = MVStrNewImpl(bytes.data(), 3);
    // marked adds a terminator that the length does not count, so the eight bytes are cut to six.
    EXPECT_EQ(content(s), marked(u"Hi").substr(0, 6));
    EXPECT_EQ(MVStrGetLanguage(s), c.language);
    EXPECT_EQ(MVStrGetCountry(s), c.country);
    // The codes were taken out of the text, so they have to reach the host text separately.
    LSText t = LSTextFromMVStr(s);
    EXPECT_EQ(host::text::get(t).language, c.language);
    EXPECT_EQ(host::text::get(t).country, c.country);
    EXPECT_EQ(host::text::toUtf8(t), "Hi");
    LSExtra_TextDestroy(t);
    MVStrDelete(s);
  }
}

TEST_F(LibraryTest, MVStrGrowthDoublesAndShrinks) {
  // A zeroed record has no buffer and no capacity yet, so the first check below starts from
  // nothing.
  MVStr s = static_cast<MVStr>(LSSureCalloc(1, sizeof(_MVStrRec)));
  // Each capacity below is the smallest power of two that holds the request, for shrinking too: 20
  // brings 256 down to 32. For 70 the 128 stays, since 64 would be too small.
  MVStrCheckImpl(s, 33);
  EXPECT_EQ(s->capacity, 64u);
  MVStrCheckImpl(s, 200);
  EXPECT_EQ(s->capacity, 256u);
  MVStrCheckImpl(s, 20);
  EXPECT_EQ(s->capacity, 32u);
  MVStrCheckImpl(s, 100);
  EXPECT_EQ(s->capacity, 128u);
  MVStrCheckImpl(s, 70);
  EXPECT_EQ(s->capacity, 128u);
  EXPECT_EQ(testenv::raisedBy([&] { MVStrCheckImpl(s, -1); }), LSErrBadParameter);
  // The next power of two is 0x80000000, beyond the largest signed 32-bit value, so the request is
  // refused just as a negative one is.
  EXPECT_EQ(testenv::raisedBy([&] { MVStrCheckImpl(s, 0x7FFFFFFF); }), LSErrBadParameter);
  MVStrDelete(s);
}

TEST_F(LibraryTest, MVStrConversionsBetweenEncodings) {
  struct Case {
    std::u16string units;
    MVEncoding target;
    // Where a 'b' follows \x80 the literal is cut in two, because b is a hex digit and would be
    // read as part of the escape.
    std::string bytes; // expected content
    MVEncoding got;
  } cases[] = {
      {u"a\u4E00b", 1,
       "a\x80"
       "b",
       1},                       // the bullet for a character PDFDoc lacks
      {u"\uFF9B", 1, "\xA0", 1}, // the halfwidth NO becomes the euro sign
      {u"abc", 3, "abc", 1},     // PDFDocEncoding loses nothing
      {u"a\u4E00", 3, marked(u"a\u4E00").substr(0, 6), 2}, // it would: the string stays UTF-16
      {u"a\U0001F600b", 1,
       "a\x80"
       "b",
       1},                                         // one bullet for one character beyond U+FFFF
      {u"\u65E5\u672C", 4, "\x93\xFA\x96\x7B", 4}, // Shift-JIS through the host
      {u"\u00E9\u20AC", 1, "\xE9\xA0", 1},
  };
  for (const Case& c : cases) {
    const std::string bytes = marked(c.units);
    MVStr s = MVStrNewImpl(bytes.data(), 3);
    // Target 3 means 8-bit if nothing is lost and UTF-16 otherwise, so the encoding got may differ
    // from the one asked for.
    MVStrSetEncoding(s, c.target);
    EXPECT_EQ(MVStrGetEncoding(s), c.got) << int(c.target);
    EXPECT_EQ(content(s), c.bytes) << int(c.target);
    MVStrDelete(s);
  }
  // Back again: PDFDocEncoding bytes to UTF-16.
  MVStr p = MVStrNewImpl("\x80x\xA0", 1);
  // Three bytes become three units behind the mark, 2 + 6 = 8. 0x80 turns into U+2022 and 0xA0
  // into U+20AC, so these bytes are not Latin-1.
  MVStrSetEncoding(p, 2);
  EXPECT_EQ(content(p), marked(u"\u2022x\u20AC").substr(0, 8));
  MVStrSetEncoding(p, 3);
  EXPECT_EQ(content(p), "\x80x\xA0");
  EXPECT_EQ(MVStrGetEncoding(p), 1u);
  MVStrDelete(p);
}

TEST_F(LibraryTest, MVStrHostEndianSettersSwapIntoBigEndian) {
  const uint16_t native[] = {0x0041, 0x4E00, 0};
  MVStr s = MVStrNewFromLSUns16(native);
  EXPECT_EQ(content(s), S("\xFE\xFF\x00\x41\x4E\x00", 6));
  // Counts units without the mark: (6 - 2) / 2 = 2.
  EXPECT_EQ(MVStrGetCharLen(s), 2u);
  // The mark is swapped along with the text, so FF FE still tells the byte order, and a second
  // flip restores the string.
  MVStrFlipBytes(s);
  EXPECT_EQ(content(s), S("\xFF\xFE\x41\x00\x00\x4E", 6));
  MVStrFlipBytes(s);
  EXPECT_EQ(content(s), S("\xFE\xFF\x00\x41\x4E\x00", 6));
  // The big-endian setter copies as it is.
  const char be[] = {0x00, 0x42, 0x00, 0x00};
  // With a size of 0 the text is measured up to its zero unit, here after 00 42, and the mark is
  // put in front.
  MVStrSetUCSBytesWithSize(s, reinterpret_cast<const uint16_t*>(be), 0);
  EXPECT_EQ(content(s), S("\xFE\xFF\x00\x42", 4));
  MVStrDelete(s);
}

TEST_F(LibraryTest, MVStrCopiesAndHostTexts) {
  MVStr a = MVStrNewImpl(S("\xFE\xFF\x00\x41\x00\x00\x00\x42", 8).data(), 2);
  // The size of 3 keeps the zero byte in the middle, and the new bytes replace the UTF-16 text
  // together with its mark.
  MVStrSetBytesWithSize(a, S("a\0b", 3).data(), 1, 3);
  MVStr c = MVStrCopyImpl(a);
  EXPECT_EQ(content(c), S("a\0b", 3)); // embedded zero bytes survive a copy
  MVStr d = MVStrNewImpl("xyz", 1);
  MVStrAssign(d, a);
  EXPECT_EQ(content(d), "a"); // assignment measures up to the terminator
  swapMVStrs(c, d);
  EXPECT_EQ(content(c), "a");
  // Takes the address so that it can clear the variable; d is therefore not among the strings
  // deleted at the end.
  MVStrDestroy(&d);
  EXPECT_EQ(d, nullptr);

  LSText t = LSExtra_TextFromEncoded("caf\xC3\xA9 \xE6\x97\xA5", LSEncodingUTF8);
  MVStr fromText = MVStrNewFromLSText(t);
  EXPECT_EQ(MVStrGetEncoding(fromText), 2u);
  LSText back = LSTextFromMVStr(fromText);
  EXPECT_EQ(host::text::toUtf8(back), "caf\xC3\xA9 \xE6\x97\xA5");
  MVStr id = MVStrNewFromIDImpl(IDS_ACCLOGVIEWER_ALERT_OK);
  EXPECT_EQ(content(id), "OK");
  MVStr num = MVStrNewFromIntImpl(-42);
  EXPECT_EQ(content(num), "-42");
  int32_t count = 0;
  // Character 1 begins behind the mark and one unit, at 2 + 2 = 4. The count is set to the six
  // characters of the text.
  EXPECT_EQ(getBytePosForCharIndex(fromText, 1, &count), 4);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(getBytePosForCharIndex(fromText, 7, &count), -1);
  // An index equal to the count is still valid and gives the end of the text; only one beyond it
  // gives -1, as 7 of 6 does above.
  EXPECT_EQ(getBytePosForCharIndex(num, 3, &count), 3);
  for (LSText x : {t, back})
    LSExtra_TextDestroy(x);
  for (MVStr x : {a, c, fromText, id, num})
    MVStrDelete(x);
}

TEST_F(LibraryTest, MVStrEncodingTables) {
  EXPECT_EQ(ConvertPtfmToEncoding(PDF_DOC_ENCODING), 1u); // the shared value gives 1
  EXPECT_EQ(ConvertPtfmToEncoding(SHIFT_JIS_ENCODING), 4u);
  // UTF-8 has no value of its own in this numbering and falls to 0, as an unknown font type does
  // below.
  EXPECT_EQ(ConvertPtfmToEncoding(LSEncodingUTF8), 0u);
  EXPECT_EQ(ConvertEncodingToPtfm(4), SHIFT_JIS_ENCODING);
  EXPECT_EQ(ConvertEncodingToPtfm(0), PDModel_HostEncoding());
  for (MVEncoding e : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u})
    EXPECT_EQ(FontTypeToMVE(MVEToFontType(e)), e) << e;
  EXPECT_EQ(FontTypeToMVE(99), 0u);
  EXPECT_FALSE(IsUIRTL());
  // Without the script interface the best-encoding questions answer 0.
  MVStr s = MVStrNewImpl(marked(u"ab").data(), 2);
  EXPECT_EQ(MVStrGetBestMVEEncoding(s), 0u);
  EXPECT_EQ(MVStrGetBestEncodingWithPref(s, 1), 0u);
  EXPECT_EQ(MVStrGetBestEncoding(s), 0);
  // The questions are not read-only: the string was made as UTF-16 and is 8-bit after them.
  EXPECT_EQ(MVStrGetEncoding(s), 1u);
  MVStrDelete(s);
}

} // namespace
