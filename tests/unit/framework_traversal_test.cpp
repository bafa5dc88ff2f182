// The traversal object through the published table: its life, its misuse, progress and
// counters, runs and suspension, and the framework's lifecycle around it.
#include "traversal_support.h"

#include "host/core/servers.h"
#include "plugin/framework/objtypes.h"

namespace {

using walktest::Doc;
using walktest::label;
using walktest::RecordingAgent;

using Labels = std::vector<std::string>;

class Traversal : public walktest::TraversalTest {};

// The fixture starts with a running framework, so the test first ends it to reach the state before
// the init step. It then follows one traversal, created while creation is allowed, past the end of
// the framework.
TEST_F(Traversal, CreatedOnlyBetweenInitAndTerm) {
  // Before the init step.
  FreltExtensionTerm();
  testenv::attachLibrary();
  start(false);
  EXPECT_EQ(create(), nullptr);
  ASSERT_EQ(FreltExtensionInit(), 1);
  tagVantorin* t = create();
  ASSERT_NE(t, nullptr);
  KelObj root = doc.obj(doc.add("<< /A 1 >>"));
  ASSERT_EQ(testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog); }), 0u);

  // After the term step nothing is created, and a traversal still alive is not walked.
  FreltExtensionTerm();
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(testenv::raisedBy([&] { Vantorin_VantorinNextObj(t); }), LSErrFrameworkEnded);
  EXPECT_EQ(testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog); }),
            LSErrFrameworkEnded);
  EXPECT_EQ(testenv::raisedBy([&] { Vantorin_VantorinStart(t, root, kPDFTypeCatalog); }),
            LSErrFrameworkEnded);
  // Destruction is still accepted after the term step, so an owner can release a traversal that
  // outlived the framework. The live count below shows that it is really gone.
  EXPECT_EQ(testenv::raisedBy([&] { Vantorin_VantorinDestroy(t); }), 0u);
  destroyed(t);
  EXPECT_EQ(FreltLiveTraversals(), 0u);
}

TEST_F(Traversal, NextObjStepsOnlyAStartedWalk) {
  tagVantorin* t = create();
  // Starts at 0 so that the 1 must come from the call. An answer of 1 means there is nothing left
  // to walk, which is also the case before a start is set.
  LSBool answer = 0;
  ASSERT_EQ(testenv::raisedBy([&] { answer = Vantorin_VantorinNextObj(t); }), 0u);
  EXPECT_EQ(answer, 1);
  ASSERT_EQ(testenv::raisedBy([&] {
              Vantorin_VantorinSetStart(t, doc.obj(doc.add("<< /A [ 1 2 ] >>")), kPDFTypeCatalog);
            }),
            0u);
  uint32_t steps = 0;
  ASSERT_EQ(walk(t, &steps), 0u);
  // One step per visited object (the dictionary, the array, 1 and 2), then the one that ends.
  EXPECT_EQ(steps, 5u);
  // Stepping past the end repeats the answer 1 and raises nothing.
  ASSERT_EQ(testenv::raisedBy([&] { answer = Vantorin_VantorinNextObj(t); }), 0u);
  EXPECT_EQ(answer, 1);
  // A null traversal does nothing.
  ASSERT_EQ(testenv::raisedBy([&] { answer = Vantorin_VantorinNextObj(nullptr); }), 0u);
  EXPECT_EQ(answer, 1);
}

