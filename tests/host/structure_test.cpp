// The structure tree read side: the root and its kids, kids by kind, parents, role maps, texts
// and languages, the parent tree; and trees that loop or nest too deeply.
#include "kel_test_util.h"

#include "host/kel/objects.h"
#include "host/structure/structure.h"
#include "host/view/documents.h"
#include "hostapi/pdsread.h"

namespace {

using namespace hosttest;
using host::atom;

class StructureTest : public HostTest {
protected:
  PDDoc open(const std::string& name) {
    LVDoc v = host::view::openViewerDocument(fixture(name));
    return call([&] { return LudoView_DocGetPDDoc(v); });
  }
  KelObj rootOf(PDDoc doc) {
    KelObj root{};
    EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, &root); }), 1);
    return root;
  }
  // Kid i of the document's single top element.
  KelObj top(PDDoc doc, int32_t i) {
    KelObj document{};
    call([&] { PDSRead_StructTreeRootGetKid(rootOf(doc), 0, &document); });
    KelObj kid{};
    call([&] { return PDSRead_StructElementGetKid(document, i, &kid, nullptr, nullptr, nullptr); });
    return kid;
  }
  std::string type(KelObj e) {
    LSAtom a = call([&] { return PDSRead_StructElementGetType(e); });
    return a == LSAtomNull ? "" : host::atomText(a);
  }
  static std::string text(LSAtom a) { return a == LSAtomNull ? "(none)" : host::atomText(a); }
};

TEST_F(StructureTest, RootKidsKindsAndPages) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj root = rootOf(doc);
  EXPECT_EQ(call([&] { return PDSRead_StructTreeRootGetNumKids(root); }), 1);
  KelObj document{};
  call([&] { PDSRead_StructTreeRootGetKid(root, 0, &document); });
  EXPECT_EQ(type(document), "Document");
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(document); }), 7);

  struct Case {
    int32_t index;
    const char* type;
  } cases[] = {{0, "P"},     {1, "Figure"}, {2, "Para"}, {3, "Link"},
               {4, "Table"}, {5, "Chain1"}, {6, "Loop1"}};
  for (const Case& c : cases) {
    KelObj kid{};
    LSAtom kind = call([&] {
      return PDSRead_StructElementGetKid(document, c.index, &kid, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(text(kind), PDSKindStructElem) << c.index;
    EXPECT_EQ(type(kid), c.type) << c.index;
  }

  // An MCID kid takes the element's page; a marked-content reference its own.
  KelObj para = top(doc, 0);
  KelObj kid{}, page{};
  int32_t mcid = -2;
  EXPECT_EQ(
      text(call([&] { return PDSRead_StructElementGetKidKind(para, 0, &kid, &mcid, &page); })),
      PDSKindMarkedContent);
  EXPECT_EQ(mcid, 0);
  EXPECT_EQ(call([&] { return PDModel_PageNumberOfKelObj(page); }), 0);
  KelObj figure = top(doc, 1);
  PDEElement container = reinterpret_cast<PDEElement>(1);
  EXPECT_EQ(text(call([&] {
              return PDSRead_StructElementGetKid(figure, 0, &kid, &mcid, &container, &page);
            })),
            PDSKindMarkedContent);
  EXPECT_EQ(mcid, 0);
  ASSERT_NE(container, nullptr) << "the container of the Figure's marked content";
  EXPECT_EQ(call([&] { return PDModel_PageNumberOfKelObj(page); }), 1);

  // An object reference answers the annotation it names.
  KelObj link = top(doc, 3);
  EXPECT_EQ(
      text(call([&] { return PDSRead_StructElementGetKidKind(link, 0, &kid, &mcid, &page); })),
      PDSKindObjectRef);
  EXPECT_EQ(mcid, -1);
  EXPECT_EQ(host::atomText(call([&] { return Kel_NameValue(dget(kid, "Subtype")); })),
            std::string("Link"));
  // Zero arguments for the outputs are allowed.
  EXPECT_EQ(text(call([&] {
              return PDSRead_StructElementGetKidKind(link, 0, nullptr, nullptr, nullptr);
            })),
            PDSKindObjectRef);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(top(doc, 4)); }), 1);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(top(doc, 5)); }), 0);
}

TEST_F(StructureTest, ParentsRootsTextsAndLanguage) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj root = rootOf(doc);
  KelObj para = top(doc, 0);
  KelObj parent{};
  LSBool isRoot = 7;
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(para, &parent, &isRoot); }), 1);
  EXPECT_EQ(type(parent), "Document");
  EXPECT_EQ(isRoot, 0);
  KelObj up{};
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(parent, &up, &isRoot); }), 1);
  EXPECT_EQ(isRoot, 1);
  EXPECT_TRUE(call([&] { return Kel_Equal(up, root); }));
  EXPECT_TRUE(call([&] { return Kel_Equal(PDSRead_StructElementGetRoot(para), root); }));

  EXPECT_EQ(call([&] { return PDSRead_StructElementHasLang(para); }), 1);
  EXPECT_EQ(call([&] { return PDSRead_StructElementHasLang(top(doc, 1)); }), 0);

  KelObj figure = top(doc, 1);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetAlt(figure, nullptr, 0); }), 10);
  char small[5];
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetAlt(figure, small, sizeof small); }), 10);
  EXPECT_STREQ(small, "A bl");
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetActualText(figure, nullptr, 0); }), 0);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetActualText(top(doc, 2), nullptr, 0); }), 5);
}

