// The structure pass's comments over a small tagged document: one marked square per element
// with content, none when the run says the document refuses comments, and a second call
// replacing the first call's comments rather than adding to them.
#include "host/script/engine.h"
#include "host/view/documents.h"
#include "plugin/acccheck/AccCheckData.h"
#include "plugin/acccheck/AccCheckDocTests.h"
#include "plugin/acccheck/AccComments.h"
#include "plugin/acccheck/AccPageChecks.h"
#include "plugin/acccheck/AccStructChecks.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "tests/support/files.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

namespace {

class AccCommentsTest : public satest::AuditTest {
protected:
  void SetUp() override {
    AuditTest::SetUp();
    host::guarded([] { LSAtomsInitialize(); });
    AccCheckEnsureAllocator();
    gMVHFT = nullptr;
    ASSERT_TRUE(MarveskInit());
    gCanAnnotate = 1;
  }
  void TearDown() override {
    for (PDPage p : held_)
      host::guarded([&] {
        PagePDEContent_ReleasePageContent(p, gExtensionID);
        PDModel_PageRelease(p);
      });
    gCanAnnotate = 0;
    host::script::reset();
    gMVHFT = nullptr;
    AuditTest::TearDown();
  }
  // A page of one text, and one field without a description; its content stays held (the
  // test lists its elements) until the test ends.
  PDPage textPage(host::kel::Document** doc, PDEElement* text) {
    std::map<int, std::pair<int, std::string>> o;
    o[1] = {0, "<< /Type /Catalog /Pages 2 0 R >>"};
    o[2] = {0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    o[3] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 "
               "0 R] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
               "/Helvetica >> >> >> >>"};
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
    o[4] = {0, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                   "\nendstream"};
    o[5] = {0, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [72 500 200 520] >>"};
    *doc = &openBytes(satest::pdfOf(o));
    PDDoc pd = pdOf(**doc);
    PDPage page = host::guarded([&] { return PDModel_DocAcquirePage(pd, 0); });
    held_.push_back(page);
    *text = host::guarded([&] {
      PDEContent c = PagePDEContent_AcquirePageContent(page, gExtensionID);
      return PDFEditRead_ContentGetElem(c, 0);
    });
    return page;
  }
  std::vector<PDPage> held_;

  static std::unique_ptr<AccStructCheckData> pass(PDDoc doc) {
    auto data = std::make_unique<AccStructCheckData>(doc, 0, 0, true, true);
    host::guarded([&] { AccessibilityCheckValidStructure(data.get()); });
    return data;
  }
  // The annotations of the first page: all of them, and those the checker marked.
  static std::pair<int, int> count(PDDoc doc) {
    return host::guarded([&] {
      PDPage page = PDModel_DocAcquirePage(doc, 0);
      int all = PDModel_PageGetNumAnnots(page), own = 0;
      for (int i = 0; i < all; ++i)
        if (AccIsOwnComment(PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, i)))) ++own;
      PDModel_PageRelease(page);
      return std::make_pair(all, own);
    });
  }
};

TEST_F(AccCommentsTest, OneSquareAndItsPopUpPerElementWithContent) {
  PDDoc doc = pdOf(openFixture("struct_checks.pdf"));
  auto data = pass(doc);
  AccCheckResults results;
  AttachStructErrorAnnots(&results, data.get());
  // Figure without alt, two nested alt, two hiding comments; the elements without content
  // (misplaced table and list elements, the empty Figure) get none.
  EXPECT_EQ(count(doc), std::make_pair(4 + 10, 10));
}

TEST_F(AccCommentsTest, NoneWhenTheDocumentRefusesComments) {
  PDDoc doc = pdOf(openFixture("struct_checks.pdf"));
  auto data = pass(doc);
  AccCheckResults results;
  results.bCannotAnnotate = 1;
  AttachStructErrorAnnots(&results, data.get());
  EXPECT_EQ(count(doc), std::make_pair(4, 0));
}

TEST_F(AccCommentsTest, ALaterCallReplacesTheEarlierComments) {
  PDDoc doc = pdOf(openFixture("struct_checks.pdf"));
  auto data = pass(doc);
  AccCheckResults results;
  AttachStructErrorAnnots(&results, data.get());
  AttachStructErrorAnnots(&results, data.get());
  EXPECT_EQ(count(doc), std::make_pair(4 + 10, 10));
}

