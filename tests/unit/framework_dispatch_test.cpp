// The navigator's dispatch through the published table: which agents see which objects with
// which types, the traversal stack, the answers and their effect on the document and the walk.
#include "traversal_support.h"

#include "plugin/framework/objtypes.h"

#include <cstdlib>
#include <cstring>

namespace {

using walktest::Doc;
using walktest::label;
using walktest::RecordingAgent;

using Types = std::vector<tagPDFObjType>;
using Labels = std::vector<std::string>;

class Dispatch : public walktest::TraversalTest {};

// annots_links.pdf: catalog 1 0 R; page 3 0 R holds annotations 6 (text), 7 (square), 8 and 9
// (links); page 5 0 R is reached first through the link 8's destination.
TEST_F(Dispatch, AgentsByKindTypeSuperclassAndAnyObject) {
  Doc file("annots_links.pdf");
  RecordingAgent kindAndCatalog("dict+catalog", {kPDFTypeKindBase + KelDict, kPDFTypeCatalog});
  RecordingAgent annot("annot", {kPDFType_Annot});
  RecordingAgent annotAndSubtypes("annot+sub", {kPDFType_Annot}, true);
  RecordingAgent any("any", {kPDFTypeAny});
  tagVantorin* t =
      ready(file.root(), kPDFTypeCatalog, {&kindAndCatalog, &annot, &annotAndSubtypes, &any});
  ASSERT_EQ(walk(t), 0u);

  // The catalog: as a dictionary, then as the catalog, then as any object.
  auto& log = RecordingAgent::log();
  EXPECT_EQ(Labels(log.begin(), log.begin() + 3),
            (Labels{"dict+catalog 1 0 R", "dict+catalog 1 0 R", "any 1 0 R"}));
  // Every annotation here has a subtype: only the agent that takes superclasses sees them,
  // with the subtype first and 13 at position 1.
  EXPECT_TRUE(annot.calls.empty());
  ASSERT_EQ(annotAndSubtypes.calls.size(), 6u);
  for (const RecordingAgent::Call& c : annotAndSubtypes.calls) {
    ASSERT_EQ(c.types.size(), 2u) << c.label;
    EXPECT_EQ(c.types[1], tagPDFObjType(kPDFType_Annot));
  }
  EXPECT_EQ(annotAndSubtypes.calls[0].label, "6 0 R");
  EXPECT_EQ(annotAndSubtypes.calls[0].types[0], tagPDFObjType(kPDFType_TextAnnot));
  EXPECT_EQ(annotAndSubtypes.calls[2].types[0], tagPDFObjType(kPDFType_LinkAnnot));
  // Any object: every visit, once each.
  uint32_t visits = 0;
  testenv::raisedBy([&] {
    visits = Vantorin_VantorinGetNumDirectVisited(t) + Vantorin_VantorinGetNumIndirectVisited(t);
  });
  EXPECT_EQ(any.calls.size(), visits);
  EXPECT_EQ(any.count("5 0 R"), 1);
  for (RecordingAgent* a : {&kindAndCatalog, &annot, &annotAndSubtypes, &any})
    EXPECT_EQ(a->postProcessed, 1);
}

TEST_F(Dispatch, TheStartObjectHasOnlyItsOwnType) {
  Doc file("annots_links.pdf");
  RecordingAgent annot("annot", {kPDFType_Annot}, true);
  RecordingAgent any("any", {kPDFTypeAny});
  KelObj link = file.obj(file.q().getObject(8, 0));
  ASSERT_EQ(walk(ready(link, kPDFType_LinkAnnot, {&annot, &any})), 0u);
  ASSERT_FALSE(any.calls.empty());
  EXPECT_EQ(any.calls[0].label, "8 0 R");
  EXPECT_EQ(any.calls[0].types, (Types{kPDFType_LinkAnnot}));
  EXPECT_EQ(annot.count("8 0 R"), 0);
  // A start of type "none" is typed by what it says of itself.
  RecordingAgent any2("any2", {kPDFTypeAny});
  ASSERT_EQ(walk(ready(file.root(), kPDFTypeNone, {&any2})), 0u);
  EXPECT_EQ(any2.calls[0].types, (Types{kPDFTypeCatalog}));
}

// Inside ObjFound: the path from the start to the object at hand, read by depth.
TEST_F(Dispatch, TheTraversalStackDescribesThePath) {
  Doc file("annots_links.pdf");
  RecordingAgent uri("uri", {kPDFTypeKindBase + KelString});
  std::vector<std::string> path;
  std::vector<LSErrorCode> refusals;
  uri.answer = [&](const RecordingAgent::Call& c, tagVtrnStack* s, KelObj*) -> uint32_t {
    if (c.label != "(https://example.org/)") return 0;
    uint32_t n = Vantorin_TraversalStackGetCount(s);
    for (uint32_t d = 0; d < n; ++d) {
      std::string step = label(Vantorin_TraversalStackGetObj(s, d));
      if (Vantorin_TraversalStackHasNextObjKey(s, d))
        step += std::string(" /") + Core_AtomText(Vantorin_TraversalStackGetNextObjKey(s, d));
      if (Vantorin_TraversalStackHasNextObjIndex(s, d))
        step += " [" + std::to_string(Vantorin_TraversalStackGetNextObjIndex(s, d)) + "]";
      for (uint32_t i = 0; i < Vantorin_TraversalStackGetTypeHierCount(s, d); ++i)
        step += " " + std::to_string(Vantorin_TraversalStackGetTypeHierAt(s, d, i));
      path.push_back(step);
    }
    // Out of range: the depth (every query), the position in a hierarchy, and the key or the
    // index of a context of the other kind.
    for (auto q :
         std::vector<std::function<void()>>{[&] { Vantorin_TraversalStackGetObj(s, n); },
                                            [&] { Vantorin_TraversalStackGetTypeHierCount(s, n); },
                                            [&] { Vantorin_TraversalStackGetTypeHierAt(s, n, 0); },
                                            [&] { Vantorin_TraversalStackHasNextObjKey(s, n); },
                                            [&] { Vantorin_TraversalStackHasNextObjIndex(s, n); },
                                            [&] { Vantorin_TraversalStackGetNextObjKey(s, n); },
                                            [&] { Vantorin_TraversalStackGetNextObjIndex(s, n); },
                                            [&] { Vantorin_TraversalStackGetTypeHierAt(s, 5, 2); },
                                            [&] { Vantorin_TraversalStackGetNextObjKey(s, 2); },
                                            [&] { Vantorin_TraversalStackGetNextObjIndex(s, 1); }})
      refusals.push_back(testenv::raisedBy(q));
    return 0;
  };
  ASSERT_EQ(walk(ready(file.root(), kPDFTypeCatalog, {&uri})), 0u);
  EXPECT_EQ(path,
            (Labels{"1 0 R /Pages 23", "2 0 R /Kids 94", "[ 3 0 R 4 0 R 5 0 R ] [0] 92",
                    "3 0 R /Annots 91", "[ 6 0 R 7 0 R 8 0 R 9 0 R ] [3] 14", "9 0 R /A 61 13",
                    "<< /S /URI /URI (https://example.org/) >> /URI 293 3"}));
  std::vector<LSErrorCode> expected(10, LSErrGeneral);
  expected[7] = LSErrBadParameter;
  EXPECT_EQ(refusals, expected);
  uint32_t none = 1;
  testenv::raisedBy([&] { none = Vantorin_TraversalStackGetCount(nullptr); });
  EXPECT_EQ(none, 0u);
}

// A document built for the answers: a catalog with entries of every kind of reference.
struct AnswerDoc {
  Doc& d;
  QPDFObjectHandle x, y, arr, root;
  explicit AnswerDoc(Doc& doc) : d(doc) {
    x = d.add("<< /Foo 1 >>");
    y = d.add("<< /Bar 2 >>");
    arr = d.add("[ " + x.unparse() + " 3 " + x.unparse() + " ]");
    root = d.add("<< /Type /Catalog /A " + x.unparse() + " /B " + arr.unparse() + " /C " +
                 y.unparse() + " >>");
  }
  KelObj start() { return d.obj(root); }
};

TEST_F(Dispatch, AnswersChangeTheDocumentAndTheWalk) {
  // Walk order: C (y), B (arr: x, 3, x), A (x). The agent answers for x; r is y.
  struct Case {
    uint32_t answer;
    const char* root; // the catalog afterwards, with X, Y and ARR for the references
    const char* arr;
    long visitsOfX;
  } cases[] = {
      {0, "<< /A X /B ARR /C Y /Type /Catalog >>", "[ X 3 X ]", 1},
      // Replace: the first reference only.
      {1, "<< /A X /B ARR /C Y /Type /Catalog >>", "[ Y 3 X ]", 1},
      // Remove: the first reference only; the walk goes on with the next element.
      {2, "<< /A X /B ARR /C Y /Type /Catalog >>", "[ 3 X ]", 1},
      // Replace and revisit: x is met again at its next reference.
      {5, "<< /A Y /B ARR /C Y /Type /Catalog >>", "[ Y 3 Y ]", 3},
      // At every reference.
      {17, "<< /A Y /B ARR /C Y /Type /Catalog >>", "[ Y 3 Y ]", 1},
      {18, "<< /B ARR /C Y /Type /Catalog >>", "[ 3 ]", 1},
      // 16 without 1 or 2 asks for nothing, and it hides 8.
      {24, "<< /A X /B ARR /C Y /Type /Catalog >>", "[ X 3 X ]", 1},
  };
  for (const Case& c : cases) {
    Doc fresh;
    AnswerDoc ad(fresh);
    RecordingAgent agent("a", {kPDFTypeAny});
    agent.answer = [&](const RecordingAgent::Call& call, tagVtrnStack*, KelObj* r) -> uint32_t {
      if (call.label != ad.x.unparse()) return 0;
      *r = fresh.obj(ad.y);
      return c.answer;
    };
    ASSERT_EQ(walk(ready(ad.start(), kPDFTypeCatalog, {&agent})), 0u) << c.answer;
    auto refs = [&](std::string text) {
      for (auto r :
           {std::make_pair("ARR", ad.arr), std::make_pair("X", ad.x), std::make_pair("Y", ad.y)})
        for (std::size_t at; (at = text.find(r.first)) != std::string::npos;)
          text.replace(at, std::strlen(r.first), r.second.unparse());
      return text;
    };
    EXPECT_EQ(ad.root.unparseResolved(), refs(c.root)) << c.answer;
    EXPECT_EQ(ad.arr.unparseResolved(), refs(c.arr)) << c.answer;
    EXPECT_EQ(agent.count(ad.x.unparse()), c.visitsOfX) << c.answer;
  }
}

TEST_F(Dispatch, VisitedAnswerHoldsForEveryTypeAndIDAnswersChangeNothing) {
  // One dictionary under two keys that give it two types: visited twice unless answered 8.
  QPDFObjectHandle x = doc.add("<< /Fields [ ] >>");
  QPDFObjectHandle root =
      doc.add("<< /AcroForm " + x.unparse() + " /MarkInfo " + x.unparse() + " /Type /Catalog >>");
  for (uint32_t answer : {0u, 8u}) {
    RecordingAgent agent("a", {kPDFTypeKindBase + KelDict});
    agent.answer = [&](const RecordingAgent::Call&, tagVtrnStack*, KelObj*) { return answer; };
    ASSERT_EQ(walk(ready(doc.obj(root), kPDFTypeCatalog, {&agent})), 0u);
    EXPECT_EQ(agent.count(x.unparse()), answer ? 1 : 2);
  }
  // An agent by object number is called instead for that object; its answers apply nothing.
  RecordingAgent byID("id", {});
  byID.wantIDs({{static_cast<uint32_t>(x.getObjectID()), 0, 0}});
  byID.answer = [](const RecordingAgent::Call&, tagVtrnStack*, KelObj*) { return 2u | 16u; };
  ASSERT_EQ(walk(ready(doc.obj(root), kPDFTypeCatalog, {&byID})), 0u);
  ASSERT_EQ(byID.calls.size(), 2u);
  EXPECT_TRUE(byID.calls[0].byID);
  EXPECT_EQ(root.getKey("/AcroForm").unparse(), x.unparse());
  EXPECT_EQ(root.getKey("/MarkInfo").unparse(), x.unparse());
}

TEST_F(Dispatch, FlagsWithoutClassificationRevisitUnidentifiedObjects) {
  QPDFObjectHandle u = doc.add("<< /Whatever 1 >>");
  QPDFObjectHandle root =
      doc.add("<< /Foo " + u.unparse() + " /Bar " + u.unparse() + " /Type /Catalog >>");
  for (auto c : std::vector<std::pair<uint32_t, long>>{{128, 1}, {0, 2}, {129, 2}}) {
    RecordingAgent agent("a", {kPDFTypeAny});
    ASSERT_EQ(walk(ready(doc.obj(root), kPDFTypeCatalog, {&agent}, c.first)), 0u);
    EXPECT_EQ(agent.count(u.unparse()), c.second) << c.first;
  }
}

// The record is read only as far as its size says.
TEST_F(Dispatch, RecordSizeDecidesWhatIsRead) {
  Doc file("annots_links.pdf");
  struct Case {
    std::size_t size;
    bool withProc;
    LSErrorCode registration;
    long callsByID;
  } cases[] = {
      {kVantorinAgentSizeTypesOnly - 1, true, LSErrBadParameter, 0},
      {kVantorinAgentSizeTypesOnly, true, 0, 0}, // by type only
      {kVantorinAgentSizeWithIDs, true, 0, 0},   // ids, but no room for ObjIDFound
      {sizeof(tagVantorinAgent), false, 0, 0},   // ids and no procedure
      {sizeof(tagVantorinAgent), true, 0, 1},
  };
  for (const Case& c : cases) {
    RecordingAgent agent("a", {kPDFTypeCatalog});
    agent.wantIDs({{8, 0, 0}});
    if (!c.withProc) agent.rec->ObjIDFound = nullptr;
    agent.truncate(c.size);
    tagVantorin* t = create();
    EXPECT_EQ(
        testenv::raisedBy([&] { Vantorin_VantorinRegisterAgent(t, agent.rec, VantorinClassify); }),
        c.registration)
        << c.size;
    if (c.registration) continue;
    ASSERT_EQ(
        testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, file.root(), kPDFTypeCatalog); }), 0u);
    ASSERT_EQ(walk(t), 0u);
    long byID = std::count_if(agent.calls.begin(), agent.calls.end(),
                              [](const RecordingAgent::Call& call) { return call.byID; });
    EXPECT_EQ(byID, c.callsByID) << c.size;
    EXPECT_EQ(agent.count("1 0 R"), 1) << c.size;
    EXPECT_EQ(agent.postProcessed, 1);
  }
}

