// The checker's structure pass over small tagged documents: each finding one by one, the
// checks switched on and off, page ranges, element boxes and pages, the rectangle functions,
// and trees that loop, nest too deeply or share their elements.
#include "plugin/acccheck/AccCheckData.h"
#include "plugin/acccheck/AccPageChecks.h"
#include "plugin/acccheck/AccStructChecks.h"
#include "plugin/shell/miAtoms.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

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

TEST_F(AccStructureTest, LoopingAndDeepTreesEnd) {
  // The host refuses these trees, so a run never walks them; walked anyway, they end.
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
