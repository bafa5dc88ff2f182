// The object walker alone, with a scripted listener standing in for the navigator.
#include "walk_support.h"

#include "host/core/host.h"
#include "hostapi/vantorin.h"
#include "plugin/framework/kelwalker.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using walktest::Doc;
using walktest::label;

// Plays the navigator's part and is scripted by each test: classify and typer decide the types the
// walker gets, and onReport runs while the walker stands at the reported object, so it may remove,
// replace or flag it there. A new walk clears none of the lists or counters, so a test that walks
// twice clears what it counts.
class ScriptedListener : public KelWalkerListener {
public:
  bool classify = true;
  // The type the listener gives an object, from the key its parent holds it under.
  std::function<tagPDFObjType(KelObj, const char*)> typer = [](KelObj, const char*) {
    return tagPDFObjType(316);
  };
  // Called for each reported object; answers the listener's bits.
  std::function<uint32_t(KelObj)> onReport;

  std::vector<std::string> reports;
  std::vector<std::string> parentKeys;
  int pushes = 0, pops = 0, done = 0;

  void NotifyPop(KelObj) override { ++pops; }
  void NotifyPush(KelObj) override { ++pushes; }
  // Label and parent key are taken before onReport runs, as onReport may take the object out of
  // its parent. A dash means no key, as for the start and for array elements.
  uint32_t NotifyNextObj(KelObj obj) override {
    reports.push_back(label(obj));
    const char* key = GetWalker()->GetParentKey();
    parentKeys.push_back(key ? key : "-");
    return onReport ? onReport(obj) : 0;
  }
  void NotifyTraversalDone() override { ++done; }
  tagPDFObjType GetClassifyInfo(KelObj obj) override {
    return classify ? typer(obj, GetWalker()->GetParentKey()) : 0;
  }
  LSBool IsClassifyInfoUsed() override { return classify ? 1 : 0; }
};

class Walker : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    gCoreToolHFT = host::registry().find("CoreTool")->hft();
    walker = new KelWalker();
    walker->RegisterListener(&listener);
  }
  void TearDown() override {
    delete walker; // host memory: it goes before the host does
    testenv::LibraryTest::TearDown();
    host::stopHost(); // documents go before the program's own statics do
  }

  // Steps until the walk is over; answers the code of a raise that ended it, or 0.
  LSErrorCode walkAll(KelObj start, bool reset = true) {
    return testenv::raisedBy([&] {
      if (reset) walker->Reset(start);
      for (int i = 0; i < 100000 && !walker->IsDone(); ++i) {
        if (postOrder)
          postVisits.push_back(label(walker->GetNextObjPostOrder()));
        else
          walker->GetNextObj();
      }
    });
  }
  // To be called before walkAll, which picks the stepping call from postOrder; that call and the
  // walker's own mode have to change together.
  void usePostOrder() {
    postOrder = true;
    walker->SetFlags(VantorinPostOrder);
    walker->SetPostOrder(1);
    listener.classify = false;
  }

  KelWalker* walker = nullptr;
  ScriptedListener listener;
  Doc doc;
  bool postOrder = false;
  std::vector<std::string> postVisits;
};

using Labels = std::vector<std::string>;

TEST_F(Walker, VisitsDepthFirstWithDictionaryEntriesLastKeyFirst) {
  KelObj start = doc.obj(doc.parse("<< /A 1 /B [ 2 3 ] /C << /D 4 >> >>"));
  ASSERT_EQ(walkAll(start), 0u);
  // Last key first gives /C with its subtree, then /B, then /A, while array elements keep their
  // order. The seven direct visits are three containers and four numbers.
  EXPECT_EQ(listener.reports, (Labels{"<< /A 1 /B [ 2 3 ] /C << /D 4 >> >>", "<< /D 4 >>", "4",
                                      "[ 2 3 ]", "2", "3", "1"}));
  EXPECT_EQ(listener.parentKeys, (Labels{"-", "C", "D", "B", "-", "-", "A"}));
  EXPECT_EQ(walker->GetDirectCount(), 7u);
  EXPECT_EQ(walker->GetIndirectCount(), 0u);
  EXPECT_EQ(listener.pushes, listener.pops);
  EXPECT_EQ(listener.done, 1);
}

