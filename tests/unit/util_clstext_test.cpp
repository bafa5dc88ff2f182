// CLSText: the value over a host text, its byte forms and its own text algorithms.
#include "host/core/memory.h"
#include "host/core/table.h"
#include "host/core/thunk.h"
#include "host/text/text.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/CLSText.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// Checks CLSText as a holder of one host text: bytes go in through set or a constructor and come
// out as units, byte forms or numbers. The helpers read the host's units directly, so a check on
// contents does not depend on getString. A missing text, whose get() is null, is kept apart from
// an empty one. Positions in the snarf calls count bytes, two to a unit. For PDF objects, fake
// procedures over gObjects are put in the host tables before an object is converted.
std::u16string units(const CLSText& t) {
  return t.get() ? host::text::get(t.get()).units : std::u16string();
}
std::string utf8(const CLSText& t) {
  return host::text::utf16ToUtf8(units(t));
}
CLSText fromUtf8(const char* s) {
  CLSText t;
  t.set(s, CLSText::kUnicode, LSUnicodeUTF8);
  return t;
}
// The length passed is in bytes, two per unit, and leaves out the zero unit pushed at the end.
CLSText fromUnits(const std::u16string& u) {
  CLSText t;
  std::vector<uint16_t> n(u.begin(), u.end());
  n.push_back(0);
  t.set(n.data(), static_cast<int32_t>(2 * u.size()), LSUnicodeNative);
  return t;
}

TEST_F(LibraryTest, CLSTextDefaultAndMissingValues) {
  CLSText t;
  EXPECT_TRUE(t.isEmpty());
  int32_t n = 7;
  EXPECT_EQ(t.getString(&n, CLSText::kPDFText, 0), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(t.charLen(), 0u);
  EXPECT_EQ(t.getLSAtom(), LSAtomNull);
  for (int form = 0; form <= 5; ++form) {
    CLSText b;
    b.set(nullptr, static_cast<CLSText::encodingType>(form), 0);
    EXPECT_NE(b.get(), nullptr) << form; // null bytes make an empty text, not a missing one
    EXPECT_TRUE(b.isEmpty()) << form;
  }
  CLSText none(static_cast<LSText>(nullptr));
  EXPECT_EQ(none.get(), nullptr);
  CLSText a = fromUtf8("a");
  EXPECT_EQ(none.compare(nullptr), 0);
  EXPECT_EQ(none.compare(a.get()), -1);
  EXPECT_EQ(a.compare(nullptr), 1);
  EXPECT_EQ(a.compare(fromUtf8("A").get()), 0);
  EXPECT_NE(a.compareCaseSensitive(fromUtf8("A").get()), 0);
  a.set(static_cast<LSText>(nullptr));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.find(none.get()), -1);
}

