// Fixtures of the page content layer: every kind of element with known boxes; fonts whose
// characters map to Unicode and fonts whose characters do not; a form that draws itself; a
// stream that breaks off; marked content nested past the host's limit; streams that cannot be
// decoded.
#include "fixtures.h"

namespace fixtures {
namespace {

// Page 1 (612 x 792), in content order:
//   Span (MCID 0, Lang) > text "Hello" in Helvetica 12 at (72, 700)
//   a filled rectangle 100 100 200 50
//   image Im1 on 50 x 40 at (300, 500)
//   P (MCID 1) > text "Kern" with a TJ gap at (72, 650), horizontal scaling 50
//   Artifact > a stroked line from (10, 10) to (20, 30)
//   Span /Props1 (properties by name: Alt) > inline image on 10 x 10 at (400, 400)
//   form Fm1 at (0, 0): text "Form" at (72, 300) and form Fm2, which draws Fm1 again
//   a shading (covers the page)
void elements() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH image = stream(q, std::string(1, '\x80'),
                    {{"/Type", name("/XObject")},
                     {"/Subtype", name("/Image")},
                     {"/Width", integer(1)},
                     {"/Height", integer(1)},
                     {"/ColorSpace", name("/DeviceGray")},
                     {"/BitsPerComponent", integer(8)}});
  OH fm1 = stream(
      q, "BT /F1 10 Tf 72 300 Td (Form) Tj ET /Fm2 Do\n",
      {{"/Type", name("/XObject")}, {"/Subtype", name("/Form")}, {"/BBox", rect(0, 0, 612, 792)}});
  fm1 = q.makeIndirectObject(fm1);
  OH fm2 = q.makeIndirectObject(stream(
      q, "/Fm1 Do\n",
      {{"/Type", name("/XObject")}, {"/Subtype", name("/Form")}, {"/BBox", rect(0, 0, 612, 792)}}));
  OH formResources =
      dict({{"/Font", dict({{"/F1", f}})}, {"/XObject", dict({{"/Fm1", fm1}, {"/Fm2", fm2}})}});
  fm1.getDict().replaceKey("/Resources", formResources);
  fm2.getDict().replaceKey("/Resources", formResources);
  std::string content =
      "/Span <</MCID 0 /Lang (en-US)>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC\n"
      "0 0 1 rg 100 100 200 50 re f\n"
      "q 50 0 0 40 300 500 cm /Im1 Do Q\n"
      "/P <</MCID 1>> BDC BT /F1 12 Tf 50 Tz 72 650 Td [(Ke) -1000 (rn)] TJ ET EMC\n"
      "/Artifact BMC 10 10 m 20 30 l S EMC\n"
      "/Span /Props1 BDC q 10 0 0 10 400 400 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q EMC\n"
      "/Fm1 Do\n"
      "/Sh1 sh\n";
  OH page = addPage(q, content, f, {{"/Im1", image}, {"/Fm1", fm1}});
  OH resources = page.getKey("/Resources");
  resources.replaceKey("/Properties", dict({{"/Props1", dict({{"/Alt", str("A dot")}})}}));
  resources.replaceKey(
      "/Shading",
      dict({{"/Sh1", dict({{"/ShadingType", integer(2)},
                           {"/ColorSpace", name("/DeviceGray")},
                           {"/Coords", array({integer(0), integer(0), integer(1), integer(0)})},
                           {"/Function", dict({{"/FunctionType", integer(2)},
                                               {"/Domain", array({integer(0), integer(1)})},
                                               {"/N", integer(1)}})}})}}));
  write(q, "content_elements.pdf");
}

// Page 1: words in a composite font with /W widths and a /ToUnicode map ("AB CD"), and in a
// simple font whose /Differences give its codes made-up glyph names ("xy", unmapped).
// Page 2: a content stream that breaks off after its first text.
void fonts() {
  QPDF q;
  q.emptyPDF();
  OH toUnicode = q.makeIndirectObject(
      stream(q, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "2 beginbfchar <0001> <0041> <0002> <0042> endbfchar\n"
                "1 beginbfrange <0003> <0005> <0020> endbfrange\n"
                "endcmap CMapName currentdict /CMap defineresource pop end end\n"));
  OH cidFont =
      q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                 {"/Subtype", name("/CIDFontType2")},
                                 {"/BaseFont", name("/Sample")},
                                 {"/CIDSystemInfo", dict({{"/Registry", str("Adobe")},
                                                          {"/Ordering", str("Identity")},
                                                          {"/Supplement", integer(0)}})},
                                 {"/DW", integer(1000)},
                                 {"/W", array({integer(1), array({integer(500), integer(600)}),
                                               integer(3), integer(5), integer(250)})}}));
  OH type0 = q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                        {"/Subtype", name("/Type0")},
                                        {"/BaseFont", name("/Sample")},
                                        {"/Encoding", name("/Identity-H")},
                                        {"/DescendantFonts", array({cidFont})},
                                        {"/ToUnicode", toUnicode}}));
  OH odd = q.makeIndirectObject(
      dict({{"/Type", name("/Font")},
            {"/Subtype", name("/Type1")},
            {"/BaseFont", name("/Helvetica")},
            {"/Encoding",
             dict({{"/Differences", array({integer(120), name("/g120"), name("/g121")})}})}}));
  OH helvetica = font(q, "Helvetica");
  OH page = addPage(q,
                    "BT /F2 10 Tf 72 700 Td <000100020003000400010002> Tj ET\n"
                    "BT /F3 10 Tf 72 650 Td (xy) Tj ET\n",
                    helvetica);
  page.getKey("/Resources").getKey("/Font").replaceKey("/F2", type0);
  page.getKey("/Resources").getKey("/Font").replaceKey("/F3", odd);
  addPage(q, "BT /F1 12 Tf 72 700 Td (Whole) Tj ET\nBT /F1 12 Tf 72 650 Td (cut) Tj ] ET (never",
          helvetica);
  write(q, "content_fonts.pdf");
}

// Marked content nested 1100 deep.
void limits() {
  QPDF q;
  q.emptyPDF();
  addPage(q, nestedText(1100), font(q, "Helvetica"));
  write(q, "content_deep.pdf");
}

// Streams that cannot be decoded (/FlateDecode over bytes that are no deflate data). Page 1
// draws a form whose stream is one; page 2's content is an array of a good stream and one.
void undecodable() {
  QPDF q;
  q.emptyPDF();
  OH helvetica = font(q, "Helvetica");
  const std::string garbage = "these bytes are no deflate data";
  OH form = q.makeIndirectObject(stream(
      q, "",
      {{"/Type", name("/XObject")}, {"/Subtype", name("/Form")}, {"/BBox", rect(0, 0, 9, 9)}}));
  form.replaceStreamData(garbage, name("/FlateDecode"), OH::newNull());
  addPage(q, textContent("Before") + "/Fm1 Do\n", helvetica, {{"/Fm1", form}});
  OH p2 = addPage(q, "", helvetica);
  OH bad = q.newStream("");
  bad.replaceStreamData(garbage, name("/FlateDecode"), OH::newNull());
  p2.replaceKey("/Contents", array({q.newStream(textContent("Good")), bad}));
  write(q, "content_undecodable.pdf", [](QPDFWriter& w) { w.setDecodeLevel(qpdf_dl_none); });
}

} // namespace

void contentFixtures() {
  elements();
  fonts();
  limits();
  undecodable();
}

} // namespace fixtures
