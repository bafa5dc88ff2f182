// Fixtures of the structure tree: a tagged document with every kind of kid, a role map with
// chains, a parent tree split into kids; a tree whose /K and /P loop; a tree nested deeper
// than the host follows; the checker's structure findings one by one, over pages and page
// ranges, and over a tree that shares its elements.
#include "fixtures.h"

namespace fixtures {
namespace {

// Two pages. The tree: Document > [P (Lang, MCID 0 of page 1), Figure (Alt, an MCR on page
// 2), Para (role-mapped to P, ActualText, MCID 1 of page 1), Link (an OBJR to the link of page
// 1), Table > TR > TD (no content), Chain1 (mapped through Chain2 to Figure), Loop1 (a role
// map entry that loops)]. The parent tree has two leaves under /Kids.
void tagged() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH p1 = addPage(q,
                  "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC\n"
                  "/Span <</MCID 1>> BDC BT /F1 12 Tf 72 680 Td (world) Tj ET EMC\n",
                  f);
  OH p2 = addPage(q, "/Figure <</MCID 0>> BDC 0 0 1 rg 100 100 200 150 re f EMC\n", f);

  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = element(q, "/Document", root);
  OH para = element(q, "/P", doc, {{"/Pg", p1}, {"/K", integer(0)}, {"/Lang", str("en-US")}});
  OH figure =
      element(q, "/Figure", doc,
              {{"/Alt", str("A blue box")},
               {"/K", dict({{"/Type", name("/MCR")}, {"/Pg", p2}, {"/MCID", integer(0)}})}});
  OH mapped =
      element(q, "/Para", doc, {{"/Pg", p1}, {"/K", integer(1)}, {"/ActualText", str("world")}});
  OH link = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                       {"/Subtype", name("/Link")},
                                       {"/Rect", rect(72, 600, 200, 612)},
                                       {"/StructParent", integer(2)},
                                       {"/P", p1}}));
  p1.replaceKey("/Annots", array({link}));
  OH linkElement = element(q, "/Link", doc,
                           {{"/K", dict({{"/Type", name("/OBJR")}, {"/Obj", link}, {"/Pg", p1}})}});
  OH table = element(q, "/Table", doc);
  OH tr = element(q, "/TR", table);
  OH td = element(q, "/TD", tr);
  tr.replaceKey("/K", td);
  table.replaceKey("/K", array({tr}));
  OH chain = element(q, "/Chain1", doc);
  OH loop = element(q, "/Loop1", doc);
  doc.replaceKey("/K", array({para, figure, mapped, linkElement, table, chain, loop}));
  root.replaceKey("/K", doc);
  root.replaceKey("/RoleMap", dict({{"/Para", name("/P")},
                                    {"/Chain1", name("/Chain2")},
                                    {"/Chain2", name("/Figure")},
                                    {"/Loop1", name("/Loop2")},
                                    {"/Loop2", name("/Loop1")}}));
  OH leaf1 =
      dict({{"/Limits", array({integer(0), integer(1)})},
            {"/Nums", array({integer(0), array({para, mapped}), integer(1), array({figure})})}});
  OH leaf2 = dict(
      {{"/Limits", array({integer(2), integer(2)})}, {"/Nums", array({integer(2), linkElement})}});
  root.replaceKey(
      "/ParentTree",
      dict({{"/Kids", array({q.makeIndirectObject(leaf1), q.makeIndirectObject(leaf2)})}}));
  root.replaceKey("/ParentTreeNextKey", integer(3));
  p1.replaceKey("/StructParents", integer(0));
  p2.replaceKey("/StructParents", integer(1));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  write(q, "struct_tagged.pdf");
}

// Root > A > B > A: the /K graph loops; and C, whose /P chain C > D > C never reaches the
// root.
void loops() {
  QPDF q;
  q.emptyPDF();
  addPage(q, textContent("Loops"), font(q, "Helvetica"));
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH a = element(q, "/Sect", root);
  OH b = element(q, "/Div", a);
  a.replaceKey("/K", b);
  b.replaceKey("/K", array({a}));
  OH c = element(q, "/P", OH::newNull());
  OH d = element(q, "/P", c);
  c.replaceKey("/P", d);
  root.replaceKey("/K", array({a, c}));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  write(q, "struct_loops.pdf");
}

