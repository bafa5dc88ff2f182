// Shadows of objects: shared records, the move into the private document when a PDF document
// is about to be closed or saved, objects of no PDF document, and the factory's life.
#include "host/files/paths.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "host/view/docevents.h"
#include "host/view/documents.h"
#include "host/view/windows.h"
#include "plugin/script/CKelObjShadow.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <string>
#include <unistd.h>

namespace {

using host::kel::Document;

bool same(KelObj a, KelObj b) {
  return a.a == b.a && a.b == b.b;
}
bool isNull(KelObj a) {
  return a.a == 0 && a.b == 0;
}

class ShadowTest : public testenv::LibraryTest {
protected:
  void TearDown() override {
    CKelObjShadowDataFactory::Shutdown();
    host::view::closeAllViewerDocuments();
    host::kel::closeAllDocuments();
    LibraryTest::TearDown();
  }
  LVDoc open(const char* name) { return host::view::openViewerDocument(testenv::fixture(name)); }
  static Document& doc(LVDoc lv) { return host::kel::documentOf(lv); }
  static KelObj firstPage(LVDoc lv) {
    Document& d = doc(lv);
    return host::kel::wrap(d, d.qpdf->getAllPages().at(0));
  }
  static KelDoc docOf(KelObj obj) {
    KelDoc d = nullptr;
    EXPECT_EQ(testenv::raisedBy([&] { d = Kel_GetDoc(obj); }), 0u);
    return d;
  }
  static std::string typeOf(KelObj obj) {
    return host::kel::resolve(obj).object.getKey("/Type").unparse();
  }
  static KelDoc privateDoc() {
    return sCKelObjShadowDataFactory ? sCKelObjShadowDataFactory->privateKelDoc() : nullptr;
  }
  static void assign(CKelObjShadow& s, KelObj obj) {
    ASSERT_EQ(testenv::raisedBy([&] { s = obj; }), 0u);
  }
};

TEST_F(ShadowTest, ShadowsOfOneObjectShareARecordAndNullOnesTouchNothing) {
  LVDoc lv = open("one_page.pdf");
  KelObj page = firstPage(lv);
  {
    CKelObjShadow a, b;
    assign(a, page);
    b = a;
    CKelObjShadow c(b);
    EXPECT_EQ(sCKelObjShadowDataFactory->records(), 1u);
    {
      CKelObjShadow d;
      assign(d, page);
      EXPECT_EQ(sCKelObjShadowDataFactory->records(), 1u);
    }
    EXPECT_TRUE(same(a.getKelObj(), page)); // the object itself while its document is open
    EXPECT_TRUE(same(c.getKelObj(), page));

    CKelObjShadow none, null;
    assign(null, KelObj{0, 0});
    EXPECT_TRUE(isNull(none.getKelObj()));
    EXPECT_TRUE(isNull(null.getKelObj()));
    EXPECT_EQ(privateDoc(), nullptr);
  }
  EXPECT_EQ(sCKelObjShadowDataFactory, nullptr); // gone with its last record
  EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_DOC_WILL_CLOSE), 0);
  EXPECT_EQ(host::view::idleProcs(), 0);
}

// Closing moves only that document's objects; saving too, and the document stays open.
TEST_F(ShadowTest, ShadowsOutliveTheCloseAndTheSaveOfTheirDocument) {
  struct Case {
    bool save;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    LVDoc first = open("one_page.pdf");
    LVDoc other = open("annots_links.pdf");
    KelObj page = firstPage(first), otherPage = firstPage(other);
    CKelObjShadow s, t;
    assign(s, page);
    assign(t, otherPage);
    EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_DOC_WILL_CLOSE), 1);
    EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_DOC_WILL_SAVE), 1);
    if (c.save) {
      std::string target = host::files::tempFolder() + "/saved.pdf";
      host::view::savePDDoc(doc(first), target);
      ::unlink(target.c_str());
    } else {
      host::view::closeViewerDocument(first);
    }
    KelObj moved = s.getKelObj();
    EXPECT_FALSE(same(moved, page)) << c.save;
    EXPECT_EQ(docOf(moved), privateDoc());
    EXPECT_EQ(typeOf(moved), "/Page");
    EXPECT_TRUE(same(t.getKelObj(), otherPage)); // another document's shadow is untouched
    EXPECT_EQ(sCKelObjShadowDataFactory->records(), 2u);
    EXPECT_EQ(sCKelObjShadowDataFactory->privateUseCount(), 1);
    host::view::closeViewerDocument(other);
    EXPECT_EQ(docOf(t.getKelObj()), privateDoc());
    if (c.save) host::view::closeViewerDocument(first);
    EXPECT_EQ(docOf(s.getKelObj()), privateDoc());              // moved once, never again
    EXPECT_EQ(sCKelObjShadowDataFactory->privateUseCount(), 2); // one per copy
  }
}

