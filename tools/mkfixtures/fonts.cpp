// Fixtures of fonts and their Unicode mapping: composite fonts of each predefined character
// collection without /ToUnicode, a /ToUnicode map that maps codes to values that are no
// characters, a page whose only text is a form field's appearance; and two small hostile ones:
// one wide /ToUnicode map shared by many fonts on many pages, and a damaged map of many wide
// ranges. The first three are tagged documents that pass every check but the one they show.
#include "fixtures.h"

namespace fixtures {
namespace {

// Makes the document tagged: a Document element holding `kids`, the page's parent tree entry
// 0 listing `marked` (its MCIDs in order), entries from 1 on listing `objects` (OBJR owners).
void tag(QPDF& q, OH root, OH doc, std::vector<OH> kids, OH page, std::vector<OH> marked,
         std::vector<OH> objects = {}) {
  doc.replaceKey("/K", array(kids));
  root.replaceKey("/K", doc);
  std::vector<OH> nums{integer(0), array(marked)};
  for (size_t i = 0; i < objects.size(); ++i) {
    nums.push_back(integer((long long)i + 1));
    nums.push_back(objects[i]);
  }
  root.replaceKey("/ParentTree", dict({{"/Nums", array(nums)}}));
  root.replaceKey("/ParentTreeNextKey", integer((long long)objects.size() + 1));
  page.replaceKey("/StructParents", integer(0));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
}

OH structRoot(QPDF& q) {
  return q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
}

std::string hex4(unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4)
    out += digits[(v >> shift) & 15];
  return out;
}

// One page, one line a collection: a composite font (Identity-H, not embedded, no
// /ToUnicode) whose CIDFont uses the collection, showing two of its CIDs: 中文 (GB1, CNS1),
// 日本 (Japan1), 한국 (Korea1). Each line is a P in its language.
void predefinedCollections() {
  QPDF q;
  q.emptyPDF();
  struct Line {
    const char* ordering;
    unsigned cids[2];
    const char* lang;
  } lines[] = {{"GB1", {4559, 3795}, "zh-CN"},
               {"CNS1", {661, 726}, "zh-TW"},
               {"Japan1", {3284, 3722}, "ja"},
               {"Korea1", {3296, 1204}, "ko"}};
  std::string content;
  std::map<std::string, OH> fonts;
  int y = 700;
  for (int i = 0; i < 4; ++i) {
    const Line& l = lines[i];
    std::string base = std::string("/Sample-") + l.ordering;
    OH cidFont = q.makeIndirectObject(dict(
        {{"/Type", name("/Font")},
         {"/Subtype", name("/CIDFontType0")},
         {"/BaseFont", OH::newName(base)},
         {"/CIDSystemInfo", dict({{"/Registry", str("Adobe")},
                                  {"/Ordering", str(l.ordering)},
                                  {"/Supplement", integer(0)}})},
         {"/DW", integer(1000)},
         {"/FontDescriptor", q.makeIndirectObject(dict({{"/Type", name("/FontDescriptor")},
                                                        {"/FontName", OH::newName(base)},
                                                        {"/Flags", integer(4)},
                                                        {"/FontBBox", rect(0, -120, 1000, 880)},
                                                        {"/ItalicAngle", integer(0)},
                                                        {"/Ascent", integer(880)},
                                                        {"/Descent", integer(-120)},
                                                        {"/CapHeight", integer(700)},
                                                        {"/StemV", integer(80)}}))}}));
    std::string key = "/C" + std::to_string(i);
    fonts[key] = q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                            {"/Subtype", name("/Type0")},
                                            {"/BaseFont", OH::newName(base)},
                                            {"/Encoding", name("/Identity-H")},
                                            {"/DescendantFonts", array({cidFont})}}));
    content += "/P <</MCID " + std::to_string(i) + ">> BDC BT " + key + " 20 Tf 72 " +
               std::to_string(y) + " Td <" + hex4(l.cids[0]) + hex4(l.cids[1]) + "> Tj ET EMC\n";
    y -= 40;
  }
  OH page = addPage(q, content, font(q, "Helvetica"));
  for (auto& [k, f] : fonts)
    page.getKey("/Resources").getKey("/Font").replaceKey(k, f);
  OH root = structRoot(q);
  OH doc = element(q, "/Document", root);
  std::vector<OH> ps;
  for (int i = 0; i < 4; ++i)
    ps.push_back(
        element(q, "/P", doc, {{"/Pg", page}, {"/K", integer(i)}, {"/Lang", str(lines[i].lang)}}));
  tag(q, root, doc, ps, page, ps);
  q.getRoot().replaceKey("/Lang", str("ja"));
  write(q, "fonts_cjk.pdf");
}

