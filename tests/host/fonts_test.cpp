// Fonts as the page content layer reads them: each road of the reliable-mapping rule, a case
// table each; the maps by ranges where later entries win; and one load per font and per map.
#include "host/content/fonts.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <climits>

namespace {

using host::content::Code;
using host::content::FontCache;
using host::content::FontInfo;
using host::content::RangeMap;
using OH = QPDFObjectHandle;

// The string must carry its leading slash, as in "/Font".
OH name(const std::string& n) {
  return OH::newName(n);
}
OH str(const std::string& s) {
  return OH::newString(s);
}

// Wraps a body in the PostScript frame of a CMap, so that the tests write only the mappings they
// are about.
std::string cmap(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Builds font dictionaries in memory. The members of q_ are made afresh for each test, and
// emptyPDF() has to come first because the streams and indirect objects belong to that document.
class FontsTest : public ::testing::Test {
protected:
  void SetUp() override { q_.emptyPDF(); }
  OH stream(const std::string& data) { return q_.makeIndirectObject(OH::newStream(&q_, data)); }
  // A null encoding leaves the /Encoding key out altogether, which is how the tests ask for the
  // font's built-in encoding.
  OH simple(const std::string& base, OH encoding) {
    OH f = OH::newDictionary();
    f.replaceKey("/Type", name("/Font"));
    f.replaceKey("/Subtype", name("/Type1"));
    f.replaceKey("/BaseFont", name("/" + base));
    if (!encoding.isNull()) f.replaceKey("/Encoding", encoding);
    return f;
  }
  // Puts the registry and ordering in the descendant font, where a composite font keeps them; the
  // encoding stays on the outer font.
  OH composite(OH encoding, const std::string& registry, const std::string& ordering) {
    OH info = OH::newDictionary();
    info.replaceKey("/Registry", str(registry));
    info.replaceKey("/Ordering", str(ordering));
    info.replaceKey("/Supplement", OH::newInteger(0));
    OH cid = OH::newDictionary();
    cid.replaceKey("/Type", name("/Font"));
    cid.replaceKey("/Subtype", name("/CIDFontType0"));
    cid.replaceKey("/CIDSystemInfo", info);
    OH f = OH::newDictionary();
    f.replaceKey("/Type", name("/Font"));
    f.replaceKey("/Subtype", name("/Type0"));
    f.replaceKey("/Encoding", encoding);
    f.replaceKey("/DescendantFonts", OH::newArray({cid}));
    return f;
  }
  QPDF q_;
};

TEST_F(FontsTest, ToUnicodeEntriesDecideAlone) {
  // The first range counts up from U+FFFC, so code 0x50 gives U+FFFC, 0x51 gives U+FFFD and 0x52
  // gives U+FFFE. The second has a list instead, one text for each code. The mappings stand in
  // several blocks, and all of them must be read.
  OH tu = stream(cmap("5 beginbfchar <41> <0041> <42> <> <43> <0000> <44> <FEFF> <45> <FFFE>\n"
                      "endbfchar\n"
                      "2 beginbfrange <50> <52> <FFFC> <60> <61> [<0062> <00410000>] endbfrange\n"
                      "2 beginbfchar <20> <00A0> <21> <00200041> endbfchar"));
  struct Case {
    uint32_t code;
    bool reliable, blank;
    const char* why;
  } cases[] = {
      {0x41, true, false, "mapped to A"},
      {0x42, false, false, "mapped to nothing"},
      {0x43, false, false, "mapped to U+0000"},
      {0x44, false, false, "mapped to U+FEFF"},
      {0x45, false, false, "mapped to U+FFFE"},
      {0x50, true, false, "a range from U+FFFC"},
      {0x51, true, false, "U+FFFD, counted on"},
      {0x52, false, false, "U+FFFE, counted on"},
      {0x60, true, false, "a range's list"},
      {0x61, false, false, "a text holding U+0000"},
      {0x20, true, true, "no-break space"},
      {0x21, true, false, "a space and more"},
      {0x78, true, false, "not in the map: WinAnsi's x"},
      {0x01, false, false, "not in the map, and no glyph"},
  };
  // The base font maps A to E by itself, so an unreliable answer for 0x42 to 0x45 shows that a bad
  // entry in the map isn't replaced by the encoding. Codes absent from the map, such as 0x78, do
  // fall back to it.
  OH font = simple("Helvetica", name("/WinAnsiEncoding"));
  font.replaceKey("/ToUnicode", tu);
  FontInfo info(font);
  for (const Case& c : cases) {
    EXPECT_EQ(info.reliable(Code{c.code, 1}), c.reliable) << c.why;
    EXPECT_EQ(info.blank(Code{c.code, 1}), c.blank) << c.why;
  }
  // The same map on a composite font: codes it lacks follow the font's own road.
  OH cjk = composite(name("/Identity-H"), "Adobe", "Identity");
  cjk.replaceKey("/ToUnicode", tu);
  FontInfo two(cjk);
  EXPECT_TRUE(two.reliable(Code{0x41, 2}));
  // The entry decides for two-byte codes as well: U+FEFF stays unreliable.
  EXPECT_FALSE(two.reliable(Code{0x44, 2}));
  EXPECT_FALSE(two.reliable(Code{0x78, 2})) << "an Identity ordering maps nothing itself";
}

TEST_F(FontsTest, SimpleFontsMapThroughTheirGlyphNames) {
  // Builds an encoding dictionary with a /Differences array, in which a number sets the code for
  // the name after it. A null base leaves /BaseEncoding out.
  auto differences = [](OH base, std::vector<OH> diffs) {
    OH enc = OH::newDictionary();
    if (!base.isNull()) enc.replaceKey("/BaseEncoding", base);
    enc.replaceKey("/Differences", OH::newArray(diffs));
    return enc;
  };
  OH none = OH::newNull();
  struct Case {
    const char* base;
    OH encoding;
    uint32_t code;
    bool reliable;
    const char* why;
  } cases[] = {
      {"Helvetica", name("/WinAnsiEncoding"), 0xE9, true, "WinAnsi eacute"},
      {"Helvetica", name("/WinAnsiEncoding"), 0x80, true, "WinAnsi Euro"},
      {"Helvetica", name("/WinAnsiEncoding"), 0x1F, false, "WinAnsi: no glyph"},
      {"Helvetica", name("/MacRomanEncoding"), 0x8E, true, "MacRoman eacute"},
      {"Helvetica", none, 0xE1, true, "the standard encoding's AE"},
      {"Helvetica", none, 0x80, false, "the standard encoding: no glyph"},
      {"Sample", differences(name("/WinAnsiEncoding"), {OH::newInteger(65), name("/g65")}), 65,
       false, "a made-up name"},
      {"Sample", differences(name("/WinAnsiEncoding"), {OH::newInteger(65), name("/g65")}), 66,
       true, "the base encoding's B"},
      {"Sample", differences(none, {OH::newInteger(1), name("/Lslash")}), 1, true, "a PDFDoc name"},
      {"Sample", differences(none, {OH::newInteger(1), name("/uni00410042")}), 1, true,
       "uni, two groups"},
      {"Sample", differences(none, {OH::newInteger(1), name("/uni004")}), 1, false,
       "uni, three digits"},
      {"Sample", differences(none, {OH::newInteger(1), name("/u1F600")}), 1, true, "u, five"},
      {"Sample", differences(none, {OH::newInteger(1), name("/u1F6000A")}), 1, false, "u, seven"},
      {"Symbol", none, 0x61, false, "Symbol's built-in alpha"},
      {"Symbol", name("/WinAnsiEncoding"), 0x61, true, "Symbol named WinAnsi: a"},
      {"ZapfDingbats", none, 0x21, false, "ZapfDingbats' built-in a1"},
  };
  for (const Case& c : cases) {
    // A code is reliable when its glyph name leads to Unicode. "uni" takes groups of four hex
    // digits, so uni00410042 passes and uni004 does not; "u" with five digits passes and with
    // seven does not.
    FontInfo info(simple(c.base, c.encoding));
    EXPECT_EQ(info.reliable(Code{c.code, 1}), c.reliable) << c.why;
  }
  FontInfo helvetica(simple("Helvetica", name("/WinAnsiEncoding")));
  EXPECT_TRUE(helvetica.blank(Code{32, 1}));
  EXPECT_FALSE(helvetica.blank(Code{0xA0, 1})) << "a blank without /ToUnicode is code 32";
}

TEST_F(FontsTest, CompositeFontsMapThroughTheirCMapOrCollection) {
  // Two roads lead to a reliable code: an encoding whose own name says Unicode, or a known Adobe
  // ordering. The last three rows are near misses: an unknown ordering, a wrong registry and a
  // wrong letter case.
  struct Case {
    const char* encoding;
    const char* registry;
    const char* ordering;
    bool reliable;
  } cases[] = {
      {"Identity-H", "Adobe", "Identity", false},   {"Identity-H", "Adobe", "UCS", true},
      {"Identity-V", "Adobe", "UCS2", true},        {"UniJIS-UCS2-H", "Adobe", "Identity", true},
      {"UniGB-UTF16-V", "Adobe", "Identity", true}, {"UniKS-UTF32-H", "Adobe", "Identity", true},
      {"Identity-H", "Adobe", "GB1", true},         {"Identity-H", "Adobe", "CNS1", true},
      {"Identity-H", "Adobe", "Japan1", true},      {"Identity-H", "Adobe", "Korea1", true},
      {"90ms-RKSJ-H", "Adobe", "Japan2", false},    {"Identity-H", "Other", "Japan1", false},
      {"Identity-H", "Adobe", "japan1", false},
  };
  for (const Case& c : cases) {
    FontInfo info(composite(name(std::string("/") + c.encoding), c.registry, c.ordering));
    std::string what = std::string(c.encoding) + " " + c.registry + "-" + c.ordering;
    EXPECT_EQ(info.reliable(Code{0x0411, 2}), c.reliable) << what;
    // Code 0x0020 is not taken for a space in a composite font without /ToUnicode, even where its
    // codes are reliable.
    EXPECT_FALSE(info.blank(Code{0x0020, 2})) << what;
  }
}

TEST_F(FontsTest, RangesAssignedLaterWinWhereTheyOverlap) {
  RangeMap<int> m;
  m.assign(10, 20, 1);
  m.assign(15, 16, 2); // splits the first in three
  m.assign(5, 11, 3);  // cuts its start
  m.assign(19, 30, 4); // cuts its end
  m.assign(40, 50, 5);
  m.assign(35, 60, 6); // covers the one before whole
  m.assign(9, 8, 7);   // empty: ignored
  // The top of the 32-bit range is tried on purpose: computing the code after UINT32_MAX would
  // wrap to 0.
  m.assign(UINT32_MAX - 1, UINT32_MAX, 8);
  m.assign(UINT32_MAX, UINT32_MAX, 9);
  // Assigning is over here; the lookups below work on the frozen map.
  m.freeze();
  struct Case {
    uint32_t code;
    int value; // 0: none
  } cases[] = {{4, 0},
               {5, 3},
               {11, 3},
               {12, 1},
               {14, 1},
               {15, 2},
               {16, 2},
               {17, 1},
               {18, 1},
               {19, 4},
               {30, 4},
               {31, 0},
               {35, 6},
               {45, 6},
               {60, 6},
               {61, 0},
               {UINT32_MAX - 1, 8},
               {UINT32_MAX, 9}};
  for (const Case& c : cases) {
    // find gives null between ranges. The table writes that as 0, which no range uses as its
    // value.
    const auto* e = m.find(c.code);
    EXPECT_EQ(e ? e->value : 0, c.value) << c.code;
  }
  // The ranges left are 5-11, 12-14, 15-16, 17-18, 19-30, 35-60 and one for each of the two
  // highest codes. The range 40-50 is gone, covered whole by 35-60.
  EXPECT_EQ(m.size(), 8u);
}

TEST_F(FontsTest, EmbeddedCMapsAndWidthsByRange) {
  // The first cidrange that holds a code gives its CID; in /W, later entries win.
  OH encoding = stream(cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "2 begincidrange <0010> <001F> 100 <0000> <00FF> 500 endcidrange\n"
                            "1 begincidchar <0015> 7 endcidchar"));
  OH font = composite(encoding, "Adobe", "Identity");
  OH cid = font.getKey("/DescendantFonts").getArrayItem(0);
  cid.replaceKey("/DW", OH::newInteger(900));
  // CIDs 100 to 110 get 250, then 105 and 106 are replaced by 300 and 301, and 505 gets 60. The
  // last entries go past 32 bits and must not disturb the earlier ones.
  cid.replaceKey("/W", OH::parse("[100 110 250 105 [300 301] 505 [60] 4294967295 4294967300 9 "
                                 "99999999999 [1]]"));
  FontInfo info(font);
  struct Case {
    uint32_t code;
    // Widths are in thousandths. Code 0x15 is in the first range: CID 100 + 5 = 105, so 0.3; had
    // the cidchar's CID 7 won, it would be the default 0.9. Code 0x05 is only in the second range:
    // CID 505, so 0.06.
    double width;
  } cases[] = {{0x10, 0.25}, {0x15, 0.3},  {0x16, 0.301}, {0x1A, 0.25},
               {0x1B, 0.9},  {0x05, 0.06}, {0x20, 0.9},   {0x300, 0.9}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(info.width(Code{c.code, 2}), c.width) << c.code;
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The codes take two bytes, so the third byte is left over.
  std::vector<Code> codes = info.split(std::string("\x00\x15\x01", 3));
  ASSERT_EQ(codes.size(), 1u) << "a final incomplete code is dropped";
  EXPECT_EQ(codes[0].value, 0x15u);
}

TEST_F(FontsTest, TheCacheLoadsEachFontAndMapOnce) {
  // The map sends A to U+0000, so a font that really uses it reports 0x41 as unreliable, against
  // its WinAnsi encoding.
  OH tu = stream(cmap("1 beginbfchar <41> <0000> endbfchar"));
  OH a = q_.makeIndirectObject(simple("Helvetica", name("/WinAnsiEncoding")));
  OH b = q_.makeIndirectObject(simple("Times-Roman", name("/WinAnsiEncoding")));
  a.replaceKey("/ToUnicode", tu);
  b.replaceKey("/ToUnicode", tu);
  OH direct = simple("Courier", OH::newNull());
  FontCache cache;
  const FontInfo& first = cache.get(a);
  // A second handle to the same object must find the same entry, so the object's identity counts
  // and not the handle.
  EXPECT_EQ(&cache.get(q_.getObjectByObjGen(a.getObjGen())), &first);
  EXPECT_NE(&cache.get(b), &first);
  // A direct font has no object number to be found by, yet asking twice must still give one entry.
  EXPECT_EQ(&cache.get(direct), &cache.get(direct));
  EXPECT_EQ(cache.unicodeMap(tu), cache.unicodeMap(tu)) << "one map for both fonts";
  // The reference from the first get is used after other fonts were loaded, so adding entries must
  // not move the existing ones.
  EXPECT_FALSE(first.reliable(Code{0x41, 1}));
  EXPECT_FALSE(cache.get(b).reliable(Code{0x41, 1}));
  // From here the reference named first must not be used; the font is fetched again and its map
  // read anew.
  cache.clear();
  EXPECT_FALSE(cache.get(a).reliable(Code{0x41, 1}));
}

} // namespace