TEST_F(Walker, ScalarStartIsOneVisitAndTheEndIsToldOnce) {
  ASSERT_EQ(walkAll(doc.obj(doc.parse("/Name"))), 0u);
  EXPECT_EQ(listener.reports, (Labels{"/Name"}));
  // Without a reset the finished walk takes no step here. The call after it does step past the
  // end, which must neither raise nor tell the listener again.
  ASSERT_EQ(walkAll(KelObj{}, false), 0u);
  EXPECT_EQ(testenv::raisedBy([&] { walker->GetNextObj(); }), 0u);
  EXPECT_EQ(listener.done, 1);
  EXPECT_EQ(listener.reports.size(), 1u);
}

TEST_F(Walker, StreamDictionaryEntriesAreTheStreamsChildren) {
  QPDFObjectHandle s = QPDFObjectHandle::newStream(&doc.q(), "data");
  s.getDict().replaceKey("/Foo", doc.parse("(x)"));
  s = doc.q().makeIndirectObject(s);
  ASSERT_EQ(walkAll(doc.obj(s)), 0u);
  ASSERT_GE(listener.reports.size(), 2u);
  EXPECT_EQ(listener.reports[0], s.unparse());
  // Entries go last key first, so other entries the dictionary may hold after /Foo come before it;
  // hence only the first and last reports are fixed.
  EXPECT_EQ(listener.reports.back(), "(x)");
  EXPECT_EQ(listener.parentKeys.back(), "Foo");
}

// A shared indirect object: once per type with classification, once without.
TEST_F(Walker, SharedObjectsAreVisitedOncePerType) {
  QPDFObjectHandle x = doc.add("<< /V 1 >>");
  KelObj start =
      doc.obj(doc.parse("<< /P " + x.unparse() + " /Q " + x.unparse() + " /R 5 /S 5 >>"));
  struct Case {
    bool classify;
    bool typeByKey;
    // With one type for both keys x is entered once: direct 3 + 1 = 4. With type 40 under /P and
    // 41 under /Q it is entered twice: indirect 2, direct 3 + 2 = 5, but unique stays 1.
    uint32_t indirect, unique, direct;
  } cases[] = {{true, false, 1, 1, 4}, {true, true, 2, 1, 5}, {false, false, 1, 1, 4}};
  for (const Case& c : cases) {
    listener.classify = c.classify;
    listener.typer = [&](KelObj, const char* key) {
      return tagPDFObjType(c.typeByKey && key && key[0] == 'P' ? 40 : 41);
    };
    ASSERT_EQ(walkAll(start), 0u);
    EXPECT_EQ(walker->GetIndirectCount(), c.indirect) << c.classify << c.typeByKey;
    EXPECT_EQ(walker->GetUniqueCount(), c.unique);
    // The start, the two 5s and the 1 of each visit of x.
    EXPECT_EQ(walker->GetDirectCount(), c.direct);
  }
}

TEST_F(Walker, CyclesAreCutOnThePath) {
  QPDFObjectHandle x = doc.add("<< /N 1 >>");
  x.replaceKey("/Self", x);
  // Without classification the object is not entered again while on the path; with it, only
  // a type not yet recorded for it enters it again, once.
  struct Case {
    bool classify;
    bool selfHasOwnType;
    uint32_t visitsOfX;
  } cases[] = {{false, false, 1}, {true, false, 1}, {true, true, 2}};
  for (const Case& c : cases) {
    listener.classify = c.classify;
    listener.typer = [&](KelObj, const char* key) {
      // In the third case the start has no key and gets 51, /Self gets 50 and is entered, and the
      // /Self inside that visit is 50 again, already recorded: two visits.
      return tagPDFObjType(c.selfHasOwnType && key && std::string(key) == "Self" ? 50 : 51);
    };
    listener.reports.clear();
    ASSERT_EQ(walkAll(doc.obj(x)), 0u);
    EXPECT_EQ(std::count(listener.reports.begin(), listener.reports.end(), x.unparse()),
              long(c.visitsOfX));
  }
}