// The cases run in order on one traversal, and the later ones depend on the state left by the
// earlier ones. The refused starts must leave no trace: had the run with type 0xFFFFFFFF marked
// the traversal as running, "the start" would be refused as well.
TEST_F(Traversal, MisuseIsRefused) {
  RecordingAgent agent("a", {kPDFTypeAny});
  tagVantorin* t = create();
  KelObj root = doc.obj(doc.add("<< /A 1 >>"));
  KelObj none = Kel_GetNull();
  struct Case {
    const char* what;
    std::function<void()> call;
    // The code expected from the call; 0 means that it raises nothing.
    LSErrorCode code;
  } cases[] = {
      {"a null start", [&] { Vantorin_VantorinSetStart(t, none, kPDFTypeCatalog); }, LSErrGeneral},
      {"a start type out of range", [&] { Vantorin_VantorinSetStart(t, root, 515); },
       LSErrBadParameter},
      {"a run out of range", [&] { Vantorin_VantorinStart(t, root, 0xFFFFFFFFu); },
       LSErrBadParameter},
      {"a handle that names no traversal",
       [&] { Vantorin_VantorinNextObj(reinterpret_cast<tagVantorin*>(&agent)); }, LSErrBadHandle},
      {"a superclass out of range", [&] { Vantorin_GetSuperclass(515); }, LSErrBadParameter},
      {"the start", [&] { Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog); }, 0},
      {"a registration after the start",
       [&] { Vantorin_VantorinRegisterAgent(t, agent.rec, VantorinClassify); }, LSErrGeneral},
      // Resume outside a run leaves the traversal refusing until a suspension.
      {"resume", [&] { Vantorin_VantorinResume(t); }, 0},
      {"a start while running", [&] { Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog); },
       LSErrGeneral},
      {"a step while running", [&] { Vantorin_VantorinNextObj(t); }, LSErrGeneral},
      {"suspend", [&] { Vantorin_VantorinSuspend(t); }, 0},
      {"a step", [&] { Vantorin_VantorinNextObj(t); }, 0},
  };
  // The final step succeeds because the suspension ended the running state but kept the start that
  // was set.
  for (const Case& c : cases)
    EXPECT_EQ(testenv::raisedBy(c.call), c.code) << c.what;
}

// The progress callback receives nothing but the percentage, so its state has to be global. A test
// resets the counter before it creates the traversal it measures.
uint32_t gProgressCalls;
float gLastProgress;
tagVantorin* gSuspendAfter3;
void recordProgress(float percent) {
  ++gProgressCalls;
  gLastProgress = percent;
  // Suspends the run from inside its own callback, at the third report. A null pointer turns this
  // off.
  if (gSuspendAfter3 && gProgressCalls == 3) Vantorin_VantorinSuspend(gSuspendAfter3);
}

TEST_F(Traversal, ProgressIsTheShareOfTheDocumentsObjectsVisited) {
  // 1,000 objects, 250 of them reachable.
  std::string refs;
  // All 1,000 integers become objects of the document, but only the first 250 are referred to from
  // the start.
  for (int i = 0; i < 1000; ++i) {
    QPDFObjectHandle o = doc.add(std::to_string(i));
    if (i < 250) refs += " " + o.unparse();
  }
  gProgressCalls = 0;
  tagVantorin* t = create(recordProgress);
  // The start is parsed, not added, so it is a direct object. With its array it makes the 2 direct
  // visits expected below.
  KelObj start = doc.obj(doc.parse("<< /K [" + refs + " ] >>"));
  ASSERT_EQ(testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, start, kPDFTypeCatalog); }), 0u);
  ASSERT_EQ(walk(t), 0u);
  float percent = 0;
  uint32_t direct = 0, indirect = 0, unique = 0;
  testenv::raisedBy([&] {
    percent = Vantorin_VantorinGetPercentDone(t);
    direct = Vantorin_VantorinGetNumDirectVisited(t);
    indirect = Vantorin_VantorinGetNumIndirectVisited(t);
    unique = Vantorin_VantorinGetNumUniqueIndirectsVisited(t);
  });
  // The new document's own catalog and page tree count among its objects.
  uint32_t total = static_cast<uint32_t>(doc.q().getObjectCount());
  // Direct objects do not count towards the share. With a total of 1,003, say, the result would be
  // 250 / 1003 * 100, about 24.93, and not 25.
  EXPECT_FLOAT_EQ(percent, 250.0f / float(total) * 100.0f);
  EXPECT_FLOAT_EQ(gLastProgress, percent);
  // One report per visited object and one for the step that finds the end: 2 + 250 + 1 = 253.
  EXPECT_EQ(gProgressCalls, direct + indirect + 1);
  EXPECT_EQ(direct, 2u);
  EXPECT_EQ(indirect, 250u);
  // Equal to the indirect visits because each of the 250 objects is referred to once.
  EXPECT_EQ(unique, 250u);

  // A document that counts no objects is done from the first step.
  host::kel::overrideObjectCount(0);
  gProgressCalls = 0;
  // The share would be a division by zero here. The first step must report 100 even though the
  // walk itself has more objects to visit.
  tagVantorin* e = create(recordProgress);
  ASSERT_EQ(testenv::raisedBy([&] {
              Vantorin_VantorinSetStart(e, start, kPDFTypeCatalog);
              Vantorin_VantorinNextObj(e);
            }),
            0u);
  EXPECT_EQ(gProgressCalls, 1u);
  EXPECT_FLOAT_EQ(gLastProgress, 100.0f);
  // Starts at 1 so that the 0 must come from the call with a null traversal.
  float none = 1;
  testenv::raisedBy([&] { none = Vantorin_VantorinGetPercentDone(nullptr); });
  EXPECT_FLOAT_EQ(none, 0.0f);
}

