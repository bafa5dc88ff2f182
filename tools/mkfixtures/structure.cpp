// Fixtures of the structure tree: a tagged document with every kind of kid, a role map with
// chains, a parent tree split into kids; a tree whose /K and /P loop; a tree nested deeper
// than the host follows.
#include "fixtures.h"

namespace fixtures {
namespace {

OH element(QPDF& q, const char* type, OH parent, std::map<std::string, OH> entries = {}) {
  entries["/Type"] = name("/StructElem");
  entries["/S"] = name(type);
  entries["/P"] = parent;
  return q.makeIndirectObject(dict(entries));
}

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

} // namespace

void structureFixtures() {
  tagged();
  loops();
  deep();
}

} // namespace fixtures
