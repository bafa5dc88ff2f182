// For the traversal's tests: the framework's lifecycle run against an in-process host, the
// "PDFVantorin" table imported as a client does, and agents that record what they are given.
#ifndef TESTS_UNIT_TRAVERSAL_SUPPORT_H
#define TESTS_UNIT_TRAVERSAL_SUPPORT_H

#include "walk_support.h"

#include "host/core/host.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/framework/frelterhft.h"
#include "tests/support/plugin_env.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace walktest {

// An agent record as a foreign plug-in would fill it, with procedures that record each call.
class RecordingAgent {
public:
  struct Call {
    KelObj obj;
    std::string label;
    std::vector<tagPDFObjType> types;
    bool byID;
  };
  using Answer = std::function<uint32_t(const Call&, tagVtrnStack*, KelObj*)>;

  RecordingAgent(std::string name, std::vector<tagPDFObjType> types, bool superclass = false)
      : name_(std::move(name)), types_(std::move(types)) {
    rec = static_cast<tagVantorinAgent*>(std::calloc(1, sizeof(tagVantorinAgent)));
    rec->size = sizeof(tagVantorinAgent);
    rec->types = types_.data();
    rec->typeCount = static_cast<uint32_t>(types_.size());
    rec->PostProcess = &RecordingAgent::post;
    rec->ObjFound = &RecordingAgent::found;
    rec->superclassFlag = superclass ? 1 : 0;
    all().push_back(this);
  }
  ~RecordingAgent() {
    all().erase(std::find(all().begin(), all().end(), this));
    std::free(rec);
  }
  RecordingAgent(const RecordingAgent&) = delete;
  RecordingAgent& operator=(const RecordingAgent&) = delete;

  void wantIDs(std::vector<tagPDFObjID> ids) {
    ids_ = std::move(ids);
    rec->objIDs = ids_.data();
    rec->objIDCount = static_cast<uint32_t>(ids_.size());
    rec->ObjIDFound = &RecordingAgent::foundByID;
  }
  // Moves the record into a block of exactly `size` bytes that says so: reading past it is
  // caught.
  void truncate(std::size_t size) {
    auto* r = static_cast<tagVantorinAgent*>(std::malloc(size));
    std::memcpy(r, rec, size);
    r->size = static_cast<uint32_t>(size);
    std::free(rec);
    rec = r;
  }
  long count(const std::string& label) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const Call& c) { return c.label == label; });
  }

  tagVantorinAgent* rec; // in its own block, as long as its size says
  Answer answer;
  std::vector<Call> calls;
  int postProcessed = 0;
  // Every call of every agent, in order: "name label".
  static std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
  }

private:
  static std::vector<RecordingAgent*>& all() {
    static std::vector<RecordingAgent*> a;
    return a;
  }
  static RecordingAgent* of(const tagVantorinAgent* r) {
    for (RecordingAgent* a : all())
      if (a->rec == r) return a;
    return nullptr;
  }
  static void post(const tagVantorinAgent* r) { ++of(r)->postProcessed; }
  static uint32_t call(const tagVantorinAgent* r, KelObj obj, const tagPDFObjType* t, uint32_t n,
                       tagVtrnStack* stack, KelObj* replacement, bool byID) {
    RecordingAgent* a = of(r);
    a->calls.push_back(Call{obj, label(obj), std::vector<tagPDFObjType>(t, t + n), byID});
    log().push_back(a->name_ + " " + a->calls.back().label);
    return a->answer ? a->answer(a->calls.back(), stack, replacement) : 0u;
  }
  static uint32_t found(const tagVantorinAgent* r, KelObj obj, const tagPDFObjType* t, uint32_t n,
                        tagVtrnStack* stack, KelObj* replacement) {
    return call(r, obj, t, n, stack, replacement, false);
  }
  static uint32_t foundByID(const tagVantorinAgent* r, KelObj obj, const tagPDFObjType* t,
                            uint32_t n, tagVtrnStack* stack, KelObj* replacement) {
    return call(r, obj, t, n, stack, replacement, true);
  }

  std::string name_;
  std::vector<tagPDFObjType> types_;
  std::vector<tagPDFObjID> ids_;
};

// The framework exported, imported and initialised, and "PDFVantorin" imported by name.
class TraversalTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    RecordingAgent::log().clear();
    start(true);
  }
  void start(bool init) {
    ASSERT_EQ(FreltExtensionExportHFT(), 1);
    ASSERT_EQ(FreltExtensionImportAndRegister(), 1);
    if (init) {
      ASSERT_EQ(FreltExtensionInit(), 1);
    }
    ASSERT_NE(Core_TableByAtom(Core_Atom(HFT_Vantorin_NAME), HFT_Vantorin_VERSION), nullptr);
  }
  void TearDown() override {
    for (tagVantorin* t : made_)
      testenv::raisedBy([&] { Vantorin_VantorinDestroy(t); });
    FreltSetAgentHooksForTesting(nullptr, 0);
    FreltExtensionTerm();
    testenv::LibraryTest::TearDown();
    host::stopHost();
  }

  tagVantorin* create(VantorinProgressProc progress = nullptr) {
    tagVantorin* t = nullptr;
    EXPECT_EQ(testenv::raisedBy([&] { t = Vantorin_VantorinCreate(progress); }), 0u);
    if (t) made_.push_back(t);
    return t;
  }
  void destroyed(tagVantorin* t) { made_.erase(std::find(made_.begin(), made_.end(), t)); }
  // A traversal with the agents registered (flags for each) and its start set.
  tagVantorin* ready(KelObj start, tagPDFObjType type, std::vector<RecordingAgent*> agents,
                     uint32_t flags = VantorinClassify) {
    tagVantorin* t = create();
    EXPECT_EQ(testenv::raisedBy([&] {
                for (RecordingAgent* a : agents)
                  Vantorin_VantorinRegisterAgent(t, a->rec, flags);
                Vantorin_VantorinSetStart(t, start, type);
              }),
              0u);
    return t;
  }
  // Steps until NextObj answers done; the code of a raise that ended it, or 0.
  LSErrorCode walk(tagVantorin* t, uint32_t* steps = nullptr) {
    return testenv::raisedBy([&] {
      uint32_t n = 0;
      while (!Vantorin_VantorinNextObj(t))
        if (++n > 1000000) break;
      if (steps) *steps = n;
    });
  }

  Doc doc;
  std::vector<tagVantorin*> made_;
};

} // namespace walktest

#endif
