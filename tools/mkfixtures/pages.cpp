// Fixtures of page content at size, each small on disk and large to read: a form drawn again
// and again; forms nested past the old depth limit and past the present one, and a chain of
// forms that draws itself; a tagged page of 100,000 images in 1,000 figures; a form that fans
// out past the element limit on every page; elements inside marked content nested a thousand
// deep; and a page listing thousands of links.
#include "fixtures.h"

namespace fixtures {
namespace {

OH form(QPDF& q, const std::string& content, std::map<std::string, OH> xobjects = {}) {
  OH s = q.newStream(content);
  OH d = s.getDict();
  d.replaceKey("/Type", name("/XObject"));
  d.replaceKey("/Subtype", name("/Form"));
  d.replaceKey("/BBox", rect(0, 0, 10, 10));
  if (!xobjects.empty())
    d.replaceKey("/Resources", dict({{"/XObject", OH::newDictionary(xobjects)}}));
  return s;
}

// n forms, each drawing the next as /X, the last drawing `innermost` as /X (an image, or the
// first form: a cycle); answers the first.
OH chain(QPDF& q, int n, OH innermost) {
  std::vector<OH> forms;
  for (int i = 0; i < n; ++i)
    forms.push_back(form(q, "/X Do\n"));
  for (int i = 0; i < n; ++i) {
    OH next = i + 1 < n ? forms[size_t(i) + 1] : innermost.isNull() ? forms[0] : innermost;
    forms[size_t(i)].getDict().replaceKey("/Resources", dict({{"/XObject", dict({{"/X", next}})}}));
  }
  return forms[0];
}

// Makes the document tagged, in English, with this structure tree root; the page's marked
// content is owned by `owners` (its parent tree entry, key 0).
void tagged(QPDF& q, OH page, OH root, OH owners) {
  root.replaceKey("/ParentTree", dict({{"/Nums", array({integer(0), owners})}}));
  root.replaceKey("/ParentTreeNextKey", integer(1));
  page.replaceKey("/StructParents", integer(0));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  q.getRoot().replaceKey("/Lang", str("en"));
}

void writePacked(QPDF& q, const std::string& file) {
  write(q, file, [](QPDFWriter& w) {
    w.setCompressStreams(true);
    w.setObjectStreamMode(qpdf_o_generate);
  });
}

// Page 1: an image at the bottom of 33 nested forms. Page 2: 257 nested forms, past the
// limit. Page 3: 40 forms, the last drawing the first again.
void nestedForms() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH picture = grayImage(q);
  addPage(q, "q 100 0 0 50 72 600 cm /X Do Q\n", f, {{"/X", chain(q, 33, picture)}});
  addPage(q, "/X Do\n", f, {{"/X", chain(q, 257, picture)}});
  addPage(q, "/X Do\n", f, {{"/X", chain(q, 40, OH::newNull())}});
  write(q, "content_nested_forms.pdf");
}

// One page of 100,000 images, each in marked content of its own; a hundred at a time are
// the content of one Figure without alternate text, in Document > 10 Sect > 100 Figure; one
// parent tree entry for the page.
void manyFigures() {
  QPDF q;
  q.emptyPDF();
  std::string content;
  for (int i = 0; i < 100000; ++i)
    content += "/Figure <</MCID " + std::to_string(i) + ">> BDC /Im1 Do EMC\n";
  OH page = addPage(q, content, font(q, "Helvetica"), {{"/Im1", grayImage(q)}});
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = element(q, "/Document", root);
  std::vector<OH> owners, sects;
  for (int a = 0; a < 10; ++a) {
    OH sect = element(q, "/Sect", doc);
    std::vector<OH> figures;
    for (int b = 0; b < 100; ++b) {
      OH figure = element(q, "/Figure", sect);
      std::vector<OH> mcids;
      for (int c = 0; c < 100; ++c) {
        mcids.push_back(integer(static_cast<long long>(owners.size())));
        owners.push_back(figure);
      }
      figure.replaceKey("/Pg", page);
      figure.replaceKey("/K", array(mcids));
      figures.push_back(figure);
    }
    sect.replaceKey("/K", array(figures));
    sects.push_back(sect);
  }
  doc.replaceKey("/K", array(sects));
  root.replaceKey("/K", doc);
  tagged(q, page, root, q.makeIndirectObject(array(owners)));
  writePacked(q, "check_many_figures.pdf");
}

// Seven forms, each drawing the next ten times (the last paints a square): 1,111,111 elements
// a drawing, past the element limit; drawn once on each of three pages.
void fanOut() {
  QPDF q;
  q.emptyPDF();
  OH next = form(q, "0 0 1 1 re f\n");
  std::string tenTimes;
  for (int k = 0; k < 10; ++k)
    tenTimes += "q 1 0 0 1 " + std::to_string(k) + " 0 cm /X Do Q\n";
  for (int level = 0; level < 6; ++level)
    next = form(q, tenTimes, {{"/X", next}});
  OH top = form(q, tenTimes, {{"/X", next}});
  OH f = font(q, "Helvetica");
  for (int p = 0; p < 3; ++p)
    addPage(q, "/X Do\n", f, {{"/X", top}});
  write(q, "content_fanout.pdf");
}

// 20,000 images and 20,000 painted lines inside 1,000 nested marked-content sequences.
void deepMarks() {
  QPDF q;
  q.emptyPDF();
  std::string content;
  for (int i = 0; i < 1000; ++i)
    content += "/Span BMC ";
  for (int i = 0; i < 20000; ++i)
    content += "/Im1 Do 0 0 m 1 1 l S\n";
  for (int i = 0; i < 1000; ++i)
    content += "EMC ";
  addPage(q, content, font(q, "Helvetica"), {{"/Im1", grayImage(q)}});
  writePacked(q, "content_deep_marks.pdf");
}

// A page drawing a form three times, moved and scaled (a square, and text in the font and size
// in force where it is drawn), and a page drawing twice a form whose content cannot be decoded.
void formsDrawnAgain() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH square = form(q, "0 0 10 10 re f BT 0 20 Td (A) Tj ET\n");
  OH broken = form(q, "");
  broken.replaceStreamData("not compressed data", name("/FlateDecode"), OH::newNull());
  addPage(q, "BT /F1 12 Tf ET /Sq Do q 1 0 0 1 100 0 cm /Sq Do Q q 2 0 0 2 0 300 cm /Sq Do Q\n", f,
          {{"/Sq", square}});
  addPage(q, "q 1 0 0 1 300 0 cm /Br Do Q q 1 0 0 1 400 0 cm /Br Do Q\n", f, {{"/Br", broken}});
  write(q, "content_forms_again.pdf");
}

