// A client of the framework's published table, as another plug-in is: the real library is
// loaded in the host, the client finds "PDFVantorin" through Core 10 by name and version, and
// drives whole walks of the fixtures through that table alone.
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/kel/document.h"
#include "hostapi/tables.h"
#include "hostapi/vantorin.h"
#include "plugin/framework/objtypeids.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

// The client's own table globals, filled only through Core 10.
HFT gCoreHFT = nullptr;
HFT gKelHFT = nullptr;
HFT gCoreToolHFT = nullptr;
HFT gVantorinHFT = nullptr;
HFT gVantorinUIHFT = nullptr;
HFT_Core_LIST(HFT_CALL) HFT_Kel_LIST(HFT_CALL) HFT_CoreTool_LIST(HFT_CALL)
    HFT_Vantorin_LIST(HFT_CALL) HFT_VantorinUI_LIST(HFT_CALL)

    // What the client's agent saw.
    struct Seen {
  std::set<uint32_t> numbers; // indirect objects, by number
  uint32_t calls = 0;
  uint32_t postProcessed = 0;
  uint32_t revisitType = 0; // answer 4 for objects of this type (0: answer nothing)
} gSeen;

uint32_t objFound(const tagVantorinAgent*, KelObj obj, const tagPDFObjType* types, uint32_t count,
                  tagVtrnStack*, KelObj*) {
  ++gSeen.calls;
  if (Kel_IsIndirect(obj)) gSeen.numbers.insert(CoreTool_ObjectID(obj));
  for (uint32_t i = 0; i < count; ++i)
    if (gSeen.revisitType && types[i] == gSeen.revisitType) return VantorinRevisit;
  return 0;
}

void postProcess(const tagVantorinAgent*) {
  ++gSeen.postProcessed;
}

// The indirect objects reachable from the catalog, found by qpdf itself.
std::set<uint32_t> reachable(QPDF& q) {
  std::set<uint32_t> seen;
  std::vector<QPDFObjectHandle> todo{q.getRoot()};
  while (!todo.empty()) {
    QPDFObjectHandle o = todo.back();
    todo.pop_back();
    if (o.isIndirect() && !seen.insert(static_cast<uint32_t>(o.getObjectID())).second) continue;
    if (o.isStream()) o = o.getDict();
    if (o.isArray()) {
      for (auto& item : o.aitems())
        todo.push_back(item);
    } else if (o.isDictionary()) {
      for (const std::string& key : o.getKeys())
        todo.push_back(o.getKey(key));
    }
  }
  return seen;
}

class Client : public ::testing::Test {
protected:
  void SetUp() override {
    host::startHost();
    plugin = std::make_unique<host::Plugin>(VETTLERS_PLUGIN_PATH);
    ASSERT_TRUE(plugin->load());
    // The client's start: it is handed Core and finds the rest by name.
    gCoreHFT = host::coreHFT();
    host::guarded([] {
      gKelHFT = Core_TableByAtom(Core_Atom(HFT_Kel_NAME), HFT_Kel_VERSION);
      gCoreToolHFT = Core_TableByAtom(Core_Atom(HFT_CoreTool_NAME), HFT_CoreTool_VERSION);
      gVantorinHFT = Core_TableByAtom(Core_Atom(HFT_Vantorin_NAME), HFT_Vantorin_VERSION);
      gVantorinUIHFT = Core_TableByAtom(Core_Atom(HFT_VantorinUI_NAME), HFT_VantorinUI_VERSION);
    });
    ASSERT_NE(gVantorinHFT, nullptr);
    ASSERT_NE(gVantorinUIHFT, nullptr);
    gSeen = Seen{};
  }
  void TearDown() override {
    plugin.reset();
    host::stopHost();
  }

  // One whole walk from the catalog; the code of a raise that ended it, or 0.
  LSErrorCode walk(const std::string& fixture, uint32_t* unique, std::set<uint32_t>* expected) {
    host::kel::Document& d = host::kel::openDocument(testenv::fixture(fixture));
    if (expected) *expected = reachable(*d.qpdf);
    KelDoc doc = host::kel::kelDocOf(d);
    tagVantorinAgent agent{};
    agent.size = sizeof agent;
    static const tagPDFObjType any[] = {317};
    static const tagPDFObjType action[] = {3};
    agent.types = gSeen.revisitType ? action : any;
    agent.typeCount = 1;
    agent.superclassFlag = 1;
    agent.ObjFound = objFound;
    agent.PostProcess = postProcess;
    tagVantorin* t = nullptr;
    try {
      host::guarded([&] {
        t = Vantorin_VantorinCreate(nullptr);
        Vantorin_VantorinRegisterAgent(t, &agent, VantorinClassify);
        Vantorin_VantorinSetStart(t, Kel_Catalog(doc), kPDFType_Catalog);
        while (!Vantorin_VantorinNextObj(t)) {
        }
        *unique = Vantorin_VantorinGetNumUniqueIndirectsVisited(t);
      });
    } catch (const host::HostError& e) {
      host::guarded([&] { Vantorin_VantorinDestroy(t); });
      return e.code();
    }
    host::guarded([&] { Vantorin_VantorinDestroy(t); });
    return 0;
  }

  std::unique_ptr<host::Plugin> plugin;
};

TEST_F(Client, WalksEveryFixtureToTheEndThroughTheTable) {
  for (const char* fixture : {"sample.pdf", "annots_links.pdf", "bookmarks.pdf", "named_dests.pdf",
                              "objstreams.pdf", "linearized.pdf", "incremental.pdf",
                              "self_dict.pdf", "deep_nesting.pdf", "types/identification.pdf"}) {
    gSeen = Seen{};
    uint32_t unique = 0;
    std::set<uint32_t> expected;
    ASSERT_EQ(walk(fixture, &unique, &expected), 0u) << fixture;
    // Every object reachable from the catalog, each counted once however often it was met.
    EXPECT_EQ(gSeen.numbers, expected) << fixture;
    EXPECT_EQ(unique, expected.size()) << fixture;
    EXPECT_EQ(gSeen.postProcessed, 1u) << fixture;
  }
  // The second table answers too, and does nothing.
  EXPECT_NO_THROW(host::guarded([] { VantorinUI_VantorinUIAddMenuItem(nullptr); }));
}

// Every action names the next one twice: asking to see actions again at each reference would
// be exponential; the walk's budget ends it with its error, quickly.
TEST_F(Client, ExponentialRevisitsEndWithTheBudgetError) {
  gSeen.revisitType = 3;
  uint32_t unique = 0;
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(walk("walk/action_dag.pdf", &unique, nullptr), LSErrWalkBudget);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
  EXPECT_EQ(gSeen.numbers.size(), 24u); // every action was reached before the budget ran out
  EXPECT_EQ(gSeen.postProcessed, 0u);
}

// Once the library has ended, its tables are gone from the host with it.
TEST_F(Client, TheTablesGoWithTheLibrary) {
  plugin.reset();
  HFT after = nullptr;
  host::guarded([&] { after = Core_TableByAtom(Core_Atom(HFT_Vantorin_NAME), 0x20000); });
  EXPECT_EQ(after, nullptr);
}

} // namespace