TEST_F(Walker, RemovingAnArrayElementVisitsTheNextOneAndKeepsTheOrder) {
  // Two equal elements: the one removed is the one the walker stands at.
  QPDFObjectHandle a = doc.add("[ /x /a /y /a /z ]");
  int seen = 0;
  listener.onReport = [&](KelObj obj) {
    // seen goes up only at an /a, so this is the second one. A removal that searched by value
    // would take the first and leave /x /y /a /z.
    if (label(obj) == "/a" && ++seen == 2) walker->ObjRemoveCurrent();
    return 0u;
  };
  ASSERT_EQ(walkAll(doc.obj(a)), 0u);
  EXPECT_EQ(a.unparseResolved(), "[ /x /a /y /z ]");
  // /z moves to the index of the removed element; stepping on by one after the removal would miss
  // it.
  EXPECT_EQ(listener.reports, (Labels{a.unparse(), "/x", "/a", "/y", "/a", "/z"}));
}

TEST_F(Walker, ReplacementIsPutInTheParentAndExaminedNext) {
  QPDFObjectHandle d = doc.add("<< /A 1 /B 2 >>");
  QPDFObjectHandle arr = doc.add("[ 7 8 ]");
  KelObj start = doc.obj(doc.parse("<< /D " + d.unparse() + " /L " + arr.unparse() + " >>"));
  listener.onReport = [&](KelObj obj) {
    std::string l = label(obj);
    if (l == "2") walker->ObjReplaceCurrent(doc.obj(doc.parse("(two)")));
    if (l == "7") walker->ObjReplaceCurrent(doc.obj(doc.parse("[ 70 ]")));
    if (l == "1") walker->ObjRemoveCurrent();
    return 0u;
  };
  ASSERT_EQ(walkAll(start), 0u);
  EXPECT_EQ(d.unparseResolved(), "<< /B (two) >>");
  EXPECT_EQ(arr.unparseResolved(), "[ [ 70 ] 8 ]");
  // Each replacement is reported in place of the old object, with its own children.
  Labels tail(listener.reports.begin() + 1, listener.reports.end());
  // /L comes before /D, and /B before /A: 7 gives way to the array and its 70, 2 to (two), and the
  // removed 1 is last.
  EXPECT_EQ(tail,
            (Labels{arr.unparse(), "7", "[ 70 ]", "70", "8", d.unparse(), "2", "(two)", "1"}));
}

TEST_F(Walker, StartCannotBeReplacedAndAStreamParentRefusesChanges) {
  KelObj start = doc.obj(doc.add("<< /A 1 >>"));
  listener.onReport = [&](KelObj obj) {
    // An empty stack means the walker is at the start, which has no parent to hold a replacement.
    // The request is dropped without a raise and the old dictionary is walked.
    if (walker->GetStackCount() == 0) walker->ObjReplaceCurrent(doc.obj(doc.parse("2")));
    (void)obj;
    return 0u;
  };
  ASSERT_EQ(walkAll(start), 0u);
  EXPECT_EQ(listener.reports.size(), 2u);

  // Both edits raise and leave /Foo as it was. The second pass starts with a walker whose walk was
  // cut short by the first raise, so it also relies on Reset.
  for (bool remove : {false, true}) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&doc.q(), "data");
    s.getDict().replaceKey("/Foo", doc.parse("(x)"));
    s = doc.q().makeIndirectObject(s);
    // Made beforehand: the raise must not pass a live C++ object.
    KelObj y = doc.obj(doc.parse("(y)"));
    listener.onReport = [&](KelObj obj) {
      bool here = label(obj) == "(x)";
      if (here && remove) walker->ObjRemoveCurrent();
      if (here && !remove) walker->ObjReplaceCurrent(y);
      return 0u;
    };
    EXPECT_EQ(walkAll(doc.obj(s)), LSErrGeneral) << remove;
    EXPECT_EQ(s.getDict().getKey("/Foo").unparse(), "(x)");
  }
}