TEST_F(LibraryTest, CLSTextByteFormsReadBack) {
  CLSText a = fromUtf8("A");
  int32_t n = 0;
  char* marked = a.getStringCopy(&n, CLSText::kMarkedUTF16, 0);
  ASSERT_NE(marked, nullptr);
  // Mark, one big-endian unit and a two-byte zero make six bytes, but n counts only the first
  // four. The copy belongs to the caller, who frees it.
  EXPECT_EQ(std::string(marked, 6), std::string("\xFE\xFF\0A\0\0", 6));
  EXPECT_EQ(n, 4);
  LudoSupport_Free(marked);
  EXPECT_EQ(a.getString(&n, CLSText::kMarkedUTF16, 0), nullptr);

  CLSText cjk = fromUnits(u"x\u4E00");
  EXPECT_FALSE(cjk.canPDEncode());
  EXPECT_TRUE(fromUtf8("plain").canPDEncode());
  // U+4E00 has no PDFDocEncoding byte, so the PDF text form turns to big-endian UTF-16 with its
  // mark: FE FF, 00 78, 4E 00.
  const char* pdf = cjk.getString(&n, CLSText::kPDFText, 0);
  EXPECT_EQ(std::string(pdf, n), std::string("\xFE\xFF\0x\x4E\0", 6));
  EXPECT_EQ(cjk.len(CLSText::kUnicode, LSUnicodeUTF8), 4); // x and three UTF-8 bytes
  EXPECT_EQ(cjk.len(CLSText::kUnicode, LSUnicodeBigEndian), 4);
  EXPECT_STREQ(cjk.getString(&n, CLSText::kUISide, 0), "x\xE4\xB8\x80");
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(cjk.getString(&n, CLSText::kPDFSide, 0), "x?"); // PDFDocEncoding lacks it

  // Characters beyond U+FFFF: a surrogate pair inside, four UTF-8 bytes outside.
  CLSText face = fromUtf8("\xF0\x9F\x98\x80!");
  EXPECT_EQ(units(face), (std::u16string{0xD83D, 0xDE00, '!'}));
  EXPECT_EQ(face.charLen(), 3u);
  EXPECT_STREQ(face.getString(nullptr, CLSText::kUISide, 0), "\xF0\x9F\x98\x80!");
  // The whole surrogate pair becomes one question mark, although charLen counts it as two units.
  EXPECT_STREQ(face.getString(nullptr, CLSText::kPDFSide, 0), "?!");
  EXPECT_EQ(face[2], '!');
  EXPECT_EQ(face[3], 0);
  EXPECT_EQ(face[99], 0);

  CLSText sj;
  sj.set("\x93\xFA\x96\x7B", CLSText::kEncoded, LSEncodingShiftJIS);
  EXPECT_EQ(units(sj), u"\u65E5\u672C");
  CLSText pdfdoc;
  pdfdoc.set("\x80\x18\xA0", 3, CLSText::kPDFText, 0);
  EXPECT_EQ(units(pdfdoc), u"\u2022\u02D8\u20AC");
  EXPECT_EQ(CLSText::getDefaultFormat(CLSText::kUnicode), 1);
  EXPECT_EQ(CLSText::getDefaultFormat(CLSText::kEncoded), LSEncodingUTF8);
}

TEST_F(LibraryTest, CLSTextNumbersAndAppending) {
  CLSText t = fromUtf8("n=");
  // 0xFFFFFFFF gives -1 with 16 and 4294967295 with 10. Each number is joined to the last without
  // a separator, hence n=-14294967295.
  t.appendUns32(0xFFFFFFFFu, 16);
  EXPECT_EQ(utf8(t), "n=-1");
  t.appendUns32(0xFFFFFFFFu, 10);
  EXPECT_EQ(utf8(t), "n=-14294967295");
  t.appendInt32(-5);
  EXPECT_EQ(utf8(t), "n=-14294967295-5");
  CLSText sum = fromUtf8("a") + fromUtf8("b").get();
  EXPECT_EQ(utf8(sum), "ab");
  CLSText none(static_cast<LSText>(nullptr));
  none += fromUtf8("c").get();
  EXPECT_EQ(utf8(none), "c");
  none += nullptr;
  EXPECT_EQ(utf8(none), "c");
  EXPECT_EQ(fromUtf8(" 42x").valueAsLSInt32(), 42);
  CLSText id;
  id.set(IDS_ACCLOGVIEWER_ALERT_OK);
  EXPECT_EQ(utf8(id), "OK");
  EXPECT_EQ(CLSText(7u).charLen(), 1u);
  EXPECT_EQ(utf8(CLSText('Q')), "Q");
  EXPECT_EQ(fromUtf8("abcabc").find(fromUtf8("ca").get()), 2);
  EXPECT_EQ(fromUtf8("abc").find(fromUtf8("x").get()), -1);
  CLSText r = fromUtf8("%s and %s");
  r.replace("%s", fromUtf8("x"));
  EXPECT_EQ(utf8(r), "x and x");
  r.replace(fromUtf8("and"), fromUtf8("or"));
  EXPECT_EQ(utf8(r), "x or x");
}