TEST_F(Traversal, SuspendEndsARunAndNextObjGoesOn) {
  Doc file("annots_links.pdf");
  RecordingAgent whole("whole", {kPDFTypeAny});
  // An uninterrupted walk of the same file supplies the order that the suspended one must
  // reproduce.
  ASSERT_EQ(walk(ready(file.root(), kPDFTypeCatalog, {&whole})), 0u);

  RecordingAgent part("part", {kPDFTypeAny});
  gProgressCalls = 0;
  tagVantorin* t = create(recordProgress);
  gSuspendAfter3 = t;
  ASSERT_EQ(testenv::raisedBy([&] {
              Vantorin_VantorinRegisterAgent(t, part.rec, VantorinClassify);
              Vantorin_VantorinStart(t, file.root(), kPDFTypeCatalog);
            }),
            0u);
  // The global would otherwise keep pointing to the traversal after this test.
  gSuspendAfter3 = nullptr;
  // The agent hears of one object per step, so three calls mean the run stopped right after the
  // third step.
  EXPECT_EQ(part.calls.size(), 3u);
  // The walk is taken up with single steps from the fourth object. Equal labels below show that
  // nothing was lost or reported twice at the break.
  ASSERT_EQ(walk(t), 0u);
  Labels a, b;
  for (auto& c : whole.calls)
    a.push_back(c.label);
  for (auto& c : part.calls)
    b.push_back(c.label);
  EXPECT_EQ(a, b);

  // A run to the end leaves the traversal refusing another start.
  tagVantorin* u = create();
  ASSERT_EQ(testenv::raisedBy([&] { Vantorin_VantorinStart(u, file.root(), kPDFTypeCatalog); }),
            0u);
  EXPECT_EQ(testenv::raisedBy([&] { Vantorin_VantorinStart(u, file.root(), kPDFTypeCatalog); }),
            LSErrGeneral);
}

// A callback of a traversal may read it and suspend it, but not change or destroy it.
TEST_F(Traversal, ItsOwnCallbacksCannotChangeOrDestroyIt) {
  Doc file("annots_links.pdf");
  RecordingAgent agent("a", {kPDFTypeCatalog});
  tagVantorin* t = create();
  KelObj root = file.root();
  std::vector<LSErrorCode> codes;
  // Tries the five calls that would change or destroy the traversal, then the two that are
  // allowed. The raises are caught here, inside the callback, so they do not fail the walk itself.
  auto tryAll = [&] {
    for (auto call : std::vector<std::function<void()>>{
             [&] { Vantorin_VantorinDestroy(t); },
             [&] { Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog); },
             [&] { Vantorin_VantorinStart(t, root, kPDFTypeCatalog); },
             [&] { Vantorin_VantorinNextObj(t); },
             [&] { Vantorin_VantorinRegisterAgent(t, agent.rec, VantorinClassify); },
             [&] { Vantorin_VantorinSuspend(t); }, [&] { Vantorin_VantorinGetPercentDone(t); }})
      codes.push_back(testenv::raisedBy(call));
  };
  agent.answer = [&](const RecordingAgent::Call&, tagVtrnStack*, KelObj*) {
    tryAll();
    return 0u;
  };
  ASSERT_EQ(testenv::raisedBy([&] {
              Vantorin_VantorinRegisterAgent(t, agent.rec, VantorinClassify);
              Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog);
            }),
            0u);
  // The walk still reaches its end: a suspension ends a run, but does not stop further calls of
  // NextObj.
  ASSERT_EQ(walk(t), 0u);
  // Exactly seven codes are expected, which also shows that the agent, registered for the catalog
  // type alone, was asked once.
  std::vector<LSErrorCode> busy(5, LSErrTraversalBusy);
  busy.push_back(0);
  busy.push_back(0);
  EXPECT_EQ(codes, busy);
  // The refused destruction and restart did not disturb the agent's own ending.
  EXPECT_EQ(agent.postProcessed, 1);
}

