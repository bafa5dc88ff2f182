// PDF text strings: the encodability rules and tables, the conversions into caller buffers,
// and string objects made and read back inside the host.
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmhostadapters.h"
#include "plugin/talm/talmpdftext.h"
#include "tests/support/plugin_env.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Strings and URLs made without an allocator of their own depend on the two defaults set here. The
// library environment is set up before them and taken down after them.
class PDFTextTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    TALMSetPageSizeForTesting(4096);
    alloc = GenericOpNewAllocator::Construct();
    TALMStringSetDefaultAllocator(alloc);
    TALMURL::TALMURLSetDefaultAllocator(alloc);
  }
  void TearDown() override {
    // The defaults outlive a single test, so their references are dropped first, then the
    // fixture's own, and the library environment goes last.
    TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    alloc = nullptr;
    TALMSetPageSizeForTesting(0);
    LibraryTest::TearDown();
  }
  static TALMString str(const std::wstring& w) {
    TALMString s;
    s.appendUCS4(w.data(), uint32_t(w.size()));
    return s;
  }
  // Takes the length from the host instead of looking for a terminator, because the Unicode form
  // contains zero bytes: "x" is stored as 00 78.
  static std::string bytesOf(KelObj o) {
    int32_t n = 0;
    const char* b = Kel_StringValue(o, &n);
    return std::string(b, size_t(n));
  }
  TALMRefcountPointer<AllocatorBase> alloc;
};

// Characters without a PDFDocEncoding byte, such as the tab, become 0x80, the bullet. The euro
// sign moves from 0x80 to 0xA0, so that input byte and the bullet's output byte must not be
// confused.
TEST_F(PDFTextTest, WinANSIToPDFDocTable) {
  struct {
    unsigned char in, out;
  } cases[] = {{0x80, 0xA0}, {0x09, 0x80}, {0xAD, 0x80}, {0xE9, 0xE9}, {0x41, 0x41},
               {0x7F, 0x80}, {0x97, 0x84}, {0xA0, 0x80}, {0x9F, 0x98}};
  for (auto& c : cases) {
    unsigned char b = c.in;
    // Source and destination are the same byte, so the conversion has to work in place.
    ConvertWinANSIToPDFDocEncoding(&b, 1, &b, 1);
    EXPECT_EQ(b, c.out) << std::hex << int(c.in);
  }
  // Every Windows-1252 character PDFDocEncoding has lands on that character's PDFDoc byte.
  for (const auto& e : s_UnicodeToPDFDocOrWinANSIEncodingTable)
    if (e.winANSI) {
      // The table begins at 0x7F, so 0x80 is found at index 1. Entries whose winANSI is 0 have no
      // Windows-1252 byte and are skipped, which also keeps the index from going negative.
      EXPECT_EQ(s_WinANSIToPDFDocEncodingTable[e.winANSI - 0x7F], e.pdfDoc) << e.codePoint;
    }
  // Strict order means that no character is listed twice; the loop compares entries 0 to 37 with
  // their neighbours.
  for (int i = 1; i < 38; ++i)
    EXPECT_LT(s_UnicodeToPDFDocOrWinANSIEncodingTable[i - 1].codePoint,
              s_UnicodeToPDFDocOrWinANSIEncodingTable[i].codePoint);
}

TEST_F(PDFTextTest, Encodability) {
  EXPECT_TRUE(IsTALMStringPDFDocEncodable(str(L"caf\u00e9")));
  EXPECT_FALSE(IsTALMStringPDFDocEncodable(str(L"\u0100")));
  // The em dash lies above U+0100 and still has a byte, so encodability cannot be decided by the
  // size of the code point alone.
  EXPECT_TRUE(IsTALMStringPDFDocEncodable(str(L"\u2014")));
  EXPECT_FALSE(IsTALMStringPDFDocEncodable(str(L"a\tb")));
  EXPECT_FALSE(IsTALMStringPDFDocEncodable(str(L"\U0001F600")));
  TALMString s = str(L"ab\u0100c");
  TALMString::const_iterator it = s.begin();
  // The iterator is taken by reference and stops at the first character that has no byte, here
  // index 2. A caller can go on from there.
  EXPECT_FALSE(IsTALMStringRangePDFDocEncodable(it, s.end()));
  EXPECT_EQ(*it, 0x100);
  unsigned char b = 0;
  EXPECT_TRUE(ConvertUnicodeCharToWINAnsiEncoding(0x2014, b));
  EXPECT_EQ(b, 0x97);
  // U+0131 has a PDFDocEncoding byte but none in Windows-1252. The output is written even on
  // failure, with the bullet 0x95, so the return value is what tells the two cases apart.
  EXPECT_FALSE(ConvertUnicodeCharToWINAnsiEncoding(0x0131, b));
  EXPECT_EQ(b, 0x95);
}