TEST_F(LibraryTest, CLSTextSnarfEntryWalksCommaSeparatedEntries) {
  CLSText t = fromUnits(u"a, \"b,c\" ,\\xd");
  uint32_t pos = 0;
  CLSText out;
  // Each call moves pos past the entry and its comma: the letter and the comma are two units, so
  // pos is 4.
  ASSERT_TRUE(t.snarfEntry(&pos, out, 0));
  EXPECT_EQ(utf8(out), "a");
  EXPECT_EQ(pos, 4u);
  // The comma inside quotes does not end the entry, and the quotes and the spaces around them are
  // dropped.
  ASSERT_TRUE(t.snarfEntry(&pos, out, 0));
  EXPECT_EQ(utf8(out), "b,c");
  // The backslash takes the x with it, so only d is left; 26 is the end of the 13 units.
  ASSERT_TRUE(t.snarfEntry(&pos, out, 0));
  EXPECT_EQ(utf8(out), "d");
  EXPECT_EQ(pos, 26u);
  EXPECT_FALSE(t.snarfEntry(&pos, out, 0));
  // A backslash at the very end escapes nothing and reads nothing past the text.
  CLSText tail = fromUnits(u"q\\");
  pos = 0;
  ASSERT_TRUE(tail.snarfEntry(&pos, out, 0));
  EXPECT_EQ(utf8(out), "q");
  EXPECT_EQ(pos, 4u);
  CLSText blank = fromUnits(u"  ,x");
  pos = 0;
  // A blank entry also answers false, but pos still moves past the comma: two spaces and a comma
  // are 6 bytes. False alone does not mean the end of the text.
  EXPECT_FALSE(blank.snarfEntry(&pos, out, 0));
  EXPECT_EQ(pos, 6u);
}

TEST_F(LibraryTest, CLSTextSnarfBetweenDelimiters) {
  CLSText t = fromUtf8("<a>xy</a>rest");
  CLSText out;
  // The answer is the position after the closing delimiter: 3 + 2 + 4 units, or 18 bytes. 0 means
  // not found.
  EXPECT_EQ(t.snarf(0, fromUtf8("<a>"), fromUtf8("</a>"), out), 18);
  EXPECT_EQ(utf8(out), "xy");
  EXPECT_EQ(t.snarf(0, fromUtf8("<b>"), fromUtf8("</a>"), out), 0);
  EXPECT_EQ(t.snarf(18, CLSText(), CLSText(), out), 26);
  EXPECT_EQ(utf8(out), "rest");
  EXPECT_EQ(t.snarf(26, fromUtf8("x"), CLSText(), out), 0);
}

TEST_F(LibraryTest, CLSTextDigitsLineEndsAndSpaces) {
  // The two numbers are the zero digits of two scripts; a digit keeps its distance from zero, so 2
  // becomes U+0662. U+1368 stands one place before the Ethiopic digit one and is no digit itself:
  // a zero going there becomes ASCII 0, and U+1368 in the input stays as it is.
  struct Case {
    std::u16string in;
    uint32_t from, to;
    std::u16string out;
  } cases[] = {
      {u"2019", 0x30, 0x660, u"\u0662\u0660\u0661\u0669"},
      {u"\u0660\u0661", 0x660, 0x1368, u"0\u1369"},
      {u"\u1369\u1368", 0x1368, 0x30, u"1\u1368"},
      {u"12", 0x30, 0x31, u"12"}, // 0x31 is no zero digit: nothing happens
  };
  for (const Case& c : cases) {
    CLSText t = fromUnits(c.in);
    t.replaceDigits(c.from, c.to);
    EXPECT_EQ(units(t), c.out);
  }
  // CR LF and LF CR each count as one line end, while CR CR counts as two.
  CLSText eol = fromUnits(u"a\r\nb\n\rc\r\rd");
  eol.normalizeEndOfLineFast();
  EXPECT_EQ(units(eol), u"a\nb\nc\n\nd");
  CLSText sp = fromUnits(u"  a b \u3000");
  // False trims only the ends, the wide space U+3000 included; true also takes out the spaces
  // inside.
  sp.stripSpaces(false);
  EXPECT_EQ(units(sp), u"a b");
  sp.stripSpaces(true);
  EXPECT_EQ(units(sp), u"ab");
  CLSText allSpace = fromUnits(u"   ");
  allSpace.stripSpaces(true);
  EXPECT_EQ(allSpace.get(), nullptr);
}