// One page of four words in Helvetica with a /ToUnicode map: "AB" maps to text; in "Ax",
// "Ay" and "Az" the second code maps to U+0000, U+FEFF and U+FFFE (the last through a range).
void noCharacters() {
  QPDF q;
  q.emptyPDF();
  OH toUnicode = q.makeIndirectObject(
      stream(q, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                "4 beginbfchar <41> <0041> <42> <0042> <78> <0000> <79> <FEFF> endbfchar\n"
                "1 beginbfrange <7A> <7A> <FFFE> endbfrange\n"
                "endcmap CMapName currentdict /CMap defineresource pop end end\n"));
  OH f = font(q, "Helvetica");
  f.replaceKey("/ToUnicode", toUnicode);
  std::string content;
  const char* words[] = {"AB", "Ax", "Ay", "Az"};
  for (int i = 0; i < 4; ++i)
    content += "/P <</MCID " + std::to_string(i) + ">> BDC BT /F1 12 Tf 72 " +
               std::to_string(700 - 30 * i) + " Td (" + words[i] + ") Tj ET EMC\n";
  OH page = addPage(q, content, f);
  OH root = structRoot(q);
  OH doc = element(q, "/Document", root);
  std::vector<OH> ps;
  for (int i = 0; i < 4; ++i)
    ps.push_back(element(q, "/P", doc, {{"/Pg", page}, {"/K", integer(i)}}));
  tag(q, root, doc, ps, page, ps);
  q.getRoot().replaceKey("/Lang", str("en"));
  write(q, "fonts_no_characters.pdf");
}

// One page with nothing in its content: its only text is a text field's appearance, in
// Helvetica from the appearance's own resources. The field is in the tree with a description.
void widgetOnly() {
  QPDF q;
  q.emptyPDF();
  OH helvetica = font(q, "Helvetica");
  OH appearance = q.makeIndirectObject(
      stream(q, "/Tx BMC q BT /Helv 12 Tf 2 5 Td (Jane Doe) Tj ET Q EMC\n",
             {{"/Type", name("/XObject")},
              {"/Subtype", name("/Form")},
              {"/BBox", rect(0, 0, 128, 20)},
              {"/Resources", dict({{"/Font", dict({{"/Helv", helvetica}})}})}}));
  OH page = q.makeIndirectObject(dict({{"/Type", name("/Page")},
                                       {"/MediaBox", rect(0, 0, 612, 792)},
                                       {"/Contents", q.newStream("")},
                                       {"/Resources", dict({})}}));
  QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(page), false);
  page = q.getAllPages().back();
  OH field = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                        {"/Subtype", name("/Widget")},
                                        {"/FT", name("/Tx")},
                                        {"/T", str("name")},
                                        {"/TU", str("Your name")},
                                        {"/V", str("Jane Doe")},
                                        {"/DA", str("/Helv 12 Tf 0 g")},
                                        {"/Rect", rect(72, 500, 200, 520)},
                                        {"/P", page},
                                        {"/StructParent", integer(1)},
                                        {"/AP", dict({{"/N", appearance}})}}));
  OH root = structRoot(q);
  OH doc = element(q, "/Document", root);
  OH form = element(q, "/Form", doc,
                    {{"/K", dict({{"/Type", name("/OBJR")}, {"/Obj", field}, {"/Pg", page}})}});
  tag(q, root, doc, {form}, page, {}, {form});
  page.replaceKey("/Annots", array({field}));
  page.replaceKey("/Tabs", name("/S"));
  q.getRoot().replaceKey("/Lang", str("en"));
  q.getRoot().replaceKey("/AcroForm",
                         dict({{"/Fields", array({field})},
                               {"/DR", dict({{"/Font", dict({{"/Helv", helvetica}})}})}}));
  write(q, "fonts_widget_only.pdf");
}

