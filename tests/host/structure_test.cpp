// The structure tree read side: the root and its kids, kids by kind, parents, role maps, texts
// and languages, the parent tree and its index; trees that loop or nest deeply, elements with
// many kids, and trees of any size.
#include "kel_test_util.h"

#include "host/kel/objects.h"
#include "host/structure/structure.h"
#include "host/view/documents.h"
#include "hostapi/pdsread.h"

namespace {

using namespace hosttest;
using host::atom;

// Each test opens a fixture PDF through the viewer and asks its questions of the resulting PDDoc
// through the exported PDSRead calls. The calls go through call(), or through raised() where an
// error code is the expected answer. The helpers below start from the root and reach an element by
// its place among the kids.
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
    // The kid stays a zeroed KelObj until the second call fills it. The three null arguments are
    // outputs that this helper has no use for.
    KelObj document{};
    call([&] { PDSRead_StructTreeRootGetKid(rootOf(doc), 0, &document); });
    KelObj kid{};
    call([&] { return PDSRead_StructElementGetKid(document, i, &kid, nullptr, nullptr, nullptr); });
    return kid;
  }
  std::string type(KelObj e) {
    // A null atom becomes an empty string here, so atomText is not asked for the text of no atom.
    LSAtom a = call([&] { return PDSRead_StructElementGetType(e); });
    return a == LSAtomNull ? "" : host::atomText(a);
  }
  // The word "(none)" lets a table of expected strings hold the cases without an answer beside the
  // others.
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

  // The order of this table is the order of the kids in the fixture. Other tests rely on the same
  // places through top(): 0 is the paragraph, 1 the Figure, 3 the Link and 4 the Table.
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
  // The start value is neither 0, which is a real MCID, nor -1, which stands for no MCID, so
  // either answer shows that the call wrote it.
  int32_t mcid = -2;
  EXPECT_EQ(
      text(call([&] { return PDSRead_StructElementGetKidKind(para, 0, &kid, &mcid, &page); })),
      PDSKindMarkedContent);
  EXPECT_EQ(mcid, 0);
  // Page numbers count from 0, so this is the first page, and the 1 expected for the Figure's
  // content below is the second.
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
  // An object reference has no MCID and answers -1. The variable still held 0 from the Figure, so
  // the output is written for this kind of kid too.
  EXPECT_EQ(mcid, -1);
  EXPECT_EQ(host::atomText(call([&] { return Kel_NameValue(dget(kid, "Subtype")); })),
            std::string("Link"));
  // Zero arguments for the outputs are allowed.
  EXPECT_EQ(text(call([&] {
              return PDSRead_StructElementGetKidKind(link, 0, nullptr, nullptr, nullptr);
            })),
            PDSKindObjectRef);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(top(doc, 4)); }), 1);
  // An element without kids answers 0 and does not raise.
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(top(doc, 5)); }), 0);
}

TEST_F(StructureTest, ParentsRootsTextsAndLanguage) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj root = rootOf(doc);
  KelObj para = top(doc, 0);
  KelObj parent{};
  // The 7 is neither of the two answers, so the 0 checked below must have been written by the
  // call.
  LSBool isRoot = 7;
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(para, &parent, &isRoot); }), 1);
  EXPECT_EQ(type(parent), "Document");
  EXPECT_EQ(isRoot, 0);
  // One step further up is the tree root itself. It is handed out as the parent like an element
  // would be, and isRoot is what tells the two cases apart.
  KelObj up{};
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(parent, &up, &isRoot); }), 1);
  EXPECT_EQ(isRoot, 1);
  EXPECT_TRUE(call([&] { return Kel_Equal(up, root); }));
  EXPECT_TRUE(call([&] { return Kel_Equal(PDSRead_StructElementGetRoot(para), root); }));

  EXPECT_EQ(call([&] { return PDSRead_StructElementHasLang(para); }), 1);
  EXPECT_EQ(call([&] { return PDSRead_StructElementHasLang(top(doc, 1)); }), 0);

  KelObj figure = top(doc, 1);
  // With a null buffer the call writes nothing and answers the length of the text, so a caller can
  // ask first and allocate afterwards.
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetAlt(figure, nullptr, 0); }), 10);
  // Five bytes have room for four characters and the ending zero, so "A bl" is what fits. The
  // answer is still the full length of 10, which is how a caller learns that the text was cut.
  char small[5];
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetAlt(figure, small, sizeof small); }), 10);
  EXPECT_STREQ(small, "A bl");
  // A missing text answers 0 and does not raise.
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetActualText(figure, nullptr, 0); }), 0);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetActualText(top(doc, 2), nullptr, 0); }), 5);
}

