// The checker's structure pass over small tagged documents: each finding one by one, the
// checks switched on and off, page ranges, element boxes and pages, the rectangle functions,
// and trees that loop, nest too deeply or share their elements.
#include "plugin/acccheck/AccCheckData.h"
#include "plugin/acccheck/AccPageChecks.h"
#include "plugin/acccheck/AccStructChecks.h"
#include "plugin/shell/miAtoms.h"
#include "tests/support/deadline.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Titles = std::vector<std::string>;

class AccStructureTest : public satest::AuditTest {
protected:
  void SetUp() override {
    AuditTest::SetUp();
    host::guarded([] { LSAtomsInitialize(); });
    AccCheckEnsureAllocator();
  }
  PDDoc open(const char* name) { return pdOf(openFixture(name)); }
  static std::unique_ptr<AccStructCheckData> pass(PDDoc doc, int32_t from, int32_t to,
                                                  bool altText = true, bool validStruct = true) {
    auto data = std::make_unique<AccStructCheckData>(doc, from, to, altText, validStruct);
    host::guarded([&] { AccessibilityCheckValidStructure(data.get()); });
    return data;
  }
  // The /T of each element of a list, in list order.
  static Titles titles(const DynamicArray<KelObj>* list) {
    Titles out;
    if (!list) return out;
    for (uint32_t i = 0; i < list->GetCount(); ++i)
      out.push_back(host::guarded([&] {
        int32_t n = 0;
        const char* s = Kel_StringValue(Kel_DictGet((*list)[i], host::atom("T")), &n);
        return std::string(s, n);
      }));
    return out;
  }
  // The element of the tree titled t (the document's top element's kid, or deeper).
  KelObj titled(PDDoc doc, const std::string& t) {
    return host::guarded([&] {
      KelObj root;
      PDSRead_GetStructTreeRoot(doc, &root);
      std::vector<KelObj> todo;
      for (int32_t i = 0; i < PDSRead_StructTreeRootGetNumKids(root); ++i) {
        KelObj kid;
        PDSRead_StructTreeRootGetKid(root, i, &kid);
        todo.push_back(kid);
      }
      while (!todo.empty()) {
        KelObj e = todo.back();
        todo.pop_back();
        KelObj title = Kel_DictGet(e, host::atom("T"));
        if (Kel_GetType(title) == KelString) {
          int32_t n = 0;
          const char* s = Kel_StringValue(title, &n);
          if (std::string(s, n) == t) return e;
        }
        for (int32_t i = 0; i < PDSRead_StructElementGetNumKids(e); ++i) {
          KelObj kid;
          if (PDSRead_StructElementGetKid(e, i, &kid, nullptr, nullptr, nullptr) == StructElem_K)
            todo.push_back(kid);
        }
      }
      ADD_FAILURE() << "no element " << t;
      return KelObj{};
    });
  }
  // The first element of the catalog's /StructTreeRoot /K, read without the host's tree test.
  KelObj rawKid(PDDoc doc, int32_t i) {
    return host::guarded([&] {
      KelObj root =
          Kel_DictGet(Kel_Catalog(PDModel_DocGetKelDoc(doc)), host::atom("StructTreeRoot"));
      KelObj k = Kel_DictGet(root, host::atom("K"));
      return Kel_GetType(k) == KelArray ? Kel_ArrayGet(k, i) : k;
    });
  }
};

