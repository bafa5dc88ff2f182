// Set-up, table lookup by version, handshake and lifecycle of the library, against a host
// whose tables and version answers the tests change.
#include "host/core/atoms.h"
#include "host/core/callbacks.h"
#include "host/core/host.h"
#include "host/core/resources.h"
#include "host/core/table.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

std::vector<uint32_t> requestsFor(const std::string& name) {
  std::vector<uint32_t> out;
  for (auto& r : host::registry().requests())
    if (r.name == name) out.push_back(r.requested);
  return out;
}

LSSetupRec freshRecord() {
  LSSetupRec rec{};
  rec.handshakeVersion = LS_HANDSHAKE_VERSION;
  rec.extensionID = 9;
  rec.coreHFT = host::coreHFT();
  return rec;
}

class SetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    testenv::forgetHost();
    host::startHost();
    // Init looks its menu texts up in the library's resources: the test program is the module
    // that holds them, as for every other fixture.
    static void* self = dlopen(nullptr, RTLD_NOW);
    host::resources::registerModule(self);
    gHandle = reinterpret_cast<uintptr_t>(self);
  }
};

TEST_F(SetupTest, RefusesAVersionMismatchAndStoresNothing) {
  LSSetupRec rec = freshRecord();
  rec.handshakeVersion = 0x10000;
  gCoreHFT = nullptr;
  gExtensionID = 0;
  EXPECT_EQ(PISetupSDK(0x20000, &rec), 0);
  EXPECT_EQ(PISetupSDK(0x10000, &rec), 0);
  EXPECT_EQ(gCoreHFT, nullptr);
  EXPECT_EQ(gExtensionID, 0u);
  EXPECT_EQ(rec.handshake, nullptr);
}

TEST_F(SetupTest, ImportsEveryTableWithTheHostsTrueVersion) {
  LSSetupRec rec = freshRecord();
  ASSERT_EQ(PISetupSDK(0x20000, &rec), 1);
  // LudoSupport asked at 0x50000 must still report its real version, or every later 0x60000
  // request would take the legacy path and fail.
  EXPECT_EQ(gLudoSupportVersion, 0x60000u);
  EXPECT_EQ(gPDFEditWriteVersion, 0x60000u);
  EXPECT_EQ(gUnixVersion, 0x80040001u);
  EXPECT_EQ(gExtensionID, 9u);
  EXPECT_NE(rec.handshake, nullptr);
  EXPECT_EQ(requestsFor("LudoSupport"), (std::vector<uint32_t>{0x60000, 0x50000}));
}

TEST_F(SetupTest, WithoutVersionQueriesTheLegacyWalkRunsAndSetupFailsAtPDFEditWrite) {
  // A host without LudoSupport 0x60000 cannot tell versions.
  host::HostTable* support = host::registry().find("LudoSupport");
  auto legacy = std::make_unique<host::HostTable>("LudoSupport", 0x50000, support->size());
  for (std::size_t i = 0; i < support->size(); ++i)
    legacy->set(static_cast<int>(i), support->get(static_cast<int>(i)));
  host::registry().add(std::move(legacy));
  LSSetupRec rec = freshRecord();
  host::registry().clearRequests();

  EXPECT_EQ(PISetupSDK(0x20000, &rec), 0);
  EXPECT_EQ(gLudoSupportVersion, 0x50000u); // found by the walk, recorded as the entry
  EXPECT_EQ(gCoreVersion, 0x40000u);
  EXPECT_EQ(requestsFor("Core"), (std::vector<uint32_t>{0x50001, 0x50000, 0x40005, 0x40000}));
  EXPECT_TRUE(requestsFor("PDFEditWrite").empty()) << "no legacy entry reaches 0x60000";
  EXPECT_EQ(gPDFEditWriteHFT, nullptr);
  EXPECT_TRUE(requestsFor("PDFEditRead").empty()) << "set-up stops at the first missing table";
}