TEST_F(PDFTextTest, PDFDocConversionFoldsLineEnds) {
  unsigned char buf[16];
  uint32_t written = 0, consumed = 0;
  // The pair of carriage return and line feed becomes one byte: four characters are consumed and
  // three bytes written. A lone carriage return, tested next, becomes a line feed as well.
  ConvertTALMStringToPDFDocEncoding(str(L"a\r\nb"), buf, sizeof buf, written, consumed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), "a\nb");
  EXPECT_EQ(consumed, 4u);
  ConvertTALMStringToPDFDocEncoding(str(L"a\rx\n"), buf, sizeof buf, written, consumed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), "a\nx\n");
  // This conversion goes directly to PDFDocEncoding, so U+0131 keeps its own byte 0x9A. String
  // objects made by way of Windows-1252 lose it, as the round-trip test shows.
  ConvertTALMStringToPDFDocEncoding(str(L"\u0131\u2014"), buf, sizeof buf, written, consumed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), "\x9A\x84");
  // With room for two bytes the conversion stops early, and consumed tells where a next call would
  // continue.
  ConvertTALMStringToPDFDocEncoding(str(L"abc"), buf, 2, written, consumed);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(consumed, 2u);
}

TEST_F(PDFTextTest, UnicodeConversionWritesWholeCharacters) {
  unsigned char buf[16];
  uint32_t written = 0, consumed = 0;
  TALMString s = str(L"a\U0001F600");
  // One byte cannot hold the two-byte mark, so nothing is written.
  ConvertTALMStringToLudovaneUnicode(s, buf, 1, written, consumed);
  EXPECT_EQ(written, 0u);
  ConvertTALMStringToLudovaneUnicode(s, buf, 7, written, consumed);
  EXPECT_EQ(written, 4u); // the pair needs four bytes, three are left
  // The mark FE FF counts as written but not as consumed: 2 + 2 bytes stand for the single
  // character "a".
  EXPECT_EQ(consumed, 1u);
  // Exactly enough: 2 for the mark, 2 for "a" and 4 for the pair. U+1F600 less 0x10000 is 0xF600,
  // which splits into 0x3D and 0x200 and gives D83D DE00.
  ConvertTALMStringToLudovaneUnicode(s, buf, 8, written, consumed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written),
            std::string("\xFE\xFF\x00\x61\xD8\x3D\xDE\x00", 8));
  ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode_EncodingUsed used;
  ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode(str(L"ok"), buf, 16, written, consumed, used);
  EXPECT_EQ(used, kEncodingUsedPDFDocEncoding);
  ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode(s, buf, 16, written, consumed, used);
  EXPECT_EQ(used, kEncodingUsedLudovaneUnicode);
  uint32_t length = 0;
  // The caller owns the returned buffer and gives it back to the allocator it passed in. Its
  // length comes separately, as the text contains zero bytes.
  unsigned char* t = GetKelTextFromTALMString(s, alloc, length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t), length),
            std::string("\xFE\xFF\x00\x61\xD8\x3D\xDE\x00", 8));
  alloc->GeneralDeAllocateMemory(t);
}