TEST_F(StructureTest, RoleMapsFollowChainsToAStandardTypeAndEndOnLoops) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj map{};
  ASSERT_EQ(call([&] { return PDSRead_StructTreeRootGetRoleMap(rootOf(doc), &map); }), 1);
  // Both Chain names end at Figure. Figure itself and a name that the map does not hold give the
  // null atom, which text() shows as "(none)", so a caller must be ready for a type without a
  // mapping.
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
  // Which of the two names comes out depends on how many steps the bound allows, so either is
  // accepted. What matters is that the walk ends.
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

  // ownerOfMarkedContent belongs to the host and takes a QPDF handle, not a KelObj, so the page is
  // resolved to its document and object first.
  host::kel::Resolved r = host::kel::resolve(page1);
  // A null owner becomes an empty string. QPDF's getName keeps the slash of a name, hence "/P"
  // here where type() gives "P".
  auto owner = [&](int mcid) {
    QPDFObjectHandle e = host::structure::ownerOfMarkedContent(*r.doc, r.object, mcid);
    return e.isNull() ? std::string() : e.getKey("/S").getName();
  };
  EXPECT_EQ(owner(0), "/P");
  EXPECT_EQ(owner(1), "/Para");
  // An MCID without an entry for this page and a negative one both answer null, without an error.
  EXPECT_EQ(owner(2), "");
  EXPECT_EQ(owner(-1), "");
}

TEST_F(StructureTest, BadArgumentsRaise) {
  PDDoc doc = open("struct_tagged.pdf");
  KelObj para = top(doc, 0);
  // The paragraph has one kid, so index 1 is the first one past the end. It raises even though no
  // output is asked for.
  EXPECT_EQ(
      raised([&] { PDSRead_StructElementGetKid(para, 1, nullptr, nullptr, nullptr, nullptr); }),
      LSErrBadParameter);
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetKidKind(para, -1, nullptr, nullptr, nullptr); }),
            LSErrBadParameter);
  // The paragraph's /K holds its marked content and is not an element, so asking for its type
  // raises instead of answering the null atom.
  KelObj number = dget(para, "K");
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetType(number); }), LSErrPDFBadObject);
}

TEST_F(StructureTest, DocumentsWithoutAValidTree) {
  struct Case {
    const char* file;
  } cases[] = {{"one_page.pdf"}, {"struct_loops.pdf"}, {"struct_kid_loop.pdf"}};
  for (const Case& c : cases) {
    PDDoc doc = open(c.file);
    // The root starts out nonzero, so the null object expected below shows that the call clears
    // its output when it answers 0.
    KelObj root{1, 1};
    EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, &root); }), 0) << c.file;
    EXPECT_EQ(call([&] { return Kel_GetType(root); }), KelNull) << c.file;
    EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 0) << c.file;
  }
}

TEST_F(StructureTest, ParentChainsThatLoopOrNestTooDeeplyRaise) {
  PDDoc loops = open("struct_loops.pdf");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(loops); });
  // The root is taken from the catalog directly, because PDSRead_GetStructTreeRoot answers 0 for
  // this file and hands out no root.
  KelObj root = dget(catalogOf(kd), "StructTreeRoot");
  KelObj c = aget(dget(root, "K"), 1);
  KelObj parent{};
  LSBool isRoot = 0;
  std::string message;
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetParent(c, &parent, &isRoot); }, &message),
            LSErrStructTreeShape);
  // A loop and a chain that is too deep raise the same code, so the message is what shows that the
  // loop was recognised as one.
  EXPECT_NE(message.find("loops"), std::string::npos) << message;
  // A, whose parent is the root, is fine even though its kids loop.
  KelObj a = aget(dget(root, "K"), 0);
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(a, &parent, &isRoot); }), 1);
  EXPECT_EQ(isRoot, 1);

  PDDoc deep = open("struct_deep.pdf");
  KelDoc dk = call([&] { return PDModel_DocGetKelDoc(deep); });
  KelObj e = dget(catalogOf(dk), "StructTreeRoot");
  // Each /K in this fixture is the next element itself and not an array. Starting at the root,
  // 2000 steps end at the innermost element.
  for (int i = 0; i < 2000; ++i)
    e = dget(e, "K");
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetParent(e, &parent, &isRoot); }),
            LSErrStructTreeShape);
  // Within the bound, the walk answers.
  KelObj shallow = dget(dget(dget(catalogOf(dk), "StructTreeRoot"), "K"), "K");
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(shallow, &parent, &isRoot); }), 1);
}