// A chain of 2000 nested elements under the root.
void deep() {
  QPDF q;
  q.emptyPDF();
  addPage(q, textContent("Deep"), font(q, "Helvetica"));
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH parent = root;
  for (int i = 0; i < 2000; ++i) {
    OH e = element(q, "/Div", parent);
    parent.replaceKey("/K", e);
    parent = e;
  }
  q.getRoot().replaceKey("/StructTreeRoot", root);
  write(q, "struct_deep.pdf");
}

// An element named by its /T, so that tests can tell findings apart.
OH titled(QPDF& q, const char* type, OH parent, const char* title,
          std::map<std::string, OH> entries = {}) {
  entries["/T"] = str(title);
  return element(q, type, parent, entries);
}

OH mcr(OH page, int mcid) {
  return dict({{"/Type", name("/MCR")}, {"/Pg", page}, {"/MCID", integer(mcid)}});
}

OH objr(OH page, OH annot) {
  return dict({{"/Type", name("/OBJR")}, {"/Obj", annot}, {"/Pg", page}});
}

OH annot(QPDF& q, OH page, const char* subtype, int structParent) {
  OH a = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                    {"/Subtype", name(subtype)},
                                    {"/Rect", rect(72, 600, 200, 612)},
                                    {"/P", page}}));
  if (structParent >= 0) a.replaceKey("/StructParent", integer(structParent));
  return a;
}

// One page; each structure finding of the checker once, beside elements that are fine:
//   TR under the root; TD under Table; TD under Row (mapped to TR) and TH under TR: fine;
//   LI under P; Lbl under L; Lbl and LBody under LI: fine;
//   Sect (Alt) > Figure (Alt, MCID 0): nested alternate text, and Sect has no content;
//   Div (Alt) > P > [Span (Alt, MCID 1), Link > OBJR]: nested through a grandparent, and the
//   link lies under Div's alternate text;
//   P (Alt) > Span (MCID 2): alternate text whose content lies only in an element below;
//   Form (Alt) > [OBJR widget, OBJR link]: two comments under one element;
//   Figures: without Alt (MCID 3), with ActualText only (MCID 4), with an empty Alt and no
//   content. A fourth link belongs to no element.
void checks() {
  QPDF q;
  q.emptyPDF();
  std::string content;
  for (int i = 0; i < 5; ++i)
    content += "/Span <</MCID " + std::to_string(i) + ">> BDC 0 0 1 rg " +
               std::to_string(20 + 40 * i) + " 100 30 30 re f EMC\n";
  OH p0 = addPage(q, content, font(q, "Helvetica"));
  OH link1 = annot(q, p0, "/Link", 1), widget = annot(q, p0, "/Widget", 2),
     link2 = annot(q, p0, "/Link", 3), link3 = annot(q, p0, "/Link", -1);
  p0.replaceKey("/Annots", array({link1, widget, link2, link3}));

  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = element(q, "/Document", root);
  OH trRoot = titled(q, "/TR", root, "trRoot");

  OH tableA = titled(q, "/Table", doc, "tableA");
  tableA.replaceKey("/K", titled(q, "/TD", tableA, "tdUnderTable"));
  OH tableB = titled(q, "/Table", doc, "tableB");
  OH row = titled(q, "/Row", tableB, "row");
  row.replaceKey("/K", titled(q, "/TD", row, "tdUnderRow"));
  OH trOk = titled(q, "/TR", tableB, "trOk");
  trOk.replaceKey("/K", titled(q, "/TH", trOk, "thOk"));
  tableB.replaceKey("/K", array({row, trOk}));

  OH pList = titled(q, "/P", doc, "pList");
  pList.replaceKey("/K", titled(q, "/LI", pList, "liUnderP"));
  OH list = titled(q, "/L", doc, "list");
  OH liOk = titled(q, "/LI", list, "liOk");
  liOk.replaceKey("/K",
                  array({titled(q, "/Lbl", liOk, "lblOk"), titled(q, "/LBody", liOk, "lbodyOk")}));
  list.replaceKey("/K", array({titled(q, "/Lbl", list, "lblUnderL"), liOk}));

  OH sect = titled(q, "/Sect", doc, "sect", {{"/Alt", str("A section")}});
  OH nestedFig = titled(q, "/Figure", sect, "nestedFig",
                        {{"/Alt", str("A square")}, {"/Pg", p0}, {"/K", array({integer(0)})}});
  sect.replaceKey("/K", nestedFig);

  OH div = titled(q, "/Div", doc, "div", {{"/Alt", str("A division")}});
  OH pInDiv = titled(q, "/P", div, "pInDiv");
  OH span =
      titled(q, "/Span", pInDiv, "span", {{"/Alt", str("Inner")}, {"/Pg", p0}, {"/K", integer(1)}});
  OH linkElem = titled(q, "/Link", pInDiv, "linkElem", {{"/K", objr(p0, link1)}});
  pInDiv.replaceKey("/K", array({span, linkElem}));
  div.replaceKey("/K", pInDiv);

  OH paraAlt = titled(q, "/P", doc, "paraAlt", {{"/Alt", str("A paragraph")}});
  OH spanNoAlt = titled(q, "/Span", paraAlt, "spanNoAlt", {{"/Pg", p0}, {"/K", integer(2)}});
  paraAlt.replaceKey("/K", array({spanNoAlt}));

  OH form = titled(q, "/Form", doc, "form", {{"/Alt", str("A field")}});
  form.replaceKey("/K", array({objr(p0, widget), objr(p0, link2)}));

  OH figNoAlt = titled(q, "/Figure", doc, "figNoAlt", {{"/Pg", p0}, {"/K", integer(3)}});
  OH figActual = titled(q, "/Figure", doc, "figActual",
                        {{"/ActualText", str("Four")}, {"/Pg", p0}, {"/K", integer(4)}});
  OH figEmptyAlt = titled(q, "/Figure", doc, "figEmptyAlt", {{"/Alt", str("")}});

  doc.replaceKey("/K", array({tableA, tableB, pList, list, sect, div, paraAlt, form, figNoAlt,
                              figActual, figEmptyAlt}));
  root.replaceKey("/K", array({doc, trRoot}));
  root.replaceKey("/RoleMap", dict({{"/Row", name("/TR")}}));
  root.replaceKey(
      "/ParentTree",
      dict({{"/Nums", array({integer(0), array({nestedFig, span, spanNoAlt, figNoAlt, figActual}),
                             integer(1), linkElem, integer(2), form, integer(3), form})}}));
  root.replaceKey("/ParentTreeNextKey", integer(4));
  p0.replaceKey("/StructParents", integer(0));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  write(q, "struct_checks.pdf");
}

