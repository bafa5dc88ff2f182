// General fixtures: one thing each, the hostile files, and sample.pdf.
#include "fixtures.h"

#include <cstdio>
#include <string>

namespace fixtures {
namespace {

// Its plain cross-reference table matters later: hostile() reads one_page.pdf back and searches it
// for the xref keyword, so this must not switch to object streams.
void onePage() {
  QPDF q;
  q.emptyPDF();
  addPage(q, textContent("One page"), font(q, "Helvetica"));
  // The information dictionary hangs from the trailer, not from the catalog.
  q.getTrailer().replaceKey(
      "/Info",
      q.makeIndirectObject(dict({{"/Title", str("One page")}, {"/Producer", str("mkfixtures")}})));
  write(q, "one_page.pdf");
}

// hostile() also reads this output back, to cut it short.
void annotsLinks() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  // All three pages are made before any annotation, because the link on page 1 needs the handle of
  // page 3 for its destination.
  std::vector<OH> pages;
  for (int i = 1; i <= 3; ++i)
    pages.push_back(addPage(q, textContent("Page " + std::to_string(i)), f));
  // Page 1: a note, a square, a link to page 3 and a web link.
  OH note = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                       {"/Subtype", name("/Text")},
                                       {"/Rect", rect(72, 600, 92, 620)},
                                       {"/Contents", str("A note")},
                                       {"/P", pages[0]}}));
  OH square = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                         {"/Subtype", name("/Square")},
                                         {"/Rect", rect(100, 500, 200, 560)},
                                         {"/P", pages[0]}}));
  // The destination array starts with the page object itself. As the page is indirect, it is
  // written as a reference, and so is /P, which closes a loop from page to annotation and back.
  OH toPage3 = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                          {"/Subtype", name("/Link")},
                                          {"/Rect", rect(72, 690, 300, 720)},
                                          {"/Dest", array({pages[2], name("/Fit")})},
                                          {"/P", pages[0]}}));
  // This link has no /Dest; where it leads is held by a direct action dictionary under /A.
  OH web = q.makeIndirectObject(
      dict({{"/Type", name("/Annot")},
            {"/Subtype", name("/Link")},
            {"/Rect", rect(72, 400, 300, 420)},
            {"/A", dict({{"/S", name("/URI")}, {"/URI", str("https://example.org/")}})},
            {"/P", pages[0]}}));
  // The handle refers to the page inside q, so setting a key here changes the page that gets
  // written.
  pages[0].replaceKey("/Annots", array({note, square, toPage3, web}));
  // Page 2: its /Annots is an indirect array holding a GoTo link and a direct annotation.
  OH goTo = q.makeIndirectObject(dict(
      {{"/Type", name("/Annot")},
       {"/Subtype", name("/Link")},
       {"/Rect", rect(72, 690, 300, 720)},
       {"/A",
        dict({{"/S", name("/GoTo")},
              {"/D", array({pages[0], name("/XYZ"), integer(0), integer(792), integer(0)})}})}}));
  // Without makeIndirectObject the circle has no object number: it is written inside the array, so
  // a reader can't identify it by a reference.
  OH directCircle = dict({{"/Type", name("/Annot")},
                          {"/Subtype", name("/Circle")},
                          {"/Rect", rect(300, 300, 350, 350)}});
  pages[1].replaceKey("/Annots", q.makeIndirectObject(array({goTo, directCircle})));
  // Page 3 has none.
  write(q, "annots_links.pdf");
}