TEST_F(StructureTest, AnswersFollowChangesOfTheTree) {
  // Every answer is asked once before its change, so that one kept from before would show.
  PDDoc doc = open("struct_tagged.pdf");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  KelObj root = rootOf(doc);
  KelObj document{};
  call([&] { PDSRead_StructTreeRootGetKid(root, 0, &document); });
  KelObj para = top(doc, 0), table = top(doc, 4);
  auto name = [&](const char* n) { return call([&] { return Kel_NewName(kd, 0, atom(n)); }); };
  // These edits go through the Kel calls, as a plug-in's would, and the test tells the read side
  // nothing more about them.
  auto put = [&](KelObj dict, const char* key, KelObj value) {
    call([&] { Kel_DictPut(dict, atom(key), value); });
  };
  auto parentOf = [&](KelObj e, LSBool* isRoot) {
    KelObj parent{};
    call([&] { return PDSRead_StructElementGetParent(e, &parent, isRoot); });
    return parent;
  };
  // The page of kid i of e, as a page number.
  auto kidPage = [&](KelObj e, int32_t i) {
    KelObj page{};
    call([&] { return PDSRead_StructElementGetKidKind(e, i, nullptr, nullptr, &page); });
    return call([&] { return PDModel_PageNumberOfKelObj(page); });
  };
  auto alt = [&](KelObj e) {
    return call([&] { return PDSRead_StructElementGetAlt(e, nullptr, 0); });
  };

  EXPECT_EQ(type(para), "P");
  // The new type is read through the same KelObj as before, so a handle taken before an edit goes
  // on naming the changed dictionary.
  put(para, "S", name("H1"));
  EXPECT_EQ(type(para), "H1");

  EXPECT_EQ(alt(para), 0);
  call([&] { put(para, "Alt", Kel_NewString(kd, 0, "Hi", 2)); });
  EXPECT_EQ(alt(para), 2);
  call([&] { Kel_DictRemove(para, atom("Alt")); });
  EXPECT_EQ(alt(para), 0);

  LSBool isRoot = 7;
  EXPECT_TRUE(call([&] { return Kel_Equal(parentOf(para, &isRoot), document); }));
  EXPECT_EQ(isRoot, 0);
  // Only /P changes here; the paragraph stays kid 0 of the document element. The parent that is
  // answered therefore comes from /P and not from the /K that lists the element.
  put(para, "P", table);
  EXPECT_TRUE(call([&] { return Kel_Equal(parentOf(para, &isRoot), table); }));
  put(para, "P", root);
  parentOf(para, &isRoot);
  EXPECT_EQ(isRoot, 1);
  // A chain that was fine and now loops.
  put(para, "P", table);
  parentOf(para, &isRoot);
  // The paragraph already names the table as its parent, so this closes the chain paragraph,
  // table, paragraph. The edit is on the table and not on the element asked about, so an answer
  // kept for the paragraph has to give way to a change further up its chain.
  put(table, "P", para);
  // The chain is checked even when the caller wants neither output.
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetParent(para, nullptr, nullptr); }),
            LSErrStructTreeShape);

  // Page index 1 is the second page.
  KelObj page2 = call([&] { return PDModel_PageGetKelObj(PDModel_DocAcquirePage(doc, 1)); });
  EXPECT_EQ(kidPage(document, 0), 0);
  EXPECT_EQ(kidPage(para, 0), 0);
  // One /Pg moves two answers. As a kid of the document element the paragraph answers its own
  // page, and its marked content takes the page from it.
  put(para, "Pg", page2);
  EXPECT_EQ(kidPage(document, 0), 1);
  EXPECT_EQ(kidPage(para, 0), 1);

  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(document); }), 7);
  // Index 6 is the last of the seven kids, so the places used by top() stay as they were.
  call([&] { Kel_ArrayRemoveAt(dget(document, "K"), 6); });
  EXPECT_EQ(call([&] { return PDSRead_StructElementGetNumKids(document); }), 6);

  KelObj map{};
  ASSERT_EQ(call([&] { return PDSRead_StructTreeRootGetRoleMap(root, &map); }), 1);
  EXPECT_EQ(text(call([&] { return PDSRead_RoleMapGetMapping(map, atom("Para")); })), "P");
  // The map is the KelObj fetched before the edit; the lookup through it must read the new entry
  // and not a chain worked out earlier.
  put(map, "Para", name("Span"));
  EXPECT_EQ(text(call([&] { return PDSRead_RoleMapGetMapping(map, atom("Para")); })), "Span");
  call([&] { Kel_DictRemove(root, atom("RoleMap")); });
  EXPECT_EQ(call([&] { return PDSRead_StructTreeRootGetRoleMap(root, &map); }), 0);

  // A kid loop makes the tree invalid; taking it away makes it valid again.
  KelObj td = dget(aget(dget(table, "K"), 0), "K");
  put(td, "K", table);
  EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 0);
  call([&] { Kel_DictRemove(td, atom("K")); });
  // The paragraph and the table still name each other in /P at this point, so the tree counts as
  // valid by its kids alone. A looping parent chain is reported by the parent call instead.
  EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 1);

  // A kid asked again after its element's /K changed is the new one.
  auto kid = [&](KelObj e, int32_t i) {
    KelObj k{};
    call([&] { return PDSRead_StructElementGetKid(e, i, &k, nullptr, nullptr, nullptr); });
    return k;
  };
  EXPECT_TRUE(call([&] { return Kel_Equal(kid(document, 0), para); }));
  // /K may be a single element in place of an array. The table is then kid 0, and index 1, which
  // was good a moment ago, is past the end.
  put(document, "K", table);
  EXPECT_TRUE(call([&] { return Kel_Equal(kid(document, 0), table); }));
  EXPECT_EQ(
      raised([&] { PDSRead_StructElementGetKid(document, 1, nullptr, nullptr, nullptr, nullptr); }),
      LSErrBadParameter);
}