// A /ToUnicode map of sixteen ranges of 65,536 three-byte codes each: a million codes in a
// few hundred bytes. The code shown, A, is mapped again after them.
std::string wideMap() {
  std::string ranges;
  for (int i = 0; i < 16; ++i) {
    std::string hi = std::string(1, "0123456789ABCDEF"[i]);
    ranges += "<0" + hi + "0000> <0" + hi + "FFFF> <0041>\n";
  }
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "16 beginbfrange\n" +
         ranges +
         "endbfrange\n1 beginbfchar <41> <0041> endbfchar\n"
         "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Twenty pages sharing one content stream that shows "A" in each of forty fonts; the fonts
// share one wide /ToUnicode map.
void sharedMap() {
  QPDF q;
  q.emptyPDF();
  OH toUnicode = q.makeIndirectObject(stream(q, wideMap()));
  std::map<std::string, OH> fonts;
  std::string content;
  for (int i = 0; i < 40; ++i) {
    OH f = font(q, "Helvetica");
    f.replaceKey("/ToUnicode", toUnicode);
    std::string key = "/S" + std::to_string(i);
    fonts[key] = f;
    content += "BT " + key + " 10 Tf " + std::to_string(40 + 12 * i) + " 700 Td (A) Tj ET\n";
  }
  OH shared = q.makeIndirectObject(q.newStream(content));
  OH resources = q.makeIndirectObject(dict({{"/Font", dict(fonts)}}));
  for (int p = 0; p < 20; ++p) {
    OH page = addPage(q, "", font(q, "Helvetica"));
    page.replaceKey("/Contents", shared);
    page.replaceKey("/Resources", resources);
  }
  write(q, "fonts_shared_tounicode.pdf");
}

// A composite font whose /ToUnicode map is damaged: sixty-four ranges of four-byte codes in a
// two-byte font, each as wide as a range may be; the code it shows is mapped again by a
// character entry after them, which wins.
void damagedMap() {
  QPDF q;
  q.emptyPDF();
  std::string ranges;
  for (int i = 0; i < 64; ++i)
    ranges +=
        "<" + hex4(unsigned(i)) + "0000> <" + hex4(unsigned(i)) + "FFFF> <" + hex4(0x4E00u) + ">\n";
  OH toUnicode = q.makeIndirectObject(
      stream(q, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "64 beginbfrange\n" +
                    ranges +
                    "endbfrange\n1 beginbfchar <0001> <0058> endbfchar\n"
                    "endcmap CMapName currentdict /CMap defineresource pop end end\n"));
  OH cidFont = q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                          {"/Subtype", name("/CIDFontType2")},
                                          {"/BaseFont", name("/Sample")},
                                          {"/CIDSystemInfo", dict({{"/Registry", str("Adobe")},
                                                                   {"/Ordering", str("Identity")},
                                                                   {"/Supplement", integer(0)}})},
                                          {"/DW", integer(500)}}));
  OH type0 = q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                        {"/Subtype", name("/Type0")},
                                        {"/BaseFont", name("/Sample")},
                                        {"/Encoding", name("/Identity-H")},
                                        {"/DescendantFonts", array({cidFont})},
                                        {"/ToUnicode", toUnicode}}));
  OH page = addPage(q, "BT /F2 10 Tf 72 700 Td <00010001> Tj ET\n", font(q, "Helvetica"));
  page.getKey("/Resources").getKey("/Font").replaceKey("/F2", type0);
  write(q, "fonts_damaged_tounicode.pdf");
}

} // namespace

void fontFixtures() {
  predefinedCollections();
  noCharacters();
  widgetOnly();
  sharedMap();
  damagedMap();
}

} // namespace fixtures
