// Fixtures of the space audit: one document with every object in a single kind of content
// and streams of a kilobyte and more, written plainly, with object streams, linearized, and
// linearized with an appended update, and with a cross-reference stream in place of its table;
// and a document with an embedded file.
#include "fixtures.h"

namespace fixtures {
namespace {

// Bytes that look like data: a fixed pseudo-random sequence.
std::string data(size_t n, unsigned seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += static_cast<char>((seed >> 16) & 0xFF);
  }
  return s;
}

OH image(QPDF& q, int w, int h, unsigned seed) {
  std::string pixels = data(static_cast<size_t>(w) * h, seed);
  OH img = q.newStream(pixels);
  img.replaceDict(dict({{"/Type", name("/XObject")},
                        {"/Subtype", name("/Image")},
                        {"/Width", integer(w)},
                        {"/Height", integer(h)},
                        {"/ColorSpace", name("/DeviceGray")},
                        {"/BitsPerComponent", integer(8)}}));
  img.replaceStreamData(pixels, OH::newNull(), OH::newNull());
  return img;
}

std::string lines(const char* what, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "BT /F1 10 Tf 72 " + std::to_string(740 - 12 * i) + " Td (" + what + " line " +
         std::to_string(i) + ") Tj ET\n";
  return s;
}

// The audit's reference document: two pages with their content streams, an embedded font
// with its descriptor and font file, an image, a thumbnail, a link and a note, two bookmarks
// and an information dictionary. No object is shared between kinds of content.
void basicDocument(QPDF& q) {
  q.emptyPDF();
  std::string program = data(2048, 7);
  OH fontFile = q.newStream(program);
  fontFile.replaceDict(dict({{"/Length1", integer(2048)}}));
  fontFile.replaceStreamData(program, OH::newNull(), OH::newNull());
  OH descriptor = q.makeIndirectObject(dict({{"/Type", name("/FontDescriptor")},
                                             {"/FontName", name("/Sample")},
                                             {"/Flags", integer(32)},
                                             {"/FontBBox", rect(0, -200, 1000, 900)},
                                             {"/ItalicAngle", integer(0)},
                                             {"/Ascent", integer(800)},
                                             {"/Descent", integer(-200)},
                                             {"/CapHeight", integer(700)},
                                             {"/StemV", integer(80)},
                                             {"/FontFile", fontFile}}));
  OH font = q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                       {"/Subtype", name("/Type1")},
                                       {"/BaseFont", name("/Sample")},
                                       {"/FontDescriptor", descriptor}}));
  OH picture = image(q, 48, 48, 11);
  OH p1 = addPage(q, lines("First page", 40) + "q 96 0 0 96 300 300 cm /Im1 Do Q\n", font,
                  {{"/Im1", picture}});
  OH p2 = addPage(q,
                  "0.5 g\n" + std::string(60, ' ') + "\n72 72 468 648 re f\n" +
                      "1 0 0 RG 4 w 100 100 m 500 700 l S\n" + lines("Second page", 30),
                  font);
  p1.replaceKey("/Thumb", image(q, 32, 32, 13));
  p1.replaceKey(
      "/Annots",
      array({q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                        {"/Subtype", name("/Link")},
                                        {"/Rect", rect(72, 690, 400, 720)},
                                        {"/Border", array({integer(0), integer(0), integer(0)})},
                                        {"/Dest", array({p2, name("/Fit")})}})),
             q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                        {"/Subtype", name("/Text")},
                                        {"/Rect", rect(500, 700, 520, 720)},
                                        {"/Contents", str("A note on the audit")}}))}));
  OH outlines = q.makeIndirectObject(dict({{"/Type", name("/Outlines")}}));
  q.getRoot().replaceKey("/Outlines", outlines);
  outlineItems(
      q, outlines,
      {{"First page", array({p1, name("/Fit")})}, {"Second page", array({p2, name("/Fit")})}});
  q.getTrailer().replaceKey("/Info",
                            q.makeIndirectObject(dict({{"/Title", str("Space audit reference")},
                                                       {"/Producer", str("mkfixtures")}})));
}