TEST_F(Traversal, AfterTheEndTheAgentsAreGone) {
  RecordingAgent agent("a", {kPDFTypeAny});
  KelObj root = doc.obj(doc.add("<< /A 1 >>"));
  tagVantorin* t = ready(root, kPDFTypeCatalog, {&agent});
  ASSERT_EQ(walk(t), 0u);
  EXPECT_EQ(agent.postProcessed, 1);
  std::size_t calls = agent.calls.size();
  // The same root is walked again to its end. Had the agent still been registered, its counts
  // would rise; a caller who wants reports from a second walk must register again.
  ASSERT_EQ(testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, root, kPDFTypeCatalog); }), 0u);
  ASSERT_EQ(walk(t), 0u);
  EXPECT_EQ(agent.postProcessed, 1);
  EXPECT_EQ(agent.calls.size(), calls);
}

TEST_F(Traversal, ANewStartMidWalkSkipsNothing) {
  Doc file("annots_links.pdf");
  RecordingAgent whole("whole", {kPDFTypeAny});
  ASSERT_EQ(walk(ready(file.root(), kPDFTypeCatalog, {&whole})), 0u);

  RecordingAgent again("again", {kPDFTypeAny});
  tagVantorin* t = ready(file.root(), kPDFTypeCatalog, {&again});
  ASSERT_EQ(testenv::raisedBy([&] {
              // Twelve steps leave objects behind that are already marked as visited. The walk has
              // not ended, so the agent remains registered for the new start.
              for (int i = 0; i < 12; ++i)
                Vantorin_VantorinNextObj(t);
            }),
            0u);
  // Drops the reports of the abandoned walk, so that the comparison covers the new one alone.
  again.calls.clear();
  ASSERT_EQ(testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, file.root(), kPDFTypeCatalog); }),
            0u);
  ASSERT_EQ(walk(t), 0u);
  // If the new start kept the memory of visited objects, they would be skipped and this count
  // would fall short. It is asserted because the loop below indexes both lists.
  ASSERT_EQ(again.calls.size(), whole.calls.size());
  for (std::size_t i = 0; i < whole.calls.size(); ++i)
    EXPECT_EQ(again.calls[i].label, whole.calls[i].label) << i;
}

// Replacements asked for every later reference that lead round in a circle, or that name the
// start object, end in one step each.
TEST_F(Traversal, CircularReplacementsNeverLoop) {
  QPDFObjectHandle a = doc.add("<< /Which /A >>");
  QPDFObjectHandle b = doc.add("<< /Which /B >>");
  // Both objects appear twice in the array, so a replacement asked for at the first reference has
  // a later one to apply to.
  QPDFObjectHandle root = doc.add("<< /K [ " + a.unparse() + " " + b.unparse() + " " + a.unparse() +
                                  " " + b.unparse() + " ] >>");
  RecordingAgent agent("a", {kPDFTypeKindBase + KelDict});
  agent.answer = [&](const RecordingAgent::Call& c, tagVtrnStack*, KelObj* r) -> uint32_t {
    // a -> b and b -> a everywhere; the catalog -> a, which cannot be applied to the start.
    if (c.label == a.unparse()) *r = doc.obj(b);
    if (c.label == b.unparse() || c.label == root.unparse()) *r = doc.obj(a);
    return c.label == a.unparse() || c.label == b.unparse() || c.label == root.unparse() ? 17u : 0u;
  };
  tagVantorin* t = ready(doc.obj(root), kPDFTypeCatalog, {&agent});
  uint32_t steps = 0;
  ASSERT_EQ(walk(t, &steps), 0u);
  // The start, its array and four references make six places to visit. The limit leaves room above
  // that, while a circle followed even a few times would pass it.
  EXPECT_LT(steps, 20u);
  // Walked again from the start, which has an entry of its own: the walk still ends.
  ASSERT_EQ(
      testenv::raisedBy([&] { Vantorin_VantorinSetStart(t, doc.obj(root), kPDFTypeCatalog); }), 0u);
  // The agent is gone since the end of the first walk, so no new replacements are asked for in
  // this one.
  ASSERT_EQ(walk(t, &steps), 0u);
  EXPECT_LT(steps, 20u);
}

