// Fixtures of the accessibility checker's page checks: a tagged document that passes every
// check, one whose first page fails each of them once, one with bad annotations, and two whose
// second page is damaged.
#include "fixtures.h"

namespace fixtures {
namespace {

OH widget(QPDF& q, OH page, std::map<std::string, OH> entries) {
  entries["/Type"] = name("/Annot");
  entries["/Subtype"] = name("/Widget");
  entries["/FT"] = name("/Tx");
  entries["/Rect"] = rect(72, 500, 200, 520);
  entries["/P"] = page;
  return q.makeIndirectObject(dict(entries));
}

// One page: P (MCID 0) > text, Figure (MCID 1, Alt) > image, a field with a description in
// the tree (OBJR, /StructParent 1); /Tabs /S, the catalog names its language.
void clean() {
  QPDF q;
  q.emptyPDF();
  OH page = addPage(q,
                    "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC\n"
                    "/Figure <</MCID 1>> BDC q 50 0 0 40 300 500 cm /Im1 Do Q EMC\n",
                    font(q, "Helvetica"), {{"/Im1", grayImage(q)}});
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = element(q, "/Document", root);
  OH p = element(q, "/P", doc, {{"/Pg", page}, {"/K", integer(0)}});
  OH figure =
      element(q, "/Figure", doc, {{"/Pg", page}, {"/K", integer(1)}, {"/Alt", str("A grey box")}});
  OH field = widget(
      q, page, {{"/T", str("name")}, {"/TU", str("Your name")}, {"/StructParent", integer(1)}});
  OH form = element(q, "/Form", doc,
                    {{"/K", dict({{"/Type", name("/OBJR")}, {"/Obj", field}, {"/Pg", page}})}});
  doc.replaceKey("/K", array({p, figure, form}));
  root.replaceKey("/K", doc);
  root.replaceKey("/ParentTree",
                  dict({{"/Nums", array({integer(0), array({p, figure}), integer(1), form})}}));
  root.replaceKey("/ParentTreeNextKey", integer(2));
  page.replaceKey("/StructParents", integer(0));
  page.replaceKey("/Annots", array({field}));
  page.replaceKey("/Tabs", name("/S"));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  q.getRoot().replaceKey("/Lang", str("en-US"));
  q.getRoot().replaceKey("/AcroForm", dict({{"/Fields", array({field})}}));
  write(q, "check_clean.pdf");
}

// Tagged, without a language. Page 1: text outside any container (no language, not in the
// tree), an image without alternate text, a word in a font whose codes map to made-up glyph
// names, a field without a description and outside the tree, no /Tabs. Page 2 passes.
void findings() {
  QPDF q;
  q.emptyPDF();
  OH helvetica = font(q, "Helvetica");
  OH odd = q.makeIndirectObject(
      dict({{"/Type", name("/Font")},
            {"/Subtype", name("/Type1")},
            {"/BaseFont", name("/Helvetica")},
            {"/Encoding",
             dict({{"/Differences", array({integer(120), name("/g120"), name("/g121")})}})}}));
  OH p1 = addPage(q,
                  "BT /F1 12 Tf 72 700 Td (Loose) Tj ET\n"
                  "q 50 0 0 40 300 500 cm /Im1 Do Q\n"
                  "/P <</MCID 0 /Lang (en)>> BDC BT /F2 12 Tf 72 650 Td (xy) Tj ET EMC\n",
                  helvetica, {{"/Im1", grayImage(q)}});
  p1.getKey("/Resources").getKey("/Font").replaceKey("/F2", odd);
  OH p2 = addPage(q, "/Span <</MCID 0 /Lang (en)>> BDC BT /F1 12 Tf 72 700 Td (Fine) Tj ET EMC\n",
                  helvetica);
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = element(q, "/Document", root);
  OH p = element(q, "/P", doc, {{"/Pg", p1}, {"/K", integer(0)}});
  OH span = element(q, "/Span", doc, {{"/Pg", p2}, {"/K", integer(0)}});
  doc.replaceKey("/K", array({p, span}));
  root.replaceKey("/K", doc);
  root.replaceKey("/ParentTree",
                  dict({{"/Nums", array({integer(0), array({p}), integer(1), array({span})})}}));
  root.replaceKey("/ParentTreeNextKey", integer(2));
  p1.replaceKey("/StructParents", integer(0));
  p2.replaceKey("/StructParents", integer(1));
  OH field = widget(q, p1, {{"/T", str("name")}});
  p1.replaceKey("/Annots", array({field}));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  q.getRoot().replaceKey("/AcroForm", dict({{"/Fields", array({field})}}));
  write(q, "check_findings.pdf");
}

// The structure tree of a tagged document in English whose two pages each hold their text in
// a P (MCID 0).
void tagTwoPages(QPDF& q, OH first, OH second) {
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH para = element(q, "/P", root, {{"/Pg", first}, {"/K", integer(0)}});
  OH para2 = element(q, "/P", root, {{"/Pg", second}, {"/K", integer(0)}});
  root.replaceKey("/K", array({para, para2}));
  root.replaceKey(
      "/ParentTree",
      dict({{"/Nums", array({integer(0), array({para}), integer(1), array({para2})})}}));
  root.replaceKey("/ParentTreeNextKey", integer(2));
  first.replaceKey("/StructParents", integer(0));
  second.replaceKey("/StructParents", integer(1));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  q.getRoot().replaceKey("/Lang", str("en"));
}

// Tagged, its text in the tree; its annotations are all outside it, and two of them are bad:
// an entry that is an array, not a dictionary, and a note without a rectangle. The third, a
// note with its rectangle, is fine. A second page has a field without a description and no
// rectangle.
void badAnnotations() {
  QPDF q;
  q.emptyPDF();
  OH helvetica = font(q, "Helvetica");
  OH p1 = addPage(q, "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC\n", helvetica);
  OH p2 = addPage(q, "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Form) Tj ET EMC\n", helvetica);
  tagTwoPages(q, p1, p2);
  OH notAnnot = q.makeIndirectObject(array({integer(1), integer(2), integer(3)}));
  OH noRect = q.makeIndirectObject(dict(
      {{"/Type", name("/Annot")}, {"/Subtype", name("/Text")}, {"/Contents", str("no place")}}));
  OH note = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                       {"/Subtype", name("/Text")},
                                       {"/Rect", rect(100, 600, 120, 620)},
                                       {"/Contents", str("a note")}}));
  p1.replaceKey("/Annots", array({notAnnot, noRect, note}));
  OH field = widget(q, p2, {{"/T", str("name")}});
  field.removeKey("/Rect");
  p2.replaceKey("/Annots", array({field}));
  q.getRoot().replaceKey("/AcroForm", dict({{"/Fields", array({field})}}));
  write(q, "check_bad_annots.pdf");
}