// A small object layer of our own for the PDF-object constructor: a is the kind, b an index.
std::vector<std::string> gObjects;
// One read position serves every stream and fakeOpen resets it, so only one stream can be open at
// a time.
std::size_t gReadAt = 0;
KelType fakeType(KelObj o) {
  return static_cast<KelType>(o.a);
}
LSAtom fakeName(KelObj o) {
  return Core_Atom(gObjects.at(o.b).c_str());
}
char* fakeStringCopy(KelObj o, int32_t* length) {
  const std::string& s = gObjects.at(o.b);
  char* p = static_cast<char*>(host::memAlloc(static_cast<uint32_t>(s.size() + 1)));
  std::memcpy(p, s.data(), s.size());
  *length = static_cast<int32_t>(s.size());
  return p;
}
// The handle is the index plus one, so index 0 would not give a null stream; fakeRead takes the
// one off again.
LSStm fakeOpen(KelObj o, int32_t) {
  gReadAt = 0;
  return reinterpret_cast<LSStm>(static_cast<uintptr_t>(o.b + 1));
}
int32_t fakeRead(void* buffer, int32_t, int32_t count, LSStm stm) {
  const std::string& s = gObjects.at(reinterpret_cast<uintptr_t>(stm) - 1);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s.size() - gReadAt);
  std::memcpy(buffer, s.data() + gReadAt, n);
  gReadAt += n;
  return static_cast<int32_t>(n);
}
int gClosed = 0;
void fakeClose(LSStm) {
  ++gClosed;
}

TEST_F(LibraryTest, CLSTextOfPDFNamesStringsAndStreams) {
  host::HostTable& kel = *host::registry().find("Kel");
  host::HostTable& support = *host::registry().find("LudoSupport");
  HOST_FILL(kel, Kel, GetType, fakeType);
  HOST_FILL(kel, Kel, NameValue, fakeName);
  HOST_FILL(kel, Kel, StringCopy, fakeStringCopy);
  HOST_FILL(kel, Kel, StreamOpen, fakeOpen);
  HOST_FILL(support, LudoSupport, StreamRead, fakeRead);
  HOST_FILL(support, LudoSupport, StreamClose, fakeClose);
  std::string big(3000, 'z');
  // Byte 0x80 is the bullet U+2022 in PDFDocEncoding; at the very end it shows that the last block
  // is joined too.
  big += "\x80";
  gObjects = {"Title", std::string("\xFE\xFF\0H\0i", 6), big, ""};
  gClosed = 0;

  EXPECT_EQ(utf8(CLSText(KelObj{KelName, 0}, 0, 0)), "Title");
  EXPECT_EQ(utf8(CLSText(KelObj{KelString, 1}, 0, 0)), "Hi");
  CLSText stream(KelObj{KelStream, 2}, 1, -1);
  EXPECT_EQ(stream.charLen(), 3001u); // read in blocks, joined in order
  EXPECT_EQ(stream[3000], 0x2022);
  CLSText empty(KelObj{KelStream, 3}, 0, 0);
  EXPECT_EQ(empty.get(), nullptr);
  // The empty stream is closed as well, though it yields no text.
  EXPECT_EQ(gClosed, 2);
  CLSText other(KelObj{KelArray, 0}, 0, 0);
  EXPECT_TRUE(other.isEmpty());
  uint32_t length = 9;
  char* whole = getStreamBuff(KelObj{KelStream, 2}, length);
  EXPECT_EQ(length, 3001u);
  EXPECT_EQ(std::string(whole, length), big);
  LudoSupport_Free(whole);
}

TEST_F(LibraryTest, UTF16Helpers) {
  const uint16_t hay[] = {'a', 'b', 'c', 0};
  const uint16_t bc[] = {'b', 'c', 0};
  const uint16_t none[] = {0};
  EXPECT_EQ(utf16strstr(hay, bc), hay + 1);
  EXPECT_EQ(utf16strstr(hay, none), hay);
  EXPECT_EQ(utf16strstr(none, bc), nullptr);
  EXPECT_EQ(utf16len(hay), 3u);
  EXPECT_EQ(utf16bytelen(nullptr), 0u);
  char out[4];
  EXPECT_EQ(utf16tombs(out, hay, 2), 2u); // stops before the unit that would pass max
  // The count leaves out the terminator: three characters and the zero fill all four bytes of out.
  EXPECT_EQ(utf16tombs(out, hay, 3), 3u);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(utf16tomb(nullptr, 'x'), 0);
  const uint16_t num[] = {'-', '1', '7', 0};
  EXPECT_EQ(unix_wtoi(num), -17);
  EXPECT_EQ(unix_wtoi(L"33"), 33);
  EXPECT_TRUE(IsValidZeroDigit(0x0BE6));
  EXPECT_FALSE(IsValidZeroDigit(0x0031));
}

} // namespace