TEST_F(AccCommentsTest, ThePageChecksPassOverTheCheckersComments) {
  PDDoc doc = pdOf(openFixture("check_findings.pdf"));
  // The comments and fields of page 0 outside the structure tree, before and after every
  // annotation of the page is given the checker's marker.
  auto listed = [&] {
    return host::guarded([&] {
      PDPage page = PDModel_DocAcquirePage(doc, 0);
      AccPageSwitches on;
      on.bHasValidStructure = 1;
      on.bCheckStruct = 1;
      on.bCheckFieldNames = 1;
      AccCheckData data(page, on, nullptr);
      CheckAnnotations(&data);
      uint32_t n = data.pStructAnnots->GetCount() + data.pFieldAnnots->GetCount();
      PDModel_PageRelease(page);
      return n;
    });
  };
  EXPECT_GT(listed(), 0u);
  host::guarded([&] {
    PDPage page = PDModel_DocAcquirePage(doc, 0);
    for (int32_t i = 0; i < PDModel_PageGetNumAnnots(page); ++i) {
      KelObj o = PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, i));
      Kel_DictPut(o, host::atom("VettlersAccCheck"),
                  Kel_NewName(Kel_GetDoc(o), 0, host::atom("Page")));
    }
    PDModel_PageRelease(page);
  });
  EXPECT_EQ(listed(), 0u);
}

// One of the page's comments as the document holds it: its shape, colour, box, title, contents
// and quadrilaterals, and its pop-up's rectangle and state.
struct Made {
  std::string subtype, title, contents;
  std::vector<double> colour, rect, quads, popup;
  bool open = false;
};

// A number as the document keeps it: four decimals.
double kept(double v) {
  return std::round(v * 10000) / 10000;
}

std::vector<double> numbersOf(QPDFObjectHandle a) {
  std::vector<double> out;
  for (int i = 0; a.isArray() && i < a.getArrayNItems(); ++i)
    out.push_back(kept(a.getArrayItem(i).getNumericValue()));
  return out;
}

std::vector<Made> madeOnFirstPage(host::kel::Document& d) {
  std::vector<Made> out;
  QPDFObjectHandle first = d.qpdf->getAllPages()[0];
  QPDFObjectHandle annots = first.getKey("/Annots");
  for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
    QPDFObjectHandle a = annots.getArrayItem(i);
    if (!a.hasKey("/VettlersAccCheck") || a.getKey("/Subtype").getName() == "/Popup") continue;
    Made m;
    m.subtype = a.getKey("/Subtype").getName();
    m.title = a.getKey("/T").getUTF8Value();
    m.contents = a.getKey("/Contents").getUTF8Value();
    m.colour = numbersOf(a.getKey("/C"));
    m.rect = numbersOf(a.getKey("/Rect"));
    m.quads = numbersOf(a.getKey("/QuadPoints"));
    QPDFObjectHandle popup = a.getKey("/Popup");
    m.popup = numbersOf(popup.getKey("/Rect"));
    m.open = popup.getKey("/Open").isBool() && popup.getKey("/Open").getBoolValue();
    out.push_back(m);
  }
  return out;
}