// Three pages of a tagged document whose second cannot be read: its marked content nests deeper
// than the host follows (check_damaged_nesting.pdf), or its content is /FlateDecode over bytes
// that are no deflate data (check_damaged_stream.pdf). The first and the third page each have
// their text in the tree and draw an image outside it, without alternate text.
void damagedPages() {
  for (bool nesting : {true, false}) {
    QPDF q;
    q.emptyPDF();
    OH helvetica = font(q, "Helvetica");
    OH picture = grayImage(q);
    const std::string fine = "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Fine) Tj ET EMC\n"
                             "q 50 0 0 40 300 500 cm /Im1 Do Q\n";
    OH p1 = addPage(q, fine, helvetica, {{"/Im1", picture}});
    OH p2 = addPage(q, nesting ? nestedText(1100) : "", helvetica);
    if (!nesting)
      p2.getKey("/Contents")
          .replaceStreamData("these bytes are no deflate data", name("/FlateDecode"),
                             OH::newNull());
    OH p3 = addPage(q, fine, helvetica, {{"/Im1", picture}});
    tagTwoPages(q, p1, p3);
    if (nesting)
      write(q, "check_damaged_nesting.pdf");
    else
      // Written as it is: the writer would otherwise try to decode it.
      write(q, "check_damaged_stream.pdf", [](QPDFWriter& w) { w.setDecodeLevel(qpdf_dl_none); });
  }
}

} // namespace

void acccheckFixtures() {
  clean();
  findings();
  badAnnotations();
  damagedPages();
}

} // namespace fixtures
