// The agents' shared import step and Space Audit's lifecycle hooks, and the agent's table of
// counted objects sized from the document's object count.
#include "host/core/memory.h"
#include "host/kel/document.h"
#include "plugin/agents/contentcheck/VirusCheckImport.h"
#include "plugin/agents/spaceaudit/SpaceAuditAgent.h"
#include "plugin/agents/spaceaudit/SpaceAuditMain.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/framework/frelterhft.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

namespace {

// Checks how the agents get their function tables and how the audit agent builds its table of
// counted objects. The import tests start from the plain library fixture, so tables must come from
// the import step itself, which in turn needs the framework's export to have run. The bucket tests
// use the audit fixture, which sets the tables they need, and then force object counts and
// allocation failures on the agent's constructor.
class ImportTest : public testenv::LibraryTest {
protected:
  void TearDown() override {
    FreltExtensionTerm();
    testenv::LibraryTest::TearDown();
  }
  LSBool import() {
    return host::guarded([] { return VirusCheckImportReplaceAndRegister(); });
  }
};

TEST_F(ImportTest, TheContentDetectorsStepImportsTheFourTablesTheAgentsUse) {
  ASSERT_EQ(FreltExtensionExportHFT(), 1);
  // Cleared so that a valid table afterwards can only come from the import step, and so that the
  // audit's own check has something to refuse first.
  gCoreToolHFT = nullptr;
  gVantorinHFT = gVantorinUIHFT = gLudoViewUserInterfaceHFT = nullptr;
  EXPECT_FALSE(host::guarded([] { return SpaceAuditAgentImportHFTs(); }))
      << "Space Audit only checks what the content detector imported";
  ASSERT_TRUE(import());
  EXPECT_TRUE(LudoSupport_TableValid(gCoreToolHFT));
  EXPECT_EQ(gCoreToolVersion, kVirusCheckCoreToolVersion);
  EXPECT_TRUE(LudoSupport_TableValid(gVantorinHFT));
  EXPECT_TRUE(LudoSupport_TableValid(gVantorinUIHFT));
  EXPECT_TRUE(LudoSupport_TableValid(gLudoViewUserInterfaceHFT));
  EXPECT_TRUE(host::guarded([] { return SpaceAuditAgentImportHFTs(); }));
}

TEST_F(ImportTest, WithoutTheFrameworksTablesTheStepAnswersFalse) {
  // Nothing exported "PDFVantorin" or "VantorinUI".
  EXPECT_FALSE(import());
  EXPECT_FALSE(host::guarded([] { return SpaceAuditAgentImportHFTs(); }));
  // An unload of an agent that never loaded is harmless.
  EXPECT_TRUE(host::guarded([] { return SpaceAuditAgentUnload(); }));
}

class BucketTest : public satest::AuditTest {
protected:
  // The forced object count is host state, so it is lifted before the base class takes the host
  // down.
  void TearDown() override {
    host::kel::overrideObjectCount(std::nullopt);
    AuditTest::TearDown();
  }
};

TEST_F(BucketTest, TheCountedObjectsTableHasABucketPerObjectAndAtLeastOne) {
  host::kel::Document& d = openFixture("one_page.pdf");
  // Zero objects still need one bucket to put an entry in. The values around 65536 catch a count
  // cut to 16 bits: 65537 would become 1 and 131072 would become 0.
  for (auto [objects, buckets] : std::initializer_list<std::pair<int32_t, uint32_t>>{
           {0, 1}, {7, 7}, {65535, 65535}, {65536, 65536}, {65537, 65537}, {131072, 131072}}) {
    // Set before the agent is made, because its constructor sizes the table from this count.
    host::kel::overrideObjectCount(objects);
    SpaceAuditAgent* a = host::guarded([&] { return new SpaceAuditAgent(pdOf(d), 0); });
    EXPECT_TRUE(a->IsValid()) << objects;
    EXPECT_EQ(a->CountedIndirectBuckets(), buckets) << objects;
    KelObj catalog = host::guarded([&] { return Kel_Catalog(kelOf(d)); });
    EXPECT_TRUE(host::guarded([&] { return a->AddObjectToHash(catalog); }));
    EXPECT_TRUE(host::guarded([&] { return a->HasObjectBeenCounted(catalog); }));
    // A second add of the same object answers false, which lets a caller avoid counting it twice.
    EXPECT_FALSE(host::guarded([&] { return a->AddObjectToHash(catalog); })) << "once";
    delete a;
  }
}

TEST_F(BucketTest, AnAgentWithoutMemoryForItsPartsIsNotValid) {
  host::kel::Document& d = openFixture("one_page.pdf");
  // Fails the first to eighth allocation in turn. An agent must be invalid each time, so this
  // relies on construction needing at least eight allocations; lower the limit if it comes to need
  // fewer.
  for (unsigned n = 1; n <= 8; ++n) {
    host::failAllocation(n);
    SpaceAuditAgent* a = nullptr;
    LSErrorCode code = testenv::raisedBy([&] { a = new SpaceAuditAgent(pdOf(d), 0); });
    // Switched off at once so the checks and the delete below run with normal memory.
    host::failAllocation(0);
    if (code) {
      EXPECT_EQ(a, nullptr) << n; // the agent object itself could not be had
      continue;
    }
    // When only a part could not be had, construction still finishes and IsValid() is the sole
    // sign of it. Deleting the agent then also exercises the destructor on a half-built object.
    EXPECT_FALSE(a->IsValid()) << n;
    delete a;
  }
}

} // namespace