TEST_F(StructureTest, RoleMapsFollowChainsToAStandardTypeAndEndOnLoops) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj map{};
  ASSERT_EQ(call([&] { return PDSRead_StructTreeRootGetRoleMap(rootOf(doc), &map); }), 1);
  struct Case {
    const char* type;
    const char* mapped;
  } cases[] = {{"Para", "P"},
               {"Chain1", "Figure"},
               {"Chain2", "Figure"},
               {"Figure", "(none)"},
               {"Unknown", "(none)"}};
  for (const Case& c : cases)
    EXPECT_EQ(text(call([&] { return PDSRead_RoleMapGetMapping(map, atom(c.type)); })), c.mapped)
        << c.type;
  // A loop ends at the chain's bound with a type of the loop.
  std::string looped = text(call([&] { return PDSRead_RoleMapGetMapping(map, atom("Loop1")); }));
  EXPECT_TRUE(looped == "Loop1" || looped == "Loop2") << looped;
}

TEST_F(StructureTest, OwnersOfAnnotationsAndMarkedContentThroughTheParentTree) {
  PDDoc doc = open("struct_tagged.pdf");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  KelObj page1 = firstPage(kd);
  KelObj link = aget(dget(page1, "Annots"), 0);
  EXPECT_EQ(type(call([&] { return PDSRead_AnnotGetStructElement(link); })), "Link");
  // Something with no /StructParent has no owner.
  EXPECT_EQ(call([&] { return Kel_GetType(PDSRead_AnnotGetStructElement(page1)); }), KelNull);

  host::kel::Resolved r = host::kel::resolve(page1);
  auto owner = [&](int mcid) {
    QPDFObjectHandle e = host::structure::ownerOfMarkedContent(*r.doc, r.object, mcid);
    return e.isNull() ? std::string() : e.getKey("/S").getName();
  };
  EXPECT_EQ(owner(0), "/P");
  EXPECT_EQ(owner(1), "/Para");
  EXPECT_EQ(owner(2), "");
  EXPECT_EQ(owner(-1), "");
}

TEST_F(StructureTest, BadArgumentsRaise) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj para = top(doc, 0);
  EXPECT_EQ(
      raised([&] { PDSRead_StructElementGetKid(para, 1, nullptr, nullptr, nullptr, nullptr); }),
      LSErrBadParameter);
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetKidKind(para, -1, nullptr, nullptr, nullptr); }),
            LSErrBadParameter);
  KelObj number = dget(para, "K");
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetType(number); }), LSErrPDFBadObject);
}

TEST_F(StructureTest, DocumentsWithoutAValidTree) {
  struct Case {
    const char* file;
  } cases[] = {{"one_page.pdf"}, {"struct_loops.pdf"}, {"struct_deep.pdf"}};
  for (const Case& c : cases) {
    PDDoc doc = open(c.file);
    KelObj root{1, 1};
    EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, &root); }), 0) << c.file;
    EXPECT_EQ(call([&] { return Kel_GetType(root); }), KelNull) << c.file;
    EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 0) << c.file;
  }
}

TEST_F(StructureTest, ParentChainsThatLoopOrNestTooDeeplyRaise) {
  PDDoc loops = open("struct_loops.pdf");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(loops); });
  KelObj root = dget(catalogOf(kd), "StructTreeRoot");
  KelObj c = aget(dget(root, "K"), 1);
  KelObj parent{};
  LSBool isRoot = 0;
  std::string message;
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetParent(c, &parent, &isRoot); }, &message),
            LSErrStructTreeShape);
  EXPECT_NE(message.find("loops"), std::string::npos) << message;
  // A, whose parent is the root, is fine even though its kids loop.
  KelObj a = aget(dget(root, "K"), 0);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(a, &parent, &isRoot); }), 1);
  EXPECT_EQ(isRoot, 1);

  PDDoc deep = open("struct_deep.pdf");
  KelDoc dk = call([&] { return PDModel_DocGetKelDoc(deep); });
  KelObj e = dget(catalogOf(dk), "StructTreeRoot");
  for (int i = 0; i < 2000; ++i)
    e = dget(e, "K");
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetParent(e, &parent, &isRoot); }),
            LSErrStructTreeShape);
  // Within the bound, the walk answers.
  KelObj shallow = dget(dget(dget(catalogOf(dk), "StructTreeRoot"), "K"), "K");
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(shallow, &parent, &isRoot); }), 1);
}

} // namespace