TEST_F(StructureTest, AChainsBoundHoldsWhateverOrderItsElementsAreAskedIn) {
  // Element d of the 2000 nested ones (1 under the root) has a parent chain of d - 1 elements
  // above its parent's own: the walk answers up to element 1025, and refuses the others.
  struct Order {
    const char* name;
    std::vector<int> depths;
  };
  std::vector<int> up, down, mixed;
  for (int d = 1; d <= 2000; ++d) {
    up.push_back(d);
    down.push_back(2001 - d);
    // The product is reduced to 0 to 1999 and moved up by one, so it stays within the depths. The
    // first three are 798, 1595 and 392, and the last, for d = 2000, is 1.
    mixed.push_back(1 + (d * 797) % 2000); // 797 is prime to 2000: every depth once
  }
  for (const Order& order : {Order{"down", down}, Order{"up", up}, Order{"mixed", mixed}}) {
    // The file is opened anew for each order, so that nothing remembered in one round can help or
    // spoil the next.
    KelDoc kd = openKel("struct_deep.pdf");
    // The root sits at index 0, so at[d] is element d without any shift.
    std::vector<KelObj> at{dget(catalogOf(kd), "StructTreeRoot")};
    for (int d = 1; d <= 2000; ++d)
      at.push_back(dget(at.back(), "K"));
    for (int d : order.depths) {
      LSBool isRoot = 0;
      // Element 1025 has the 1024 elements 1 to 1024 between itself and the root and is the last
      // to be answered. Element 1026 has one more and is refused.
      if (d <= 1025)
        EXPECT_EQ(call([&] { return PDSRead_StructElementGetParent(at[d], nullptr, &isRoot); }), 1)
            << order.name << " " << d;
      else
        EXPECT_EQ(raised([&] { PDSRead_StructElementGetParent(at[d], nullptr, nullptr); }),
                  LSErrStructTreeShape)
            << order.name << " " << d;
    }
    // openKel gives a document without a viewer around it, so the test closes it itself.
    call([&] { Kel_DocClose(kd); });
  }
}

} // namespace