// Appends an update that changes the information dictionary: one more end-of-file marker.
std::string appendUpdate(const std::string& base, int infoObject, int size, int root) {
  size_t prev = std::stoul(base.substr(base.rfind("startxref") + 10));
  size_t at = base.size();
  std::string info = std::to_string(infoObject);
  std::string update = info + " 0 obj\n<< /Title (Updated) >>\nendobj\n";
  size_t xref = at + update.size();
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
  update += "xref\n" + info + " 1\n" + line + "trailer\n<< /Size " + std::to_string(size) +
            " /Root " + std::to_string(root) + " 0 R /Info " + info + " 0 R /Prev " +
            std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return base + update;
}

// The same objects at the same places, with the classic table and trailer replaced by a
// cross-reference stream (uncompressed, no object streams): the rows of objects keep their
// real bytes and the stream's span is the cross-reference row.
std::string withXRefStream(const std::string& base) {
  QPDF q;
  q.processMemoryFile("base", base.data(), base.size());
  size_t xref = std::stoul(base.substr(base.rfind("startxref") + 10));
  int self = static_cast<int>(q.getTrailer().getKey("/Size").getIntValue());
  std::vector<long long> offsets(static_cast<size_t>(self) + 1, -1);
  for (auto& [og, e] : q.getXRefTable())
    if (e.getType() == 1) offsets[static_cast<size_t>(og.getObj())] = e.getOffset();
  offsets[static_cast<size_t>(self)] = static_cast<long long>(xref);
  std::string data;
  for (long long o : offsets) {
    data += static_cast<char>(o < 0 ? 0 : 1);
    for (int shift = 24; shift >= 0; shift -= 8)
      data += static_cast<char>(o < 0 ? 0 : (o >> shift) & 0xFF);
    data += std::string(2, '\0');
  }
  QPDFObjectHandle t = q.getTrailer();
  std::string object =
      std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) +
      " /W [1 4 2] /Root " + t.getKey("/Root").unparse() + " /Info " + t.getKey("/Info").unparse() +
      " /ID " + t.getKey("/ID").unparse() + " /Length " + std::to_string(data.size()) +
      " >>\nstream\n" + data + "\nendstream\nendobj\n";
  return base.substr(0, xref) + object + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

void basic() {
  QPDF q;
  basicDocument(q);
  write(q, "sa_basic.pdf");
  write(q, "sa_objstm.pdf", [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
  write(q, "sa_lin.pdf", [](QPDFWriter& w) { w.setLinearization(true); });
  writeBytes("sa_xrefstm.pdf", withXRefStream(readBytes("sa_basic.pdf")));

  QPDF lin;
  lin.processFile((gOut + "/sa_lin.pdf").c_str());
  int info = lin.getTrailer().getKey("/Info").getObjectID();
  int root = lin.getRoot().getObjectID();
  int size = static_cast<int>(lin.getTrailer().getKey("/Size").getIntValue());
  writeBytes("sa_lin_incr.pdf", appendUpdate(readBytes("sa_lin.pdf"), info, size, root));
}

void embedded() {
  QPDF q;
  q.emptyPDF();
  addPage(q, textContent("A document with an attachment"), font(q, "Helvetica"));
  std::string content = data(1500, 17);
  OH file = q.newStream(content);
  file.replaceDict(
      dict({{"/Type", name("/EmbeddedFile")}, {"/Params", dict({{"/Size", integer(1500)}})}}));
  file.replaceStreamData(content, OH::newNull(), OH::newNull());
  OH spec = q.makeIndirectObject(dict({{"/Type", name("/Filespec")},
                                       {"/F", str("data.bin")},
                                       {"/UF", str("data.bin")},
                                       {"/EF", dict({{"/F", file}})}}));
  q.getRoot().replaceKey(
      "/Names", dict({{"/EmbeddedFiles",
                       q.makeIndirectObject(dict({{"/Names", array({str("data.bin"), spec})}}))}}));
  write(q, "sa_embedded.pdf");
}

} // namespace

void spaceAuditFixtures() {
  basic();
  embedded();
}

} // namespace fixtures