TEST_F(Dispatch, RecordsThatPointAtNothingAreRefused) {
  RecordingAgent agent("a", {kPDFTypeCatalog});
  static const tagPDFObjType outOfRange[] = {600};
  tagVantorin* t = create();
  struct Case {
    std::function<void(tagVantorinAgent&)> spoil;
  } cases[] = {
      {[](tagVantorinAgent& r) { r.types = nullptr; }},
      {[](tagVantorinAgent& r) { r.ObjFound = nullptr; }},
      {[](tagVantorinAgent& r) { r.types = outOfRange; }},
      {[](tagVantorinAgent& r) {
        r.objIDCount = 1;
        r.objIDs = nullptr;
      }},
  };
  for (const Case& c : cases) {
    tagVantorinAgent copy = *agent.rec;
    c.spoil(copy);
    EXPECT_EQ(
        testenv::raisedBy([&] { Vantorin_VantorinRegisterAgent(t, &copy, VantorinClassify); }),
        LSErrBadParameter);
  }
  LSBool answer = 1;
  testenv::raisedBy([&] { answer = Vantorin_VantorinRegisterAgent(t, nullptr, VantorinClassify); });
  EXPECT_EQ(answer, 0);
  // None of them was registered: a walk calls nobody.
  ASSERT_EQ(testenv::raisedBy(
                [&] { Vantorin_VantorinSetStart(t, doc.obj(doc.add("<< >>")), kPDFTypeCatalog); }),
            0u);
  ASSERT_EQ(walk(t), 0u);
  EXPECT_TRUE(agent.calls.empty());
}

} // namespace