TEST_F(ShadowTest, AnObjectOfNoPDFDocumentIsCopiedAtOnceAndTheCopyGoesWithItsShadows) {
  KelDoc scratch = nullptr;
  KelObj dict{0, 0};
  ASSERT_EQ(testenv::raisedBy([&] {
              scratch = Kel_DocNew(0);
              dict = Kel_NewDict(scratch, 1, 0);
              Kel_DictPut(dict, Core_Atom("Type"), Kel_NewName(scratch, 0, Core_Atom("Mark")));
            }),
            0u);
  KelObj handle = dict;
  CKelObjShadow s;
  assign(s, handle);
  EXPECT_TRUE(same(handle, dict)); // the caller's handle is not changed
  KelObj copy = s.getKelObj();
  EXPECT_FALSE(same(copy, dict));
  EXPECT_EQ(docOf(copy), privateDoc());
  EXPECT_EQ(typeOf(copy), "/Mark");
  ASSERT_EQ(testenv::raisedBy([&] { Kel_DocClose(scratch); }), 0u);
  EXPECT_EQ(typeOf(s.getKelObj()), "/Mark"); // the source may go

  // Someone else holds the private document: the factory stays until the idle call after the
  // release, which closes the document.
  KelDoc held = CKelObjShadow::acquireTempKelDoc();
  s = CKelObjShadow();
  ASSERT_NE(sCKelObjShadowDataFactory, nullptr);
  EXPECT_EQ(sCKelObjShadowDataFactory->records(), 0u);
  EXPECT_EQ(privateDoc(), held);
  EXPECT_EQ(host::kel::resolve(copy).object.isNull(), true); // the copy was destroyed
  host::view::runIdle();
  EXPECT_EQ(privateDoc(), held); // still held
  CKelObjShadow::releaseTempKelDoc();
  host::view::runIdle();
  EXPECT_EQ(sCKelObjShadowDataFactory, nullptr);
  EXPECT_NE(testenv::raisedBy([&] { Kel_GetType(copy); }), 0u); // its document is closed

  // A new shadow makes a new factory, registered again.
  LVDoc lv = open("one_page.pdf");
  CKelObjShadow again;
  assign(again, firstPage(lv));
  EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_DOC_WILL_CLOSE), 1);
  EXPECT_EQ(host::view::idleProcs(), 1);
}

// A shadow given its own object, directly or as a shadow, keeps it, even when the object lives
// only in the private document.
TEST_F(ShadowTest, AssigningAShadowItselfKeepsItsObject) {
  LVDoc lv = open("one_page.pdf");
  CKelObjShadow s;
  assign(s, firstPage(lv));
  host::view::closeViewerDocument(lv);
  KelObj copy = s.getKelObj();
  ASSERT_EQ(docOf(copy), privateDoc());
  CKelObjShadow& alias = s;
  s = alias;
  assign(s, s.getKelObj());
  EXPECT_TRUE(same(s.getKelObj(), copy));
  EXPECT_EQ(typeOf(s.getKelObj()), "/Page");
  EXPECT_EQ(sCKelObjShadowDataFactory->records(), 1u);
  EXPECT_EQ(sCKelObjShadowDataFactory->privateUseCount(), 1);
}

// The library stops while shadows live: they denote nothing and go without touching the host.
TEST_F(ShadowTest, ShadowsLeftWhenTheFactoryStopsDenoteTheNullObject) {
  LVDoc lv = open("one_page.pdf");
  CKelObjShadow s, t;
  assign(s, firstPage(lv));
  t = s;
  CKelObjShadowDataFactory::Shutdown();
  EXPECT_EQ(sCKelObjShadowDataFactory, nullptr);
  EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_DOC_WILL_CLOSE), 0);
  EXPECT_TRUE(isNull(s.getKelObj()));
  host::view::closeViewerDocument(lv);
  EXPECT_TRUE(isNull(t.getKelObj()));
  s = CKelObjShadow();
  EXPECT_EQ(sCKelObjShadowDataFactory, nullptr); // a stale record makes no new factory
}

} // namespace