namespace {

using namespace hosttest;

// These tests need trees that are too large or too odd for the small fixture. Some build them in
// memory through QPDF, below the Kel calls, and then call touch() on the document so that its
// answers are worked out again.
class StructureScaleTest : public HostTest {
protected:
  PDDoc open(const std::string& name) {
    LVDoc v = host::view::openViewerDocument(fixture(name));
    return call([&] { return LudoView_DocGetPDDoc(v); });
  }
  static host::kel::Document& docOf(PDDoc pd) { return host::kel::documentOf(pd); }
  // The parent-tree entry of key as its string, "-" for none.
  static std::string entry(host::kel::Document& d, long long key) {
    QPDFObjectHandle e = call([&] { return host::structure::parentTreeEntry(d, key); });
    return e.isString() ? e.getStringValue() : "-";
  }
};

TEST_F(StructureScaleTest, DeepTreesAreValid) {
  // Depth does not make a tree invalid: what the checker does not follow, it says so itself.
  for (const char* file : {"struct_deep.pdf", "struct_too_deep.pdf"}) {
    PDDoc doc = open(file);
    EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 1) << file;
  }
}

TEST_F(StructureScaleTest, ATreeOfMoreThanAMillionElementsIsValid) {
  // 2^20 elements, each a direct dictionary of its own, under one element; then a loop
  // at the very end still makes the tree invalid.
  PDDoc doc = open("struct_tagged.pdf");
  host::kel::Document& d = docOf(doc);
  QPDFObjectHandle top = call([&] {
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (int i = 0; i < (1 << 20); ++i)
      kids.appendItem(QPDFObjectHandle::newDictionary());
    // The parent is an indirect object so that it can be put among its own kids further down, as a
    // reference.
    QPDFObjectHandle e = d.qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    e.replaceKey("/K", kids);
    d.qpdf->getRoot().getKey("/StructTreeRoot").replaceKey("/K", e);
    return e;
  });
  // The edit went straight to QPDF and past the Kel calls, so the document has to be told of it.
  // Otherwise an answer from before the edit could be given again.
  d.touch();
  EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 1);
  // The loop is the last of 1048577 kids, so a check that gave up part of the way through would
  // still call the tree valid.
  call([&] { top.getKey("/K").appendItem(top); });
  d.touch();
  EXPECT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, nullptr); }), 0);
}

TEST_F(StructureScaleTest, AnElementWithTwentyThousandKids) {
  PDDoc doc = open("struct_many_kids.pdf");
  KelObj root{};
  ASSERT_EQ(call([&] { return PDSRead_GetStructTreeRoot(doc, &root); }), 1);
  KelObj figure{};
  call([&] { PDSRead_StructTreeRootGetKid(root, 0, &figure); });
  const int32_t n = call([&] { return PDSRead_StructElementGetNumKids(figure); });
  ASSERT_EQ(n, 20000);
  KelObj page0 = call([&] { return PDModel_PageGetKelObj(PDModel_DocAcquirePage(doc, 0)); });
  // The kids are asked one by one by index. If every call counted from the first kid again, the
  // loop would take about 200 million steps (20000 * 20001 / 2), so the time this test needs is
  // part of what it shows.
  for (int32_t i = 0; i < n; ++i) {
    KelObj kid{}, page{};
    int32_t mcid = -2;
    LSAtom kind =
        call([&] { return PDSRead_StructElementGetKidKind(figure, i, &kid, &mcid, &page); });
    // ASSERT ends the loop at the first wrong kid, where EXPECT could print thousands of failures.
    ASSERT_EQ(std::string(host::atomText(kind)), PDSKindMarkedContent) << i;
    ASSERT_EQ(mcid, i);
    ASSERT_TRUE(call([&] { return Kel_Equal(page, page0); })) << i;
  }
  // The count itself is the first index past the end.
  EXPECT_EQ(raised([&] { PDSRead_StructElementGetKidKind(figure, n, nullptr, nullptr, nullptr); }),
            LSErrBadParameter);
}

TEST_F(StructureScaleTest, TheParentTreeIndexHonoursLimitsAndEndsOnLoops) {
  host::kel::Document& d = docOf(open("struct_number_tree.pdf"));
  struct Case {
    long long key;
    const char* entry;
  } cases[] = {
      {0, "e0"},   {3, "e3"},   {5, "e5"}, // keys out of order; of two 3s the first
      {12, "-"},                           // beyond its leaf's limits
      {10, "e10"}, {15, "e15"}, {25, "-"}, // 25 is beyond the limits of the leaf's parent
      {30, "e30"}, {9, "-"},    {-1, "-"}, // a name for a key, and a lone value, are skipped
  };
  for (const Case& c : cases)
    EXPECT_EQ(entry(d, c.key), c.entry) << c.key;
}