// Five pages, each with one marked square (MCID 0): on page i at x = 20 + 100 i. The tree:
// figP4 (Figure on page 4), figP1 (Figure on page 1), figEmpty (Figure without content), multi
// (kids: an element without content, page 2, page 3), nested (an element without a page over
// page 1), linkElem (a link of page 0), trP3 (a TR on page 3, under Document).
void pages() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  std::vector<OH> pg;
  for (int i = 0; i < 5; ++i)
    pg.push_back(addPage(q,
                         "/Span <</MCID 0>> BDC 0 0 1 rg " + std::to_string(20 + 100 * i) +
                             " 100 50 40 re f EMC\n",
                         f));
  OH link = annot(q, pg[0], "/Link", 0);
  pg[0].replaceKey("/Annots", array({link}));

  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH doc = element(q, "/Document", root);
  OH figP4 = titled(q, "/Figure", doc, "figP4", {{"/K", mcr(pg[4], 0)}});
  OH figP1 = titled(q, "/Figure", doc, "figP1", {{"/Pg", pg[1]}, {"/K", integer(0)}});
  OH figEmpty = titled(q, "/Figure", doc, "figEmpty");
  OH multi = titled(q, "/Sect", doc, "multi");
  multi.replaceKey("/K",
                   array({titled(q, "/Span", multi, "nothing"), mcr(pg[2], 0), mcr(pg[3], 0)}));
  OH nested = titled(q, "/Sect", doc, "nested");
  OH inner = titled(q, "/P", nested, "inner", {{"/K", mcr(pg[1], 0)}});
  nested.replaceKey("/K", inner);
  OH linkElem = titled(q, "/Link", doc, "linkElem", {{"/K", objr(pg[0], link)}});
  OH trP3 = titled(q, "/TR", doc, "trP3", {{"/Pg", pg[3]}, {"/K", integer(0)}});
  doc.replaceKey("/K", array({figP4, figP1, figEmpty, multi, nested, linkElem, trP3}));
  root.replaceKey("/K", doc);
  root.replaceKey("/ParentTree", dict({{"/Nums", array({integer(0), linkElem})}}));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  write(q, "struct_pages.pdf");
}

