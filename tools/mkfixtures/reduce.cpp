// Fixtures of the space reduction: links and bookmarks with valid and broken destinations (to
// a page that is gone, to a missing named destination, to a page without /Type), named
// destinations in a /Dests dictionary and in a name tree, used and unused; a name tree that
// loops; a long document for the progress of the page pass; small damaged files.
#include "fixtures.h"

namespace fixtures {
namespace {

OH link(QPDF& q, OH page, std::map<std::string, OH> entries, double y) {
  entries["/Type"] = name("/Annot");
  entries["/Subtype"] = name("/Link");
  entries["/Rect"] = rect(72, y, 300, y + 12);
  entries["/P"] = page;
  return q.makeIndirectObject(dict(entries));
}

OH goTo(OH dest) {
  return dict({{"/S", name("/GoTo")}, {"/D", dest}});
}

// Outline items under parent with the given extra entries (a /Dest, an /A, or neither).
std::vector<OH> items(QPDF& q, OH parent,
                      const std::vector<std::pair<std::string, std::map<std::string, OH>>>& list) {
  std::vector<std::pair<std::string, OH>> plain;
  for (auto& [title, entries] : list)
    plain.emplace_back(title, OH::newNull());
  std::vector<OH> made = outlineItems(q, parent, plain);
  for (size_t i = 0; i < made.size(); ++i)
    for (auto& [key, value] : list[i].second)
      made[i].replaceKey(key, value);
  return made;
}

// Every case at once. Pages 1 and 2 are ordinary, page 3 has no /Type; "gone" is a page object
// that is no page of the page tree any more.
//
// The catalog's /Dests: Ch1 (used by a link), Ch10 (used by a bookmark: a name that has Ch1 as
// its prefix), Unused, Gone (to the gone page, used by a link that goes), NoType (to page 3,
// used by a link), Dict (a dictionary with /D, used by a bookmark's GoTo action).
// The /Dests name tree: a root with two leaves; (Ch1) and (intro) in the first, (x1) and (x2)
// in the second. Only (intro) is used; the string (Ch1) is not, though the name /Ch1 is.
void mixed() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH p1 = addPage(q, textContent("Page 1"), f);
  OH p2 = addPage(q, textContent("Page 2"), f);
  OH p3 = addPage(q, textContent("Page 3, without /Type"), f);
  p3.removeKey("/Type");
  OH gone =
      q.makeIndirectObject(dict({{"/Type", name("/Page")}, {"/MediaBox", rect(0, 0, 612, 792)}}));

  OH root = q.getRoot();
  root.replaceKey("/Dests",
                  q.makeIndirectObject(dict({
                      {"/Ch1", array({p1, name("/Fit")})},
                      {"/Ch10", array({p2, name("/XYZ"), integer(0), integer(792), integer(0)})},
                      {"/Unused", array({p2, name("/Fit")})},
                      {"/Gone", array({gone, name("/Fit")})},
                      {"/NoType", array({p3, name("/Fit")})},
                      {"/Dict", dict({{"/D", array({p1, name("/FitH"), integer(700)})}})},
                  })));
  OH leaf1 =
      q.makeIndirectObject(dict({{"/Limits", array({str("Ch1"), str("intro")})},
                                 {"/Names", array({str("Ch1"), array({p2, name("/Fit")}),
                                                   str("intro"), array({p1, name("/Fit")})})}}));
  OH leaf2 =
      q.makeIndirectObject(dict({{"/Limits", array({str("x1"), str("x2")})},
                                 {"/Names", array({str("x1"), array({p1, name("/Fit")}), str("x2"),
                                                   array({p2, name("/Fit")})})}}));
  root.replaceKey(
      "/Names", dict({{"/Dests", q.makeIndirectObject(dict({{"/Kids", array({leaf1, leaf2})}}))}}));