// A stream's dictionary entries are its children, but there is no reference there the
// walker can change: asking for it fails the walk and changes nothing.
TEST_F(Traversal, AStreamParentRefusesRemovalAndReplacement) {
  // Each answer gets a stream and a traversal of its own, because the first walk ends in an error.
  for (uint32_t answer : {1u, 2u}) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&doc.q(), "data");
    s.getDict().replaceKey("/Foo", doc.parse("(keep)"));
    KelObj start = doc.obj(doc.add("<< /S " + s.unparse() + " >>"));
    // Strings alone are reported to this agent, so its answer concerns the value of /Foo inside
    // the stream's dictionary and not the stream.
    RecordingAgent agent("a", {kPDFTypeKindBase + KelString});
    KelObj other = doc.obj(doc.parse("(other)"));
    agent.answer = [&](const RecordingAgent::Call&, tagVtrnStack*, KelObj* r) {
      *r = other;
      return answer;
    };
    EXPECT_EQ(walk(ready(start, kPDFTypeCatalog, {&agent})), LSErrGeneral) << answer;
    // The entry must be unchanged after the refusal, not removed or replaced before the error was
    // raised.
    EXPECT_EQ(s.getDict().getKey("/Foo").unparse(), "(keep)");
  }
}

// Two agents ask to remove the same reference: the first removal is applied, and the walk
// does not go on to remove the parent's own reference.
TEST_F(Traversal, OneReportChangesItsReferenceOnce) {
  // The chain is start, page, annotation array, annotation. After the annotation's reference is
  // removed, the next one up is the page's /Annots, which a second removal would hit.
  QPDFObjectHandle x = doc.add("<< /Subtype /Link /Type /Annot /Rect [ 0 0 1 1 ] >>");
  QPDFObjectHandle annots = doc.add("[ " + x.unparse() + " ]");
  QPDFObjectHandle page = doc.add("<< /Type /Page /Annots " + annots.unparse() + " >>");
  KelObj start = doc.obj(doc.add("<< /P " + page.unparse() + " >>"));
  // One agent is registered by kind and the other for any type, so both are told of the annotation
  // in the same report.
  RecordingAgent first("first", {kPDFTypeKindBase + KelDict});
  RecordingAgent second("second", {kPDFTypeAny});
  RecordingAgent::Answer removeX = [&](const RecordingAgent::Call& c, tagVtrnStack*, KelObj*) {
    return c.label == x.unparse() ? 2u : 0u;
  };
  first.answer = second.answer = removeX;
  ASSERT_EQ(walk(ready(start, kPDFTypeCatalog, {&first, &second})), 0u);
  EXPECT_EQ(annots.unparseResolved(), "[ ]");
  // The page must still refer to the array, which is now empty.
  EXPECT_EQ(page.getKey("/Annots").unparse(), annots.unparse());
}

TEST_F(Traversal, PostOrderReportsChildrenFirstAndTheStartLast) {
  RecordingAgent agent("a", {kPDFTypeAny});
  KelObj start = doc.obj(doc.add("<< /A [ 1 2 ] /B 3 >>"));
  ASSERT_EQ(walk(ready(start, kPDFTypeCatalog, {&agent}, VantorinPostOrder)), 0u);
  Labels order;
  for (auto& c : agent.calls)
    order.push_back(c.label);
  // The dictionary's children come out with /B before /A, but the array's elements keep their
  // order. Each container follows its own children, so the array comes after 2 and the start
  // closes the list.
  EXPECT_EQ(order, (Labels{"3", "1", "2", "[ 1 2 ]", label(start)}));
  EXPECT_EQ(agent.calls.back().types, (std::vector<tagPDFObjType>{23}));
  EXPECT_EQ(agent.postProcessed, 1);

  // A replacement cannot be applied after the object's own context was left.
  RecordingAgent replacer("r", {kPDFTypeKindBase + KelInteger});
  replacer.answer = [](const RecordingAgent::Call&, tagVtrnStack*, KelObj*) { return 2u; };
  EXPECT_EQ(
      walk(ready(doc.obj(doc.add("<< /A 1 >>")), kPDFTypeCatalog, {&replacer}, VantorinPostOrder)),
      LSErrGeneral);
}

// ---------------------------------------------------------------- the framework's lifecycle

struct HookLog {
  // The hooks are plain functions without an argument, so they can share the log only through a
  // static. It outlives a test and must be cleared before use.
  static std::vector<std::string>& steps() {
    static std::vector<std::string> s;
    return s;
  }
};
LSBool importGood() {
  HookLog::steps().push_back("import good");
  return 1;
}
LSBool importRaises() {
  // Logged before the raise, so the list shows that the hook was called even though it did not
  // finish.
  HookLog::steps().push_back("import raises");
  Core_Raise(LSErrGeneral);
  return 1;
}
LSBool importFalse() {
  HookLog::steps().push_back("import false");
  // A refusal by return value; it must leave the agent unloaded just as a raise does.
  return 0;
}
void initGood() {
  HookLog::steps().push_back("init good");
}
void initRaises() {
  HookLog::steps().push_back("init raises");
  Core_Raise(LSErrGeneral);
}
// Given only to agents whose import fails. This text must therefore not appear in the log.
void initOther() {
  HookLog::steps().push_back("init other");
}
void termGood() {
  HookLog::steps().push_back("term good");
}
void termRaises() {
  HookLog::steps().push_back("term raises");
  Core_Raise(LSErrGeneral);
}
void termOther() {
  HookLog::steps().push_back("term other");
}