// A valid tree that shares its elements: each of 40 Divs holds the next one twice, and the
// last is a Figure without alternate text on page 1: 2^40 paths, 41 elements.
void shared() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  addPage(q, textContent("Shared"), f);
  OH p1 = addPage(q, "/Span <</MCID 0>> BDC 0 0 1 rg 100 100 50 40 re f EMC\n", f);
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  OH parent = root;
  OH top;
  for (int i = 0; i < 40; ++i) {
    OH e = titled(q, "/Div", parent, "div");
    if (i == 0) {
      root.replaceKey("/K", e);
      top = e;
    } else {
      parent.replaceKey("/K", array({e, e}));
    }
    parent = e;
  }
  OH figure = titled(q, "/Figure", parent, "figure", {{"/Pg", p1}, {"/K", integer(0)}});
  parent.replaceKey("/K", array({figure, figure}));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  write(q, "struct_shared.pdf");
}

// One page with a marked square (MCID 0, at 100 100); tree shapes that the checker must still
// check. Each Figure titled "figure" lacks alternate text.
OH squarePage(QPDF& q, int squares = 1) {
  std::string content;
  for (int i = 0; i < squares; ++i)
    content += "/Span <</MCID " + std::to_string(i) + ">> BDC 0 0 1 rg " +
               std::to_string(100 + 60 * i) + " 100 50 40 re f EMC\n";
  return addPage(q, content, font(q, "Helvetica"));
}

OH newRoot(QPDF& q) {
  OH root = q.makeIndirectObject(dict({{"/Type", name("/StructTreeRoot")}}));
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", dict({{"/Marked", OH::newBool(true)}}));
  return root;
}

// Root > Document, whose /P is itself, > Figure without alternate text: the Figure's /P chain
// never reaches the root.
void parentLoop() {
  QPDF q;
  q.emptyPDF();
  OH p0 = squarePage(q);
  OH root = newRoot(q);
  OH doc = element(q, "/Document", root);
  doc.replaceKey("/P", doc);
  OH figure = titled(q, "/Figure", doc, "figure", {{"/Pg", p0}, {"/K", integer(0)}});
  doc.replaceKey("/K", figure);
  root.replaceKey("/K", doc);
  write(q, "struct_parent_loop.pdf");
}

// Root > Sect > Div > [Sect (the /K graph loops), Figure without alternate text].
void kidLoop() {
  QPDF q;
  q.emptyPDF();
  OH p0 = squarePage(q);
  OH root = newRoot(q);
  OH sect = element(q, "/Sect", root);
  OH div = element(q, "/Div", sect);
  OH figure = titled(q, "/Figure", div, "figure", {{"/Pg", p0}, {"/K", integer(0)}});
  sect.replaceKey("/K", div);
  div.replaceKey("/K", array({sect, figure}));
  root.replaceKey("/K", sect);
  write(q, "struct_kid_loop.pdf");
}