TEST_F(Walker, ModificationEntriesApplyAtLaterReferencesAndNeverLoop) {
  QPDFObjectHandle x = doc.add("<< /X 1 >>");
  QPDFObjectHandle y = doc.add("<< /Y 2 >>");
  QPDFObjectHandle holder =
      doc.add("<< /P " + x.unparse() + " /Q " + x.unparse() + " /R " + y.unparse() + " >>");
  // The first entry for an object stays.
  testenv::raisedBy([&] {
    // Entries outlive Reset, which walkAll calls after they are made. The replacement comes first
    // for x, so the removal has no effect.
    walker->ObjFlagReplace(doc.obj(x), doc.obj(y));
    walker->ObjFlagRemove(doc.obj(x));
  });
  ASSERT_EQ(walkAll(doc.obj(holder)), 0u);
  std::string yRef = y.unparse();
  // /P and /Q held x and now hold y; /R held y from the start. An entry is applied before the
  // referenced object is reported, so x is not in the list.
  EXPECT_EQ(holder.unparseResolved(), "<< /P " + yRef + " /Q " + yRef + " /R " + yRef + " >>");
  EXPECT_EQ(std::count(listener.reports.begin(), listener.reports.end(), x.unparse()), 0);
  tagObjModifyEntry entry{};
  EXPECT_TRUE(walker->ObjGetModificationData(doc.obj(x), &entry));
  EXPECT_EQ(entry.replace, 1);

  // Entries that lead round in a circle, and one for the start object itself: the walk ends.
  QPDFObjectHandle a = doc.add("<< /A 1 >>");
  QPDFObjectHandle b = doc.add("<< /B 1 >>");
  QPDFObjectHandle start = doc.add("<< /K " + a.unparse() + " >>");
  testenv::raisedBy([&] {
    walker->ObjFlagReplace(doc.obj(a), doc.obj(b));
    walker->ObjFlagReplace(doc.obj(b), doc.obj(a));
    walker->ObjFlagReplace(doc.obj(start), doc.obj(b));
  });
  listener.reports.clear();
  ASSERT_EQ(walkAll(doc.obj(start)), 0u);
  // The start is reported as itself although an entry names it; entries take effect where a parent
  // refers to an object.
  EXPECT_EQ(listener.reports.front(), start.unparse());
  EXPECT_TRUE(walker->IsDone());
}

TEST_F(Walker, VisitedWithoutClassificationStaysVisitedForEveryType) {
  KelObj x = doc.obj(doc.add("<< /X 1 >>"));
  // All begin as true because the raise code is not looked at: a raise before the last two are set
  // leaves them true and fails the test.
  bool answers[3] = {true, true, true};
  testenv::raisedBy([&] {
    walker->Reset(doc.obj(doc.parse("<< >>")));
    walker->ObjFlagRevisitNoClassify(x);
    answers[0] = walker->ShouldVisit(x, 1, 12);
    walker->ObjFlagVisitedNoClassify(x);
    // This call can free an ordinary visit, but not one marked without classification, and that
    // holds for type 12 and type 99 alike.
    walker->ObjFlagRevisitNoClassify(x);
    answers[1] = walker->ShouldVisit(x, 1, 12);
    answers[2] = walker->ShouldVisit(x, 0, 99);
  });
  EXPECT_TRUE(answers[0]);
  EXPECT_FALSE(answers[1]);
  EXPECT_FALSE(answers[2]);
}

TEST_F(Walker, ANewStartMidWalkIsACleanWalk) {
  QPDFObjectHandle leaf = doc.add("<< /L 1 >>");
  QPDFObjectHandle mid = doc.add("<< /M " + leaf.unparse() + " >>");
  QPDFObjectHandle top = doc.add("<< /T " + mid.unparse() + " /U [ " + leaf.unparse() + " ] >>");
  ASSERT_EQ(walkAll(doc.obj(top)), 0u);
  Labels fresh = listener.reports;

  listener.reports.clear();
  ASSERT_EQ(testenv::raisedBy([&] {
              walker->Reset(doc.obj(top));
              // Stops with levels still on the stack. Reset has to drop them and the visited
              // marks, or objects already seen would be missing from the second list.
              for (int i = 0; i < 4; ++i)
                walker->GetNextObj();
            }),
            0u);
  ASSERT_GT(walker->GetStackCount(), 1u);
  listener.reports.clear();
  ASSERT_EQ(walkAll(doc.obj(top)), 0u);
  EXPECT_EQ(listener.reports, fresh);
  EXPECT_EQ(walker->GetUniqueCount(), 3u);
}