TEST_F(AccCommentsTest, PageFindingsBecomeTheirShapesInTheirColours) {
  host::kel::Document* doc = nullptr;
  PDEElement text = nullptr;
  PDPage page = textPage(&doc, &text);
  host::kel::Document& d = *doc;
  LSFixedRect box{};
  host::guarded([&] { PDFEditRead_ElementGetBBox(text, &box); });
  const double l = kept(box.left / 65536.0), t = kept(box.top / 65536.0),
               r = kept(box.right / 65536.0), b = kept(box.bottom / 65536.0);

  // Some text of the page has a language and some field a description (so each finding is
  // marked on its own), and every tab order there is fails (so the page gets its note).
  AccPageSwitches on;
  on.bCheckLang = on.bCheckCharEnc = on.bCheckFieldNames = on.bCheckTabOrder = 1;
  auto data = std::make_unique<AccCheckData>(page, on, nullptr);
  data->bAllTextLacksLang = data->bNoTextMapped = data->bNoFieldHasDesc = 0;
  data->bTabOrderBad = 1;
  host::guarded([&] {
    data->pLangElements->Append(text);
    data->pCharMapQuads->Append(LSFixedQuad{
        {10 << 16, 40 << 16}, {30 << 16, 40 << 16}, {10 << 16, 20 << 16}, {30 << 16, 20 << 16}});
    data->pFieldAnnots->Append(PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, 0)));
  });
  AccCheckResults results;
  host::guarded([&] { AttachErrorAnnots(&results, data.get()); });
  data.reset();

  std::vector<Made> made = madeOnFirstPage(d);
  ASSERT_EQ(made.size(), 4u);
  const std::vector<double> magenta{1, 0, 1};
  // The page's note at the top left corner of its box, open.
  EXPECT_EQ(made[0].subtype, "/Text");
  EXPECT_EQ(made[0].title, "Page-wide Accessibility Error(s)");
  char tabs[255] = {};
  host::guarded([&] { mdGetString(IDS_ACCCHECK_TABORDER_DESC, tabs, sizeof tabs); });
  EXPECT_EQ(made[0].contents, std::string(tabs) + " \r");
  EXPECT_EQ(made[0].colour, magenta);
  EXPECT_EQ(made[0].rect, (std::vector<double>{0, 772, 20, 792}));
  EXPECT_EQ(made[0].popup, (std::vector<double>{0, 692, 200, 792}));
  EXPECT_TRUE(made[0].open);
  // The text without a language: a yellow highlight of its box, its pop-up at the box's top
  // left, 200 wide and 100 high, closed.
  EXPECT_EQ(made[1].subtype, "/Highlight");
  EXPECT_EQ(made[1].title, "Language not specified");
  EXPECT_EQ(made[1].colour, (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(made[1].quads, (std::vector<double>{l, t, r, t, l, b, r, b}));
  EXPECT_EQ(made[1].popup, (std::vector<double>{l, kept(t - 100), l + 200, t}));
  EXPECT_FALSE(made[1].open);
  // The word without reliable Unicode: one orange highlight, its quadrilateral widened by 2
  // across and 5 up and down, its pop-up 50 right of and 10 below the page's top left.
  EXPECT_EQ(made[2].subtype, "/Highlight");
  EXPECT_EQ(made[2].title, "Some text doesn't map to Unicode reliably");
  EXPECT_EQ(made[2].colour, (std::vector<double>{1, 0.6667, 0.3333}));
  EXPECT_EQ(made[2].quads, (std::vector<double>{8, 45, 32, 45, 8, 15, 32, 15}));
  EXPECT_EQ(made[2].popup, (std::vector<double>{50, 682, 250, 782}));
  EXPECT_FALSE(made[2].open);
  // The field without a description: a magenta note at its rectangle's top left, closed.
  EXPECT_EQ(made[3].subtype, "/Text");
  EXPECT_EQ(made[3].title, "Needs description");
  EXPECT_EQ(made[3].colour, magenta);
  EXPECT_EQ(made[3].rect, (std::vector<double>{72, 500, 92, 520}));
  EXPECT_EQ(made[3].popup, (std::vector<double>{72, 420, 272, 520}));
  EXPECT_FALSE(made[3].open);
}

TEST_F(AccCommentsTest, ThePageNoteTellsOfTheStructureOnlyInATaggedDocument) {
  host::kel::Document* doc = nullptr;
  PDEElement text = nullptr;
  PDPage page = textPage(&doc, &text);
  char structure[255] = {}, tabs[255] = {};
  host::guarded([&] {
    mdGetString(IDS_ACCCHECK_NOTHINGSTRUCTERROR, structure, sizeof structure);
    mdGetString(IDS_ACCCHECK_TABORDER_DESC, tabs, sizeof tabs);
  });
  // Nothing of the page is in the structure, and its tab order fails.
  for (uint16_t tagged : {0, 1}) {
    SCOPED_TRACE(tagged);
    AccPageSwitches on;
    on.bCheckStruct = on.bCheckTabOrder = 1;
    auto data = std::make_unique<AccCheckData>(page, on, nullptr);
    host::guarded([&] { data->pStructElements->Append(text); });
    AccCheckResults results;
    results.bHasValidStructure = tagged;
    host::guarded([&] { AttachErrorAnnots(&results, data.get()); });
    std::vector<Made> made = madeOnFirstPage(*doc);
    ASSERT_EQ(made.size(), 1u) << "the page's note alone: every item failed";
    EXPECT_EQ(made[0].contents,
              (tagged ? std::string(structure) + " \r" : std::string()) + tabs + " \r");
  }
}

TEST_F(AccCommentsTest, ARectangleInfoGivesEachCornerFromThePagesTopLeft) {
  LVDoc lv = host::view::openViewerDocument(testenv::fixture("one_page.pdf"));
  LSFixedRect r{0x10000, 0x300000, 0x28000, -0x20000}; // 1, 48, 2.5, -2
  host::guarded([&] { UserRectToInfo(LudoView_DocGetPageView(lv), &r); });
  EXPECT_EQ(r.left, 0x10000);
  EXPECT_EQ(r.top, 792 * 0x10000 - 0x300000);
  EXPECT_EQ(r.right, 0x28000);
  EXPECT_EQ(r.bottom, 794 * 0x10000);
  host::view::closeViewerDocument(lv);
}

} // namespace