TEST_F(PDFTextTest, ReadingBack) {
  using H = KelStringBufferToTALMStringHelper;
  const unsigned char bom[] = {0xFE, 0xFF, 0x00};
  // A mark with nothing behind it is a valid empty string.
  EXPECT_EQ(H::ConvertKelStringBuffer(bom, 2).size(), 0u);
  try {
    // After the mark one byte is left, half of a 16-bit unit. The try block is written out because
    // the error code is checked as well as the type.
    H::ConvertKelStringBuffer(bom, 3);
    ADD_FAILURE() << "odd length accepted";
  } catch (const TALMLudoException& e) {
    EXPECT_EQ(e.GetErrorCode(), LSErrBadParameter);
  }
  const unsigned char pair[] = {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41};
  TALMString p = H::ConvertKelStringBuffer(pair, 8);
  // The surrogate pair counts as one character, so six bytes after the mark make two characters.
  EXPECT_EQ(p.size(), 2u);
  EXPECT_EQ(p.GetSTLWString(), std::wstring(L"\U0001F600A"));
  // PDFDocEncoding through the host: 0x84 is the em dash, 0xA0 the euro sign.
  const unsigned char doc[] = {'a', 0x84, 0xA0};
  EXPECT_EQ(TALMStringFromKelText(doc, 3, alloc).GetSTLWString(), std::wstring(L"a\u2014\u20ac"));
}

TEST_F(PDFTextTest, ObjectsRoundTripThroughTheHost) {
  KelDoc doc = Kel_DocNew(0);
  // Unicode form, with a character above U+FFFF kept as its pair.
  TALMString s = str(L"x\U0001F600\u0100");
  KelObj o = CreateKelTextStringFromTALMString(doc, s, false, alloc, true);
  // U+0100 and U+1F600 rule out PDFDocEncoding. The ten bytes are 2 for the mark, 2 for "x", 4 for
  // the pair and 2 for U+0100.
  EXPECT_EQ(bytesOf(o), std::string("\xFE\xFF\x00x\xD8\x3D\xDE\x00\x01\x00", 10));
  EXPECT_EQ(TALMStringFromKelString(&o, alloc).GetSTLWString(), s.GetSTLWString());
  // A leading U+FEFF is the mark itself.
  KelObj m = CreateKelTextStringFromTALMString(doc, str(L"\uFEFFa"), false, alloc, false);
  // The mark appears once: four bytes, not the six that a second one would make.
  EXPECT_EQ(bytesOf(m), std::string("\xFE\xFF\x00\x61", 4));
  // PDFDocEncoding through Windows-1252: U+0131 has no Windows-1252 byte and is a bullet.
  KelObj d =
      CreateKelTextStringFromTALMString(doc, str(L"caf\u00e9\u2014\u0131"), false, alloc, true);
  // The em dash goes from 0x97 to 0x84. U+0131 becomes the bullet on the way, so reading the
  // object back gives U+2022 and not the original character.
  EXPECT_EQ(bytesOf(d), "caf\xE9\x84\x80");
  EXPECT_EQ(TALMStringFromKelString(&d, alloc).GetSTLWString(),
            std::wstring(L"caf\u00e9\u2014\u2022"));
  KelObj w = CreateKelTextStringFromWinANSI(doc, reinterpret_cast<const unsigned char*>("\x80\t"),
                                            2, false, alloc);
  EXPECT_EQ(bytesOf(w), "\xA0\x80");
  KelObj e = CreateKelTextStringFromTALMString(doc, TALMString(), false, alloc, false);
  // An empty text gives an empty string, without even the mark.
  EXPECT_EQ(bytesOf(e), "");
  // Strings at either side of the stack buffer's room, and well past it, read back whole.
  for (uint32_t length : {298u, 299u, 1000u}) {
    std::string text(length, 'q');
    // A different last letter makes a lost or shifted end visible, which a string of equal letters
    // would hide.
    text.back() = 'z';
    KelObj long_ = Kel_NewString(doc, false, text.data(), static_cast<int32_t>(length));
    EXPECT_EQ(TALMStringFromKelString(&long_, alloc).GetSTLWString(),
              std::wstring(text.begin(), text.end()))
        << length;
    EXPECT_EQ(reinterpret_cast<const char*>(TALMURLFromKelString(&long_, alloc).GetConstCString()),
              text)
        << length;
  }
  // Not a string: the host's raise arrives as a library exception, with no frame left.
  KelObj number = Kel_NewInteger(doc, false, 5);
  EXPECT_THROW(TALMStringFromKelString(&number, alloc), TALMExceptionBase);
  Kel_DocClose(doc);
}

} // namespace