// Every level names its child twice and every visit asks for revisits: 2^16 visits unless the
// walk's budget stops it.
TEST_F(Walker, ExponentialRevisitsEndWithTheBudgetError) {
  QPDFObjectHandle next = doc.add("<< /End true >>");
  // The references double at each level: 1 + 2 + ... + 65536 gives 131071 indirect visits in a
  // full walk.
  for (int level = 0; level < 16; ++level)
    next = doc.add("<< /Next [ " + next.unparse() + " " + next.unparse() + " ] >>");
  listener.onReport = [&](KelObj obj) {
    if (Kel_IsIndirect(obj)) walker->ObjFlagRevisitNoClassify(obj);
    return 0u;
  };
  EXPECT_EQ(walkAll(doc.obj(next)), LSErrWalkBudget);
  EXPECT_EQ(walker->GetIndirectCount(), walker->GetVisitBudget());
  EXPECT_LT(walker->GetVisitBudget(), 100000u);
}

// A chain of replies, each revisiting the ones before it, as a page's comments can be: the
// walk is quadratic, well beyond so many visits per object, and finishes.
TEST_F(Walker, QuadraticRevisitsOfAReplyChainFinish) {
  const int kReplies = 560;
  std::string list;
  QPDFObjectHandle previous;
  for (int i = 0; i < kReplies; ++i) {
    previous = doc.add(i == 0 ? std::string("<< >>") : "<< /IRT " + previous.unparse() + " >>");
    list += previous.unparse() + " ";
  }
  QPDFObjectHandle page = doc.add("<< /Annots [ " + list + "] >>");
  listener.onReport = [&](KelObj obj) {
    if (Kel_IsIndirect(obj)) walker->ObjFlagRevisitNoClassify(obj);
    return 0u;
  };
  uint64_t steps = 0;
  EXPECT_EQ(testenv::raisedBy([&] {
              walker->Reset(doc.obj(page));
              // A loop of its own, since walkAll would stop after 100000 steps and this walk has
              // more indirect visits than that.
              while (!walker->IsDone() && steps++ < 1000000)
                walker->GetNextObj();
            }),
            0u);
  EXPECT_TRUE(walker->IsDone());
  // The reply at index i is walked back to index 0 in i + 1 visits: 560 * 561 / 2 = 157080, and 1
  // for the page.
  EXPECT_EQ(walker->GetIndirectCount(), 1u + kReplies * (kReplies + 1) / 2);
  // The count passes an allowance that grows only with the 561 objects, so a budget of that form
  // would have stopped this walk.
  EXPECT_GT(walker->GetIndirectCount(),
            uint64_t(KelWalker::kVisitsPerObject) * (kReplies + 1) + KelWalker::kVisitFloor);
}

TEST_F(Walker, PostOrderReportsEachObjectAfterItsChildren) {
  usePostOrder();
  ASSERT_EQ(walkAll(doc.obj(doc.parse("<< /A [ 1 2 ] /B 3 >>"))), 0u);
  // One object visited per step; the sixth step reports the start last and ends the walk.
  EXPECT_EQ(postVisits, (Labels{"<< /A [ 1 2 ] /B 3 >>", "3", "[ 1 2 ]", "1", "2", "null"}));
  EXPECT_EQ(listener.reports, (Labels{"3", "1", "2", "[ 1 2 ]", "<< /A [ 1 2 ] /B 3 >>"}));
  EXPECT_EQ(listener.done, 1);
}

TEST_F(Walker, PostOrderRevisitsOnlyWhatTheReportAnswerFrees) {
  usePostOrder();
  QPDFObjectHandle d = doc.add("<< /X 1 >>");
  QPDFObjectHandle i = doc.add("9");
  KelObj start = doc.obj(doc.parse("<< /P " + d.unparse() + " /Q " + d.unparse() + " /R " +
                                   i.unparse() + " /S " + i.unparse() + " >>"));
  for (uint32_t answer : {0u, 4u}) {
    listener.reports.clear();
    // Only the report of d carries bits. With 0 its second reference is not reported, with 4 it
    // is.
    listener.onReport = [&](KelObj obj) { return label(obj) == d.unparse() ? answer : 0u; };
    ASSERT_EQ(walkAll(start), 0u);
    long reportsOfD = std::count(listener.reports.begin(), listener.reports.end(), d.unparse());
    EXPECT_EQ(reportsOfD, answer ? 2 : 1);
    EXPECT_EQ(std::count(listener.reports.begin(), listener.reports.end(), i.unparse()), 2);
    EXPECT_EQ(walker->GetUniqueCount(), walker->GetIndirectCount());
  }
}

} // namespace