// Root > Document > [Figure "shallow" (MCID 0), a chain of 1,100 Divs > Figure "deep" (MCID
// 1)]: the deep Figure lies below the 1,024 levels the checker follows.
void tooDeep() {
  QPDF q;
  q.emptyPDF();
  OH p0 = squarePage(q, 2);
  OH root = newRoot(q);
  OH doc = element(q, "/Document", root);
  root.replaceKey("/K", doc);
  OH shallow = titled(q, "/Figure", doc, "shallow", {{"/Pg", p0}, {"/K", integer(0)}});
  OH parent = doc;
  OH chain;
  for (int i = 0; i < 1100; ++i) {
    OH e = element(q, "/Div", parent);
    if (i == 0)
      chain = e;
    else
      parent.replaceKey("/K", e);
    parent = e;
  }
  parent.replaceKey("/K", titled(q, "/Figure", parent, "deep", {{"/Pg", p0}, {"/K", integer(1)}}));
  doc.replaceKey("/K", array({shallow, chain}));
  write(q, "struct_too_deep.pdf", [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
}

// Figures whose page cannot be found: "noPage" has marked content but neither it nor its kid
// names a page; "foreignPage" names a page dictionary that is not a page of the document;
// "onPage" lies on the page (MCID 0).
void noPage() {
  QPDF q;
  q.emptyPDF();
  OH p0 = squarePage(q);
  OH root = newRoot(q);
  OH doc = element(q, "/Document", root);
  OH foreign = q.makeIndirectObject(
      dict({{"/Type", name("/Page")},
            {"/MediaBox", array({integer(0), integer(0), integer(612), integer(792)})}}));
  OH noPg = titled(q, "/Figure", doc, "noPage", {{"/K", array({integer(0)})}});
  OH foreignPg = titled(q, "/Figure", doc, "foreignPage", {{"/Pg", foreign}, {"/K", integer(0)}});
  OH onPg = titled(q, "/Figure", doc, "onPage", {{"/Pg", p0}, {"/K", integer(0)}});
  doc.replaceKey("/K", array({noPg, foreignPg, onPg}));
  root.replaceKey("/K", doc);
  root.replaceKey("/ParentTree", dict({{"/Nums", array({integer(0), array({onPg})})}}));
  p0.replaceKey("/StructParents", integer(0));
  write(q, "struct_no_page.pdf");
}

// One Figure whose /K holds 20,000 MCIDs of its page (only MCID 0 has content), kept small in
// an object stream.
void manyKids() {
  QPDF q;
  q.emptyPDF();
  OH p0 = squarePage(q);
  OH root = newRoot(q);
  std::vector<OH> mcids;
  for (int i = 0; i < 20000; ++i)
    mcids.push_back(integer(i));
  OH figure = titled(q, "/Figure", root, "figure", {{"/Pg", p0}, {"/K", array(mcids)}});
  root.replaceKey("/K", figure);
  root.replaceKey("/ParentTree", dict({{"/Nums", array({integer(0), array({figure})})}}));
  p0.replaceKey("/StructParents", integer(0));
  write(q, "struct_many_kids.pdf", [](QPDFWriter& w) {
    w.setObjectStreamMode(qpdf_o_generate);
    w.setCompressStreams(true);
  });
}

// A parent tree of awkward shapes; each entry is a string naming itself. The root's kids:
//   a leaf with /Limits [0 9] whose keys are out of order, with a key above its limits (12)
//   and a second 3 (the first is kept);
//   a node with /Limits [10 20] over a leaf (10, 15, and 25 beyond the node's limits) and over
//   the tree's own root (a loop);
//   a leaf without /Limits with a name for a key and an odd count (30, then a lone value);
//   the first leaf again (shared).
void numberTree() {
  QPDF q;
  q.emptyPDF();
  addPage(q, textContent("Numbers"), font(q, "Helvetica"));
  OH root = newRoot(q);
  auto pairs = [](std::vector<std::pair<OH, const char*>> items) {
    std::vector<OH> out;
    for (auto& item : items) {
      out.push_back(item.first);
      out.push_back(str(item.second));
    }
    return array(out);
  };
  OH first = q.makeIndirectObject(dict({{"/Limits", array({integer(0), integer(9)})},
                                        {"/Nums", pairs({{integer(5), "e5"},
                                                         {integer(3), "e3"},
                                                         {integer(0), "e0"},
                                                         {integer(12), "e12"},
                                                         {integer(3), "e3again"}})}}));
  OH leaf = q.makeIndirectObject(
      dict({{"/Nums", pairs({{integer(10), "e10"}, {integer(15), "e15"}, {integer(25), "e25"}})}}));
  OH tree = q.makeIndirectObject(dict({}));
  OH middle = q.makeIndirectObject(
      dict({{"/Limits", array({integer(10), integer(20)})}, {"/Kids", array({leaf, tree})}}));
  std::vector<OH> odd{integer(30), str("e30"), name("/Key"), str("eName"), str("eLone")};
  OH last = q.makeIndirectObject(dict({{"/Nums", array(odd)}}));
  tree.replaceKey("/Kids", array({first, middle, last, first}));
  root.replaceKey("/ParentTree", tree);
  write(q, "struct_number_tree.pdf");
}

} // namespace

void structureFixtures() {
  tagged();
  loops();
  deep();
  checks();
  pages();
  shared();
  parentLoop();
  kidLoop();
  tooDeep();
  noPage();
  manyKids();
  numberTree();
}

} // namespace fixtures