TEST_F(SetupTest, GetRequestedHFTCases) {
  LSSetupRec rec = freshRecord();
  ASSERT_EQ(PISetupSDK(0x20000, &rec), 1);
  HFT t;
  uint32_t v;

  // A table answered at the request whose version query says 0 counts as missing.
  host::registry().overrideVersionAnswer(host::registry().find("Kel")->hft(), 0u);
  EXPECT_EQ(GetRequestedHFT("Kel", 0x40000, &v, &t), 0);
  EXPECT_EQ(v, 0u);
  host::registry().overrideVersionAnswer(host::registry().find("Kel")->hft(), std::nullopt);

  // A missing table: null and 0 are written.
  host::registry().remove("PDSysFont");
  t = reinterpret_cast<HFT>(1);
  v = 5;
  EXPECT_EQ(GetRequestedHFT("PDSysFont", 0x40000, &v, &t), 0);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(v, 0u);

  // A host that cannot tell the version: the legacy walk takes the highest entry it answers.
  host::registry().overrideAllVersionAnswers(0xFFFFFFFFu);
  host::registry().clearRequests();
  EXPECT_EQ(GetRequestedHFT("Core", 0x40000, &v, &t), 1);
  EXPECT_EQ(v, 0x40000u);
  EXPECT_EQ(requestsFor("Core"),
            (std::vector<uint32_t>{0x40000, 0x50001, 0x50000, 0x40005, 0x40000}));
  host::registry().overrideAllVersionAnswers(std::nullopt);
}

TEST_F(SetupTest, HandshakeRegistersTheNameAndFourCallbacks) {
  LSSetupRec rec = freshRecord();
  ASSERT_EQ(PISetupSDK(0x20000, &rec), 1);
  LSHandshakeRec hs{};
  hs.hostWord = 0xABCDEF01;
  hs.hostHalf = 0x1234;
  auto proc = host::callbackAs<LSHandshakeProc>(rec.handshake);
  EXPECT_EQ(proc(0x10000, &hs), 0);
  EXPECT_EQ(hs.exportHFTs, nullptr) << "a refused handshake writes nothing";
  ASSERT_EQ(proc(0x20000, &hs), 1);
  EXPECT_STREQ(host::atomText(hs.extensionName), "Vettlers");
  EXPECT_EQ(hs.hostWord, 0xABCDEF01u);
  EXPECT_EQ(hs.hostHalf, 0x1234u);
  for (LSCallback cb : {hs.exportHFTs, hs.importReplaceAndRegister, hs.init, hs.unload})
    EXPECT_EQ(host::callbackExtension(cb), 9u);
  // The host's order: export, import, then init (init uses what the import step found).
  EXPECT_EQ(host::callbackAs<LSLifecycleProc>(hs.exportHFTs)(), 1);
  EXPECT_EQ(host::callbackAs<LSLifecycleProc>(hs.importReplaceAndRegister)(), 1);
  EXPECT_EQ(host::callbackAs<LSLifecycleProc>(hs.init)(), 1);
  EXPECT_STREQ(host::atomText(Subtype_K), "Subtype");
  EXPECT_STREQ(host::atomText(Widget_K), "Widget");
  EXPECT_EQ(*startingAtoms[0].atom, A_K);
  EXPECT_STREQ(host::atomText(A_K), "A");
  // Init built the framework's tables; unload frees them for the tests after this one.
  EXPECT_EQ(host::callbackAs<LSLifecycleProc>(hs.unload)(), 1);
}

TEST_F(SetupTest, MarveskInitAsksAgainOnlyAfterAFailure) {
  LSSetupRec rec = freshRecord();
  ASSERT_EQ(PISetupSDK(0x20000, &rec), 1);
  gMVHFT = nullptr;
  host::registry().remove("MVHFT"); // a host without a script engine
  host::registry().clearRequests();
  EXPECT_EQ(MarveskInit(), 0);
  EXPECT_EQ(MarveskInit(), 0);
  EXPECT_EQ(requestsFor("MVHFT").size(), 2u);

  host::registry().add(std::make_unique<host::HostTable>("MVHFT", 0x100, 4));
  EXPECT_EQ(MarveskInit(), 1);
  EXPECT_EQ(MarveskInit(), 1);
  EXPECT_EQ(requestsFor("MVHFT").size(), 3u);
  gMVHFT = nullptr;
}

} // namespace