void bookmarks() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  std::vector<OH> pages;
  for (int i = 1; i <= 2; ++i)
    pages.push_back(addPage(q, textContent("Page " + std::to_string(i)), f));
  // The root starts without children: each item needs it as /Parent, and outlineItems fills in
  // /First, /Last and /Count afterwards.
  OH root = q.makeIndirectObject(dict({{"/Type", name("/Outlines")}}));
  q.getRoot().replaceKey("/Outlines", root);
  // Gives the second item's name something to resolve to. /NoSuchName is absent from this
  // dictionary on purpose, so looking it up finds nothing.
  q.getRoot().replaceKey(
      "/Dests", q.makeIndirectObject(dict({{"/Chapter", array({pages[1], name("/Fit")})}})));
  // The order matters below, where items are picked by index: top[3] is the one without a
  // destination and top[4] the parent. A null destination makes outlineItems leave /Dest out.
  std::vector<OH> top = outlineItems(q, root,
                                     {{"Valid page 1", array({pages[0], name("/Fit")})},
                                      {"Chapter (named)", name("/Chapter")},
                                      {"Broken: missing name", name("/NoSuchName")},
                                      {"Broken: no destination", OH::newNull()},
                                      {"Parent", array({pages[1], name("/Fit")})}});
  // The last item is open with two children: the first valid, the second broken.
  std::vector<OH> kids = outlineItems(q, top[4],
                                      {{"Child valid", array({pages[1], name("/Fit")})},
                                       {"Child broken", array({OH::newNull(), name("/Fit")})}});
  // A GoTo action whose destination is missing.
  top[3].replaceKey("/A", dict({{"/S", name("/GoTo")}}));
  // The root counts every visible item: 5 at the top, 2 below the open parent.
  root.replaceKey("/Count", integer(7));
  // An open action may be a plain destination array instead of an action dictionary; here it shows
  // page 1.
  q.getRoot().replaceKey("/OpenAction", array({pages[0], name("/Fit")}));
  write(q, "bookmarks.pdf");
}

// Destinations come in several shapes: a bare array or a dictionary with /D, direct or indirect,
// in the old dictionary and in the new tree.
void namedDests() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  std::vector<OH> pages;
  for (int i = 1; i <= 3; ++i)
    pages.push_back(addPage(q, textContent("Page " + std::to_string(i)), f));
  // Old style: the catalog's /Dests dictionary.
  q.getRoot().replaceKey(
      "/Dests",
      q.makeIndirectObject(dict({{"/Old1", array({pages[0], name("/Fit")})},
                                 {"/Old2", dict({{"/D", array({pages[1], name("/Fit")})}})}})));
  // New style: a name tree with two leaves under a root of kids.
  OH leaf1 = q.makeIndirectObject(
      dict({{"/Limits", array({str("alpha"), str("beta")})},
            {"/Names", array({str("alpha"), array({pages[0], name("/Fit")}), str("beta"),
                              dict({{"/D", array({pages[1], name("/FitH"), integer(700)})}})})}}));
  // Keys must be sorted within a leaf and across leaves, and /Limits must give the leaf's first
  // and last key. A search for "gamma" passes over leaf1, since it sorts after "beta", and goes
  // down into this leaf.
  OH leaf2 = q.makeIndirectObject(dict(
      {{"/Limits", array({str("gamma"), str("zeta")})},
       {"/Names", array({str("gamma"), array({pages[2], name("/Fit")}), str("zeta"),
                         q.makeIndirectObject(array({pages[2], name("/FitV"), integer(10)}))})}}));
  // The root of a name tree carries no /Limits; only the nodes below it do.
  OH tree = q.makeIndirectObject(dict({{"/Kids", array({leaf1, leaf2})}}));
  // The catalog's /Names is a dictionary of trees by purpose, so this /Dests doesn't clash with
  // the /Dests set directly on the catalog.
  q.getRoot().replaceKey("/Names", dict({{"/Dests", tree}}));
  // A link that uses a name of each kind.
  OH l1 = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                     {"/Subtype", name("/Link")},
                                     {"/Rect", rect(72, 690, 300, 720)},
                                     {"/Dest", name("/Old1")}}));
  // The type of the value decides where it is looked up: a string such as "gamma" in the name
  // tree, a name such as /Old1 in the catalog's dictionary.
  OH l2 = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                     {"/Subtype", name("/Link")},
                                     {"/Rect", rect(72, 650, 300, 680)},
                                     {"/Dest", str("gamma")}}));
  pages[0].replaceKey("/Annots", array({l1, l2}));
  write(q, "named_dests.pdf");
}

void objectStreams() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  for (int i = 1; i <= 2; ++i)
    addPage(q, textContent("Compressed objects " + std::to_string(i)), f);
  q.getTrailer().replaceKey("/Info",
                            q.makeIndirectObject(dict({{"/Title", str("Object streams")}})));
  // Generating object streams packs objects that aren't streams together, which calls for a
  // cross-reference stream in place of the classic table.
  write(q, "objstreams.pdf", [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
}

void linearized() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  for (int i = 1; i <= 3; ++i)
    addPage(q, textContent("Linearized " + std::to_string(i)), f);
  // Three pages, so that there is content beyond the first-page section that linearization puts at
  // the front.
  write(q, "linearized.pdf", [](QPDFWriter& w) { w.setLinearization(true); });
}