LSFixedRect fixedRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  return {l * 65536, t * 65536, r * 65536, b * 65536};
}
bool same(const LSFixedRect& a, const LSFixedRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string show(const LSFixedRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

TEST_F(AccStructureTest, EachFindingOnce) {
  PDDoc doc = open("struct_checks.pdf");
  uint32_t passes = AccCheckStructurePasses();
  auto d = pass(doc, 0, 0);
  EXPECT_EQ(AccCheckStructurePasses(), passes + 1);
  EXPECT_EQ(titles(d->pFigureNoAlt), (Titles{"figNoAlt", "figEmptyAlt"}))
      << "a Figure with actual text has alternate text; an empty Alt is none";
  EXPECT_EQ(titles(d->pNestedAlt), (Titles{"nestedFig", "span"}))
      << "under a parent, and once under a grandparent";
  EXPECT_EQ(titles(d->pAltNoContent), (Titles{"sect", "div", "paraAlt", "form"}))
      << "alternate text whose kids are elements or comments only";
  EXPECT_EQ(titles(d->pMisplacedTR), (Titles{"trRoot"})) << "a TR under the tree root";
  EXPECT_EQ(titles(d->pMisplacedTHTD), (Titles{"tdUnderTable"}))
      << "a TD under a role-mapped TR is fine";
  EXPECT_EQ(titles(d->pMisplacedLI), (Titles{"liUnderP"}));
  EXPECT_EQ(titles(d->pMisplacedLblLBody), (Titles{"lblUnderL"}));
  EXPECT_EQ(titles(d->pAltHidesAnnots), (Titles{"div", "form"}))
      << "a link under Div's alternate text; two comments under Form's, listed once";
}

TEST_F(AccStructureTest, OnlyTheChosenChecksRecord) {
  PDDoc doc = open("struct_checks.pdf");
  auto alt = pass(doc, 0, 0, true, false);
  EXPECT_EQ(titles(alt->pFigureNoAlt).size(), 2u);
  EXPECT_EQ(alt->pMisplacedTR, nullptr);
  EXPECT_EQ(alt->pAltHidesAnnots, nullptr) << "comments are looked at, nothing is kept";
  auto nesting = pass(doc, 0, 0, false, true);
  EXPECT_EQ(nesting->pFigureNoAlt, nullptr);
  EXPECT_EQ(titles(nesting->pMisplacedTR), (Titles{"trRoot"}));
  EXPECT_EQ(titles(nesting->pAltHidesAnnots), (Titles{"div", "form"}));
}

TEST_F(AccStructureTest, ATreeWithoutKidsOrWithoutARootFindsNothing) {
  const char* catalogs[] = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /Type /StructTreeRoot >> >>",
      "<< /Type /Catalog /Pages 2 0 R >>"};
  for (const char* catalog : catalogs) {
    SCOPED_TRACE(catalog);
    PDDoc doc = pdOf(openBytes(satest::pdfOf(
        {{1, {0, catalog}},
         {2, {0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}},
         {3, {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Annots [4 0 R] >>"}},
         {4, {0, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /StructParent 0 >>"}}})));
    auto d = pass(doc, 0, 0);
    EXPECT_EQ(d->pFigureNoAlt->GetCount() + d->pNestedAlt->GetCount() +
                  d->pAltNoContent->GetCount() + d->pMisplacedTR->GetCount() +
                  d->pAltHidesAnnots->GetCount(),
              0u);
  }
}

TEST_F(AccStructureTest, PageRanges) {
  PDDoc doc = open("struct_pages.pdf");
  struct Case {
    int32_t from, to;
    Titles figures, rows;
  } cases[] = {
      {0, 4, {"figP4", "figP1", "figEmpty"}, {"trP3"}}, // the whole document: no page looked at
      {0, 2, {"figP1"}, {}},
      {2, 4, {"figP4"}, {"trP3"}},
      {4, 4, {"figP4"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    auto d = pass(doc, c.from, c.to);
    EXPECT_EQ(titles(d->pFigureNoAlt), c.figures);
    EXPECT_EQ(titles(d->pMisplacedTR), c.rows);
  }
  KelObj empty = titled(doc, "figEmpty");
  EXPECT_TRUE(host::guarded([&] { return InPageRange(empty, doc, 0, 4); }));
  EXPECT_FALSE(host::guarded([&] { return InPageRange(empty, doc, 0, 3); }));
  EXPECT_TRUE(host::guarded([&] { return InPageRange(titled(doc, "figP1"), doc, 1, 3); }));
}

TEST_F(AccStructureTest, BoxesAndPages) {
  PDDoc doc = open("struct_pages.pdf");
  LSFixedRect none;
  FixedRectSetEmpty(&none);
  struct Case {
    const char* title;
    int32_t page;
    LSFixedRect box;
  } cases[] = {
      // The first kid has no page; the second fixes page 2; the third, on page 3, is left out.
      {"multi", 2, fixedRect(220, 140, 270, 100)},
      // A kid without a page of its own takes the page of its content.
      {"nested", 1, fixedRect(120, 140, 170, 100)},
      {"linkElem", 0, fixedRect(72, 612, 200, 600)},
      {"figEmpty", -1, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    KelObj e = titled(doc, c.title);
    int32_t page = 99;
    LSFixedRect box = host::guarded([&] { return PDSElementGetBBox(e, &page); });
    EXPECT_EQ(page, c.page);
    EXPECT_TRUE(same(box, c.box)) << show(box);
  }
}

TEST_F(AccStructureTest, RectangleFunctions) {
  LSFixedRect empty;
  FixedRectSetEmpty(&empty);
  EXPECT_TRUE(same(empty, LSFixedRect{0x7FFFFFFF, INT32_MIN, INT32_MIN, 0x7FFFFFFF}));
  FixedRectSetEmpty(nullptr);
  LSFixedRect a = fixedRect(0, 10, 10, 0), b = fixedRect(5, 20, 30, 5),
              flat = fixedRect(1, 5, 9, 5);
  struct Case {
    LSFixedRect a, b, out;
  } cases[] = {{empty, empty, empty},           {empty, b, b}, {a, empty, a},
               {a, b, fixedRect(0, 20, 30, 0)}, {flat, a, a},  {a, flat, a}};
  for (const Case& c : cases) {
    LSFixedRect out;
    FixedRectUnion(&out, &c.a, &c.b);
    EXPECT_TRUE(same(out, c.out)) << show(c.a) << " + " << show(c.b) << " = " << show(out);
  }
  EXPECT_TRUE(FixedRectEmpty(&empty));
  EXPECT_TRUE(FixedRectEmpty(&flat)) << "no height";
  EXPECT_FALSE(FixedRectEmpty(&a));
  LSFixedRect zero{0, 0, 0, 0};
  EXPECT_TRUE(FixedRectEmpty(&zero)) << "what the host answers for content that shows nothing";
}

// A page and a chain of n list items, each the only kid of the one before: every item is
// misplaced (none has a list for its parent).
std::string chainOfListItems(int n) {
  std::map<int, std::pair<int, std::string>> o;
  o[1] = {0, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>"};
  o[2] = {0, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"};
  o[3] = {0, "<< /Type /StructTreeRoot /K 10 0 R >>"};
  o[4] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  for (int i = 0; i < n; ++i)
    o[10 + i] = {0, "<< /Type /StructElem /S /LI /P " + std::to_string(i ? 9 + i : 3) + " 0 R /K " +
                        (i + 1 < n ? std::to_string(11 + i) + " 0 R" : "[]") + " >>"};
  return satest::pdfOf(o);
}

TEST_F(AccStructureTest, EveryLevelOfTheDeepestTreeIsChecked) {
  // A tree of 1,024 levels (its root the first) has a finding at every level; a chain deeper
  // still is checked to 1,024 elements and no further, and is told as too deep.
  PDDoc deepest = pdOf(openBytes(chainOfListItems(kAccStructMaxDepth - 1)));
  auto whole = pass(deepest, 0, 0);
  EXPECT_EQ(whole->pMisplacedLI->GetCount(), uint32_t(kAccStructMaxDepth - 1));
  EXPECT_EQ(whole->bTreeTooDeep, 0);
  PDDoc deeper = pdOf(openBytes(chainOfListItems(kAccStructMaxDepth + 6)));
  auto cut = pass(deeper, 0, 0);
  EXPECT_EQ(cut->pMisplacedLI->GetCount(), uint32_t(kAccStructMaxDepth));
  EXPECT_EQ(cut->bTreeTooDeep, 1);
  auto d = std::make_unique<AccStructCheckData>(deeper, 0, 0, true, true);
  host::guarded([&] { CheckElement(rawKid(deeper, 0), StructElem_K, d.get()); });
  EXPECT_EQ(d->pMisplacedLI->GetCount(), uint32_t(kAccStructMaxDepth));
}

TEST_F(AccStructureTest, DamagedTreesAreCheckedAsFarAsTheyCanBeReached) {
  struct Case {
    const char* file;
    AccTreeState state;
    Titles figures;
    uint16_t loops, tooDeep, parents;
  } cases[] = {
      // The Figure's parent is its own parent: the Figure is found all the same.
      {"struct_parent_loop.pdf", kAccValidTree, {"figure"}, 0, 0, 1},
      // The Figure lies inside a loop of /K.
      {"struct_kid_loop.pdf", kAccLoopingTree, {"figure"}, 1, 0, 0},
      // One Figure near the top, one below 1,024 levels.
      {"struct_too_deep.pdf", kAccValidTree, {"shallow"}, 0, 1, 0},
      {"struct_deep.pdf", kAccValidTree, {}, 0, 1, 0},
      {"struct_loops.pdf", kAccLoopingTree, {}, 1, 0, 1},
      {"struct_checks.pdf", kAccValidTree, {"figNoAlt", "figEmptyAlt"}, 0, 0, 0},
      {"one_page.pdf", kAccNoTree, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PDDoc doc = open(c.file);
    KelObj root;
    EXPECT_EQ(host::guarded([&] { return AccStructTreeRoot(doc, &root); }), c.state);
    EXPECT_EQ(host::guarded([&] { return Kel_GetType(root); }),
              c.state == kAccNoTree ? KelNull : KelDict);
    auto d = pass(doc, 0, 0);
    EXPECT_EQ(titles(d->pFigureNoAlt), c.figures);
    EXPECT_EQ(d->bTreeLoops, c.loops);
    EXPECT_EQ(d->bTreeTooDeep, c.tooDeep);
    EXPECT_EQ(d->bParentsBroken, c.parents);

    AccCheckResults r;
    host::guarded([&] { AccCheckStructTree(&r, doc); });
    EXPECT_EQ(r.bHasValidStructure, c.state != kAccNoTree);
    EXPECT_EQ(r.bStructTreeLoops, c.state == kAccLoopingTree);
    AccCheckSetStructTotals(r, *d);
    EXPECT_EQ(r.bStructTreeTooDeep, c.tooDeep);
    EXPECT_EQ(r.bStructParentsBroken, c.parents);
    // The tree's faults are problems of their own (the lists' findings are counted by the run).
    EXPECT_EQ(r.bHasProblems, c.state != kAccValidTree || c.loops || c.tooDeep || c.parents);
  }
}

TEST_F(AccStructureTest, AnElementAlsoReachedAboveTheDepthLimitIsNoFault) {
  // Document > Div 1 > ... > Div 1023 > Figure, and the Figure is also a kid of Document: too
  // deep the one way, checked the other. With the Figure only at the bottom it is a fault.
  for (bool alsoOnTop : {true, false}) {
    SCOPED_TRACE(alsoOnTop ? "also on top" : "only at the bottom");
    const int divs = 1023, figure = 5 + divs;
    std::map<int, std::pair<int, std::string>> objects{
        {1, {0, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>"}},
        {2, {0, "<< /Type /Pages /Kids [] /Count 0 >>"}},
        {3, {0, "<< /Type /StructTreeRoot /K 4 0 R >>"}},
        {4,
         {0, std::string("<< /Type /StructElem /S /Document /P 3 0 R /K [5 0 R") +
                 (alsoOnTop ? " " + std::to_string(figure) + " 0 R" : "") + "] >>"}},
        {figure,
         {0, "<< /Type /StructElem /S /Figure /T (figure) /P " + std::to_string(figure - 1) +
                 " 0 R >>"}}};
    for (int i = 5; i < figure; ++i)
      objects[i] = {0, "<< /Type /StructElem /S /Div /P " + std::to_string(i - 1) + " 0 R /K " +
                           std::to_string(i + 1) + " 0 R >>"};
    PDDoc doc = pdOf(openBytes(satest::pdfOf(objects)));
    auto d = pass(doc, 0, -1);
    EXPECT_EQ(titles(d->pFigureNoAlt), alsoOnTop ? Titles{"figure"} : Titles{});
    EXPECT_EQ(d->bTreeTooDeep, alsoOnTop ? 0 : 1);
  }
}

TEST_F(AccStructureTest, LoopingAndDeepTreesEnd) {
  testenv::Deadline deadline(20, "the structure pass over looping and deep trees");
  // Walked from any element, trees that loop or nest deeply end.
  PDDoc loops = open("struct_loops.pdf");
  auto d = pass(loops, 0, 0);
  EXPECT_EQ(d->pAltNoContent->GetCount() + d->pMisplacedTR->GetCount(), 0u);
  for (int32_t i : {0, 1}) {
    KelObj e = rawKid(loops, i); // Sect > Div > Sect; and P whose /P loops
    host::guarded([&] { CheckElement(e, StructElem_K, d.get()); });
    int32_t page = 0;
    host::guarded([&] { PDSElementGetBBox(e, &page); });
    EXPECT_EQ(page, -1);
  }

  PDDoc deep = open("struct_deep.pdf");
  auto dd = std::make_unique<AccStructCheckData>(deep, 0, 0, true, true);
  KelObj top = rawKid(deep, 0);
  host::guarded([&] { CheckElement(top, StructElem_K, dd.get()); });
  int32_t page = 0;
  host::guarded([&] { PDSElementGetBBox(top, &page); });
  EXPECT_EQ(page, -1);
  KelObj found;
  EXPECT_FALSE(host::guarded([&] { return AncestorHasAlt(top, &found); }));
}

TEST_F(AccStructureTest, SharedElementsAreCheckedAndMeasuredOnce) {
  // Each element is checked once however many paths reach it: 2^40 walks would never end.
  testenv::Deadline deadline(20, "the structure pass over shared elements");
  PDDoc doc = open("struct_shared.pdf");
  for (int32_t from : {0, 1}) {
    auto d = pass(doc, from, 1);
    EXPECT_EQ(titles(d->pFigureNoAlt), (Titles{"figure"})) << "2^40 paths, one element";
  }
  int32_t page = 0;
  LSFixedRect box = host::guarded([&] { return PDSElementGetBBox(rawKid(doc, 0), &page); });
  EXPECT_EQ(page, 1);
  EXPECT_TRUE(same(box, fixedRect(100, 140, 150, 100))) << show(box);
}

TEST_F(AccStructureTest, AddToSetKeysByObjectNumber) {
  PDDoc doc = open("struct_pages.pdf");
  DynamicArray<KelObj> set(gpOpNewAllocator, 4, 4);
  KelObj a = titled(doc, "figP4"), b = titled(doc, "figP1");
  host::guarded([&] {
    AddToSet(&set, a);
    AddToSet(&set, b);
    AddToSet(&set, a);
  });
  EXPECT_EQ(titles(&set), (Titles{"figP4", "figP1"}));
}

} // namespace