// One tagged page listing 5,000 links, each twice, none of them in the structure tree.
void manyLinks() {
  QPDF q;
  q.emptyPDF();
  OH page = addPage(q, "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Links) Tj ET EMC\n",
                    font(q, "Helvetica"));
  std::vector<OH> annots;
  for (int i = 0; i < 5000; ++i) {
    double x = 10 * (i % 60), y = 10 * (i / 60);
    OH link = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                         {"/Subtype", name("/Link")},
                                         {"/Rect", rect(x, y, x + 8, y + 8)},
                                         {"/Border", array({integer(0), integer(0), integer(0)})},
                                         {"/Dest", array({page, name("/Fit")})}}));
    annots.push_back(link);
    annots.push_back(link);
  }
  page.replaceKey("/Annots", array(annots));
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH p = q.makeIndirectObject(dict({{"/Type", name("/StructElem")},
                                    {"/S", name("/P")},
                                    {"/P", root},
                                    {"/Pg", page},
                                    {"/K", integer(0)}}));
  root.replaceKey("/K", p);
  tagged(q, page, root, array({p}));
  writePacked(q, "check_many_links.pdf");
}

} // namespace

void pageFixtures() {
  manyLinks();
  formsDrawnAgain();
  nestedForms();
  manyFigures();
  fanOut();
  deepMarks();
}

} // namespace fixtures