// Encryption draws on random data, so the bytes repeat from run to run only because main installs
// a fixed provider first. Its state carries on from file to file: writing another encrypted file
// before these, or swapping the two, changes their bytes.
void encrypted() {
  QPDF q;
  q.emptyPDF();
  addPage(q, textContent("Secret"), font(q, "Helvetica"));
  write(q, "encrypted.pdf", [](QPDFWriter& w) {
    // After the two passwords come the permissions: accessibility is granted, then extraction,
    // assembly, annotation, form filling and other changes are refused. Printing is allowed in
    // full, and the last argument encrypts the metadata too.
    w.setR6EncryptionParameters("user", "owner", true, false, false, false, false, false,
                                qpdf_r3p_full, true);
  });
  // Opens without a password, but forbids changes: for the permission requests.
  QPDF r;
  // Objects belong to the QPDF that made them, so the second document needs its own font and can't
  // borrow the one in q.
  r.emptyPDF();
  addPage(r, textContent("Restricted"), font(r, "Helvetica"));
  write(r, "restricted.pdf", [](QPDFWriter& w) {
    // Differs from the permissions above in that extraction is granted as well; the four kinds of
    // change stay refused.
    w.setR6EncryptionParameters("", "owner", true, true, false, false, false, false, qpdf_r3p_full,
                                true);
  });
}

