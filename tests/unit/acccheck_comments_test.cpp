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

#include <memory>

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
    gCanAnnotate = 0;
    host::script::reset();
    gMVHFT = nullptr;
    AuditTest::TearDown();
  }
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