TEST_F(Traversal, EachAgentStepRunsInItsOwnFrame) {
  FreltExtensionTerm();
  HookLog::steps().clear();
  // 9 is neither of the two possible results, so a flag that the import step forgets to write is
  // noticed.
  LSBool loaded[4] = {9, 9, 9, 9};
  // The agents are arranged so that a failing step is followed by one that must still run: a
  // raised import before a good one, a false import before another good one, and a raised init
  // before "after".
  FreltAgentHooks hooks[] = {
      {"raises", importRaises, initOther, termRaises, &loaded[0]},
      {"good", importGood, initRaises, termGood, &loaded[1]},
      {"false", importFalse, initOther, termOther, &loaded[2]},
      {"after", importGood, initGood, termOther, &loaded[3]},
  };
  FreltSetAgentHooksForTesting(hooks, 4);
  // The import step as a whole succeeds although two of the four agents failed.
  EXPECT_EQ(FreltExtensionImportAndRegister(), 1);
  EXPECT_EQ(loaded[0], 0);
  EXPECT_EQ(loaded[1], 1);
  EXPECT_EQ(loaded[2], 0);
  EXPECT_EQ(loaded[3], 1);
  // An init hook that raises does not fail the framework's init either, and traversals can be
  // created afterwards.
  EXPECT_EQ(FreltExtensionInit(), 1);
  EXPECT_NE(create(), nullptr);
  EXPECT_EQ(FreltExtensionTerm(), 1);
  // The agent whose import raised is not initialised, but ended like the others; a raise in
  // one step does not stop the next agent's.
  EXPECT_EQ(HookLog::steps(),
            (Labels{"import raises", "import good", "import false", "import good", "init raises",
                    "init good", "term raises", "term good", "term other", "term other"}));
  // Four hooks have raised by now; none of them may leave an error frame open.
  EXPECT_EQ(host::frameDepth(), 0u);
}

TEST_F(Traversal, ExportFailsWhenTheServerIsRefused) {
  testenv::attachLibrary();
  // The export must give up at the first refused server. The switch is turned back off before the
  // next attempt, which has to succeed.
  host::servers::refuseNewServers(true);
  EXPECT_EQ(FreltExtensionExportHFT(), 0);
  host::servers::refuseNewServers(false);
  EXPECT_EQ(host::servers::liveServers(), 0u); // "VantorinUI" was not attempted
  // A failed export leaves nothing behind that would hinder a second one.
  EXPECT_EQ(FreltExtensionExportHFT(), 1);
  EXPECT_NE(host::servers::serverNamed(HFT_VantorinUI_NAME), nullptr);
  EXPECT_NE(Core_TableByAtom(Core_Atom(HFT_VantorinUI_NAME), HFT_VantorinUI_VERSION), nullptr);
  // A version newer than the one published is refused for both tables.
  EXPECT_EQ(Core_TableByAtom(Core_Atom(HFT_VantorinUI_NAME), HFT_VantorinUI_VERSION + 1), nullptr);
  EXPECT_EQ(Core_TableByAtom(Core_Atom(HFT_Vantorin_NAME), HFT_Vantorin_VERSION + 1), nullptr);
  // A request for version 0x10000 is served with the current table itself, not with a separate
  // one, so the table reports the current version to that caller too.
  HFT old = Core_TableByAtom(Core_Atom(HFT_Vantorin_NAME), 0x10000);
  EXPECT_EQ(old, Core_TableByAtom(Core_Atom(HFT_Vantorin_NAME), HFT_Vantorin_VERSION));
  EXPECT_EQ(LudoSupport_TableVersion(old), HFT_Vantorin_VERSION);
  // The published menu call accepts a null item without raising.
  EXPECT_EQ(testenv::raisedBy([] { VantorinUI_VantorinUIAddMenuItem(nullptr); }), 0u);
}

} // namespace