void sample() {
  QPDF q;
  q.emptyPDF();
  OH helv = font(q, "Helvetica");
  OH times = font(q, "Times-Roman");
  // A 16 x 16 RGB gradient and an 8 x 8 grey checkerboard.
  std::string rgb, grey;
  // Image samples run row by row from the top, so y is the outer loop. Each pixel adds three
  // bytes, 16 * 16 * 3 = 768 in all, which must agree with the width, height and colour space
  // given below.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Red grows to the right and green downwards, with blue constant. The largest value is 15 *
      // 16 = 240, which fits a byte; the pixel at x = 3, y = 2 is 48, 32, 128.
      rgb += static_cast<char>(x * 16);
      rgb += static_cast<char>(y * 16);
      rgb += static_cast<char>(128);
    }
  // One byte per pixel, 64 in all. The top left square has x + y = 0 and is dark, its right
  // neighbour has 1 and is white.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      grey += static_cast<char>(((x + y) % 2) ? 0xFF : 0x20);
  OH img1 = q.newStream(rgb);
  img1.replaceDict(dict({{"/Type", name("/XObject")},
                         {"/Subtype", name("/Image")},
                         {"/Width", integer(16)},
                         {"/Height", integer(16)},
                         {"/ColorSpace", name("/DeviceRGB")},
                         {"/BitsPerComponent", integer(8)}}));
  // The dictionary just put in has no /Length, so the data is set again to record it. The two
  // nulls stand for no filter and no decode parameters: the bytes are raw samples.
  img1.replaceStreamData(rgb, OH::newNull(), OH::newNull());
  OH img2 = q.newStream(grey);
  img2.replaceDict(dict({{"/Type", name("/XObject")},
                         {"/Subtype", name("/Image")},
                         {"/Width", integer(8)},
                         {"/Height", integer(8)},
                         {"/ColorSpace", name("/DeviceGray")},
                         {"/BitsPerComponent", integer(8)}}));
  img2.replaceStreamData(grey, OH::newNull(), OH::newNull());

  std::vector<OH> pages;
  // An image fills the unit square, so the matrix scales it to 200 by 200 points with its lower
  // left corner at (72, 400). The q and Q pair keeps that scaling from what follows.
  pages.push_back(addPage(q, textContent("Sample document") + "q 200 0 0 200 72 400 cm /Im1 Do Q\n",
                          helv, {{"/Im1", img1}}));
  // addPage binds just /F1, to the font it is given. This page wants Times as /F1 and Helvetica as
  // /F2, so it gets resources of its own.
  OH p2res = dict(
      {{"/Font", dict({{"/F1", times}, {"/F2", helv}})}, {"/XObject", dict({{"/Im2", img2}})}});
  pages.push_back(addPage(q,
                          "BT /F1 18 Tf 72 700 Td (Second page, in Times) Tj ET\n"
                          "BT /F2 12 Tf 72 660 Td (and Helvetica) Tj ET\n"
                          "q 100 0 0 100 72 500 cm /Im2 Do Q\n",
                          helv));
  // Replaces the whole dictionary that addPage made; /F2 and /Im2 in the content above resolve
  // only after this.
  pages[1].replaceKey("/Resources", p2res);
  pages.push_back(addPage(q, textContent("Third page"), helv));

  // Annotations: a link to page 3, a web link, a note and a highlight.
  pages[0].replaceKey(
      "/Annots",
      array({q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                        {"/Subtype", name("/Link")},
                                        {"/Rect", rect(72, 690, 400, 720)},
                                        {"/Dest", array({pages[2], name("/Fit")})}})),
             q.makeIndirectObject(dict(
                 {{"/Type", name("/Annot")},
                  {"/Subtype", name("/Link")},
                  {"/Rect", rect(72, 360, 300, 380)},
                  {"/A", dict({{"/S", name("/URI")}, {"/URI", str("https://example.org/")}})}})),
             q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                        {"/Subtype", name("/Text")},
                                        {"/Rect", rect(500, 700, 520, 720)},
                                        {"/Contents", str("Remember this")},
                                        {"/P", pages[0]}}))}));
  // The quad points go top left, top right, bottom left, bottom right, and span the same area as
  // /Rect. The link after the highlight names "closing", which is looked up when the file is read,
  // so defining it further down is fine.
  pages[1].replaceKey(
      "/Annots",
      array({q.makeIndirectObject(dict(
                 {{"/Type", name("/Annot")},
                  {"/Subtype", name("/Highlight")},
                  {"/Rect", rect(72, 695, 300, 720)},
                  {"/QuadPoints", array({integer(72), integer(720), integer(300), integer(720),
                                         integer(72), integer(695), integer(300), integer(695)})},
                  {"/P", pages[1]}})),
             q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                        {"/Subtype", name("/Link")},
                                        {"/Rect", rect(72, 640, 300, 660)},
                                        {"/Dest", str("closing")}}))}));
  // A named destination in a name tree, bookmarks and an open action.
  q.getRoot().replaceKey(
      "/Names",
      dict({{"/Dests",
             q.makeIndirectObject(
                 dict({{"/Names", array({str("closing"), array({pages[2], name("/Fit")})})}}))}}));
  OH outlines = q.makeIndirectObject(dict({{"/Type", name("/Outlines")}}));
  q.getRoot().replaceKey("/Outlines", outlines);
  // Three forms of destination: an explicit page, a page with a position whose null zoom keeps the
  // reader's current one, and a name from the tree.
  std::vector<OH> top = outlineItems(
      q, outlines,
      {{"Start", array({pages[0], name("/Fit")})},
       {"Second page", array({pages[1], name("/XYZ"), integer(0), integer(792), OH::newNull()})},
       {"Closing", str("closing")}});
  // This sets the parent's /Count to 1, meaning open, so it has to come before the line that makes
  // it negative.
  outlineItems(q, top[1], {{"Images", array({pages[1], name("/Fit")})}});
  top[1].replaceKey("/Count", integer(-1)); // closed
  // The child of the closed item is hidden and not counted, which leaves the three top items.
  // Compare bookmarks(), where the parent is open and its two children bring the root to 7.
  outlines.replaceKey("/Count", integer(3));
  q.getRoot().replaceKey("/OpenAction", array({pages[0], name("/Fit")}));
  // Keys are page indexes from 0, each starting a range: lower-case Roman from the first page,
  // decimal from the second. Numbering restarts with each range, so the pages are labelled i, 1,
  // 2.
  q.getRoot().replaceKey("/PageLabels",
                         dict({{"/Nums", array({integer(0), dict({{"/S", name("/r")}}), integer(1),
                                                dict({{"/S", name("/D")}})})}}));
  q.getTrailer().replaceKey("/Info",
                            q.makeIndirectObject(dict({{"/Title", str("Vettlers sample")},
                                                       {"/Author", str("Vettlers")},
                                                       {"/Producer", str("mkfixtures")}})));
  // Turns compression back on, after write() has turned it off by default.
  write(q, "sample.pdf", [](QPDFWriter& w) { w.setCompressStreams(true); });
}