TEST_F(StructureScaleTest, AHugeFlatParentTree) {
  host::kel::Document& d = docOf(open("struct_tagged.pdf"));
  call([&] {
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    // The keys run downwards from 199999 to 0, against the order a number tree should have. A
    // binary search over the array as it stands would miss them, so the lookup must not rely on
    // the order in the file.
    for (int i = 0; i < 200000; ++i) {
      nums.appendItem(QPDFObjectHandle::newInteger(199999 - i));
      nums.appendItem(QPDFObjectHandle::newString("e" + std::to_string(199999 - i)));
    }
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", nums);
    d.qpdf->getRoot().getKey("/StructTreeRoot").replaceKey("/ParentTree", tree);
  });
  d.touch();
  // Key 0 is the last pair of the array and 199999 the first, with one key from the middle between
  // them.
  for (long long key : {0LL, 1LL, 123456LL, 199999LL})
    EXPECT_EQ(entry(d, key), "e" + std::to_string(key));
  EXPECT_EQ(entry(d, 200000), "-");
}

TEST_F(StructureScaleTest, TheIndexFollowsChangesToTheParentTreeOnly) {
  PDDoc doc = open("struct_tagged.pdf");
  host::kel::Document& d = docOf(doc);
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  KelObj page1 = firstPage(kd);
  KelObj link = aget(dget(page1, "Annots"), 0);
  // The owner is asked through the exported call, which finds it by the annotation's entry in the
  // parent tree. The answer is the owner's type, or "-" when there is none.
  auto owner = [&] {
    KelObj e = call([&] { return PDSRead_AnnotGetStructElement(link); });
    if (call([&] { return Kel_GetType(e); }) == KelNull) return std::string("-");
    return std::string(host::atomText(call([&] { return Kel_NameValue(dget(e, "S")); })));
  };
  EXPECT_EQ(owner(), "Link");
  // The address is kept for comparison and is not read through. It tells whether a later lookup
  // used the same index or made another.
  const void* index = d.parentTreeIndex.get();
  ASSERT_NE(index, nullptr);

  // Changes elsewhere keep the index: a comment, a key of a page, new objects.
  call([&] { Kel_DictPut(page1, host::atom("Rotate"), Kel_NewInteger(kd, 0, 90)); });
  call([&] { Kel_NewDict(kd, 1, 1); });
  EXPECT_EQ(owner(), "Link");
  EXPECT_EQ(d.parentTreeIndex.get(), index);

  // The leaf that holds key 2 now names the Figure (the document's second element).
  KelObj root = dget(catalogOf(kd), "StructTreeRoot");
  KelObj figure = aget(dget(dget(root, "K"), "K"), 1);
  KelObj leaf2 = aget(dget(dget(root, "ParentTree"), "Kids"), 1);
  // /Nums holds keys and values in turn, so place 1 is the value that belongs to the key at place
  // 0. The key stays as it is.
  call([&] { Kel_ArrayPut(dget(leaf2, "Nums"), 1, figure); });
  // A name-tree lookup between the change and the next parent-tree lookup does not hide it.
  call([&] { PDModel_NameTreeLookup(root, "x", 1); });
  EXPECT_EQ(owner(), "Figure");

  // A new parent tree of the root.
  call([&] { Kel_DictPut(root, host::atom("ParentTree"), Kel_NewDict(kd, 0, 0)); });
  EXPECT_EQ(owner(), "-");

  // More changes than the document's log keeps: the index is made again.
  index = d.parentTreeIndex.get();
  // The loop runs one time more than the limit. None of these edits touches the parent tree, but
  // once the log has overflowed it can no longer show that, so the index cannot be kept.
  for (std::size_t i = 0; i <= host::kel::Document::kEditLogLimit; ++i)
    call([&] { Kel_DictPut(page1, host::atom("Rotate"), Kel_NewInteger(kd, 0, 0)); });
  EXPECT_EQ(owner(), "-");
  EXPECT_NE(d.parentTreeIndex.get(), index);
}

} // namespace