  OH note = q.makeIndirectObject(dict({{"/Type", name("/Annot")},
                                       {"/Subtype", name("/Text")},
                                       {"/Rect", rect(400, 700, 420, 720)},
                                       {"/Contents", str("A note")}}));
  p1.replaceKey(
      "/Annots",
      array({
          note, link(q, p1, {{"/Dest", array({p2, name("/Fit")})}}, 700),      // valid
          link(q, p1, {{"/Dest", array({gone, name("/Fit")})}}, 680),          // gone
          link(q, p1, {{"/Dest", name("/Ch1")}}, 660),                         // valid
          link(q, p1, {{"/Dest", name("/Missing")}}, 640),                     // missing
          link(q, p1, {{"/Dest", str("intro")}}, 620),                         // valid
          link(q, p1, {{"/Dest", str("nothere")}}, 600),                       // missing
          link(q, p1, {{"/Dest", array({p3, name("/Fit")})}}, 580),            // no /Type
          link(q, p1, {{"/A", goTo(array({integer(3), name("/Fit")}))}}, 560), // a number
          link(q, p1, {{"/A", dict({{"/S", name("/URI")}, {"/URI", str("https://example.org/")}})}},
               540),                                      // URI
          link(q, p1, {{"/Dest", name("/Gone")}}, 520),   // gone
          link(q, p1, {{"/Dest", name("/NoType")}}, 500), // no /Type
          link(q, p1, {{"/Dest", integer(5)}}, 480),      // malformed
      }));
  p2.replaceKey("/Annots", array({link(q, p2, {}, 700)})); // no destination at all

  OH outlines = q.makeIndirectObject(dict({{"/Type", name("/Outlines")}}));
  root.replaceKey("/Outlines", outlines);
  std::vector<OH> top = items(
      q, outlines,
      {{"A valid", {{"/Dest", array({p1, name("/Fit")})}}},
       {"B no destination", {}},
       {"C gone, with a valid child", {{"/Dest", array({gone, name("/Fit")})}}},
       {"D missing name, with a broken child", {{"/Dest", name("/Missing")}}},
       {"E GoTo to a dictionary", {{"/A", goTo(name("/Dict"))}}},
       {"F URI", {{"/A", dict({{"/S", name("/URI")}, {"/URI", str("https://example.org/")}})}}},
       {"H a number", {{"/Dest", OH::newReal(3.5, 1)}}},
       {"I no /Type",
        {{"/Dest", array({p3, name("/XYZ"), OH::newNull(), OH::newNull(), OH::newNull()})}}}});
  items(q, top[2], {{"C1 valid", {{"/Dest", name("/Ch10")}}}});
  items(q, top[3], {{"D1 missing string", {{"/Dest", str("nothere")}}}});
  outlines.replaceKey("/Count", integer(10));
  write(q, "reduce_mixed.pdf");
}

// A /Dests name tree whose second kid is its own root, and a broken link: the run must refuse
// the tree with a clear error and change nothing.
void loopingTree() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  OH p1 = addPage(q, textContent("Page 1"), f);
  OH leaf = q.makeIndirectObject(dict({{"/Limits", array({str("a"), str("a")})},
                                       {"/Names", array({str("a"), array({p1, name("/Fit")})})}}));
  OH treeRoot = q.makeIndirectObject(dict({}));
  treeRoot.replaceKey("/Kids", array({leaf, treeRoot}));
  q.getRoot().replaceKey("/Names", dict({{"/Dests", treeRoot}}));
  p1.replaceKey("/Annots", array({link(q, p1, {{"/Dest", name("/Missing")}}, 700)}));
  write(q, "reduce_looping_tree.pdf");
}

// 25 pages, a broken link on page 21: the page pass reports pages 10 and 20.
void longDocument() {
  QPDF q;
  q.emptyPDF();
  OH f = font(q, "Helvetica");
  for (int i = 1; i <= 25; ++i) {
    OH p = addPage(q, textContent("Page " + std::to_string(i)), f);
    if (i == 21) p.replaceKey("/Annots", array({link(q, p, {}, 700)}));
  }
  write(q, "reduce_pages.pdf");
}

// Small damaged files the tools must answer clearly: a catalog that is no dictionary, a
// reference with a negative generation (read as null), a page tree that holds itself, a
// reference to the highest object number there can be (that no object has), and a trailer
// whose identifier is a pair of nulls.
void damaged() {
  writeBytes("bad_no_catalog.pdf", handWritten({"[ ]"}));
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  writeBytes("bad_negative_generation.pdf",
             handWritten({"<< /Type /Catalog /Pages 2 0 R /Outlines 3 -1 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}));
  writeBytes("bad_page_loop.pdf",
             handWritten({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", page}));
  writeBytes("bad_huge_reference.pdf",
             handWritten({"<< /Type /Catalog /Pages 2 0 R /Extra 2147483647 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}));
  writeBytes(
      "bad_id.pdf",
      handWritten({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                   "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [9 0 R /Fit] >>"},
                  " /ID [null null]"));
}

} // namespace

void reduceFixtures() {
  mixed();
  loopingTree();
  longDocument();
  damaged();
}

} // namespace fixtures