// Needs annots_links.pdf and one_page.pdf in the output folder already. The damaged and odd files
// are put together as bytes, since QPDFWriter writes only well-formed ones.
void hostile() {
  // Truncated: the first 60% of a real file.
  std::string whole = readBytes("annots_links.pdf");
  // Multiplying before dividing keeps the cut exact: 1005 bytes give 603. The cross-reference
  // table and trailer stand at the end, so they are lost.
  writeBytes("truncated.pdf", whole.substr(0, whole.size() * 6 / 10));
  // A cross-reference table whose offsets are all wrong and whose startxref misses.
  std::string broken = readBytes("one_page.pdf");
  // The leading newline keeps the search from stopping at the end of "startxref".
  size_t xref = broken.rfind("\nxref\n");
  // In an entry such as "0000000015 00000 n " the match falls on index 16, so i - 16 is the first
  // offset digit and i - 6 is just past the tenth. Digits are overwritten in place, so nothing
  // moves, and the free entry, marked f, is left alone.
  for (size_t i = xref; i < broken.size(); ++i)
    if (broken.compare(i, 3, " n ") == 0)
      for (size_t k = i - 16; k < i - 6; ++k)
        broken[k] = '7';
  // "startxref" and its newline take 10 characters, so sx + 10 is the first digit of the number,
  // which runs up to the next newline.
  size_t sx = broken.rfind("startxref\n");
  broken.replace(sx + 10, broken.find('\n', sx + 10) - (sx + 10), "12345");
  writeBytes("broken_xref.pdf", broken);
  // Not a PDF at all.
  writeBytes("not_pdf.pdf", "This is a plain text file with a .pdf name.\n");
  // A dictionary that holds itself (directly by reference and through a kid).
  writeBytes(
      "self_dict.pdf",
      handWritten({"<< /Type /Catalog /Pages 2 0 R /Loop 4 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                   "<< /Self 4 0 R /Kids [4 0 R 5 0 R] >>", "<< /Parent 4 0 R /Up 4 0 R >>"}));
  // Deep nesting: a direct array nested 3000 deep, and a chain of 3000 indirect arrays.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /Deep 4 0 R /Chain 5 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                  std::string(3000, '[') + "1" + std::string(3000, ']')};
  // Four bodies come first, so the chain starts at object 5, and step i makes object 5 + i
  // pointing at 6 + i. Object 5 is "[6 0 R]", and the last, object 3004, is "[0]" and ends the
  // chain.
  const int chain = 3000;
  for (int i = 0; i < chain; ++i)
    bodies.push_back(i + 1 < chain ? "[" + std::to_string(6 + i) + " 0 R]" : "[0]");
  writeBytes("deep_nesting.pdf", handWritten(bodies));
  // An incremental update: two end-of-file markers; the update changes the title.
  std::string base = handWritten(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Title (First) >>"},
      " /Info 4 0 R");
  // The number after the last startxref is where the first table begins; stoul stops at the
  // newline behind it.
  size_t prev = std::stoul(base.substr(base.rfind("startxref\n") + 10));
  // The update is appended, so its object starts exactly where the base ends. The base's own
  // bytes, and so its offsets, stay as they are.
  size_t at = base.size();
  std::string update = "4 0 obj\n<< /Title (Second) >>\nendobj\n";
  // Must be taken before the table is added to update, while its size still covers the new object
  // alone.
  size_t xref2 = at + update.size();
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
  // The section "4 1" lists one object, number 4, which hides the older one. Objects 1 to 3 are
  // found by following /Prev to the first table.
  update += "xref\n4 1\n" + std::string(line) +
            "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev " + std::to_string(prev) +
            " >>\nstartxref\n" + std::to_string(xref2) + "\n%%EOF\n";
  writeBytes("incremental.pdf", base + update);
}

} // namespace

// hostile() comes last because it reads files that onePage() and annotsLinks() write.
void generalFixtures() {
  onePage();
  annotsLinks();
  bookmarks();
  namedDests();
  objectStreams();
  linearized();
  encrypted();
  sample();
  hostile();
}

} // namespace fixtures
