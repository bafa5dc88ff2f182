#include "plugin_env.h"

#include "dialog_script.h"

#include "host/core/callbacks.h"
#include "host/core/host.h"
#include "host/view/cabprefs.h"
#include "host/core/resources.h"
#include "plugin/acccheck/AccLogViewerPanel.h"
#include "plugin/acccheck/AccCheck.h"
#include "plugin/dialogs/CLudoQDMDialog.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/docparsetable.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"

#include <dlfcn.h>

namespace testenv {
namespace {
LSHandshakeRec gHandshake;

// The last test's documents go before the program's own statics (qpdf's among them) do.
class StopHostAtExit : public ::testing::Environment {
public:
  void TearDown() override { host::stopHost(); }
};
[[maybe_unused]] ::testing::Environment* const gStopHostAtExit =
    ::testing::AddGlobalTestEnvironment(new StopHostAtExit);
} // namespace

void forgetHost() {
#define TESTENV_FORGET_TABLE(T) g##T##HFT = nullptr;
  HOST_TABLES(TESTENV_FORGET_TABLE)
#undef TESTENV_FORGET_TABLE
  for (uint32_t* version :
       {&gLudoSupportVersion, &gCoreVersion, &gKelVersion, &gPDModelVersion, &gPDFEditWriteVersion,
        &gPDFEditReadVersion, &gPDSysFontVersion, &gPagePDEContentVersion, &gLudoViewVersion,
        &gPDSWriteVersion, &gPDSReadVersion, &gUnixVersion, &gLSExtraVersion,
        &gLudoViewLarkwortVersion, &gCoreToolVersion})
    *version = 0;
  FreltForgetPublishedTables();
  bVirusCheckLoaded = bSpaceAuditLoaded = bSpaceReductLoaded = 0;
  CLudoQDMDialog::ForgetQDMSuites();
  ReleaseZStringSuites(); // with the tables gone it only forgets the suite
  miForgetZStringFilter();
  AccLogViewerForgetHost();
  AccCheckForgetHost();
}

void attachLibrary() {
  forgetHost();
  host::startHost();
  host::prefs::setPreferencesFile(""); // preferences stay in memory unless a test names a file
  // The library's objects are linked into the test program, which exports the resource
  // functions and data; the program itself is the module the host reads them from.
  static void* self = dlopen(nullptr, RTLD_NOW);
  host::resources::registerModule(self);
  gHandle = reinterpret_cast<uintptr_t>(self);
  LSSetupRec rec{};
  rec.handshakeVersion = LS_HANDSHAKE_VERSION;
  rec.extensionID = 77;
  rec.coreHFT = host::coreHFT();
  ASSERT_EQ(PISetupSDK(LS_HANDSHAKE_VERSION, &rec), 1);
  gHandshake = LSHandshakeRec{};
  auto hs = host::callbackAs<LSHandshakeProc>(rec.handshake);
  ASSERT_EQ(hs(LS_HANDSHAKE_VERSION, &gHandshake), 1);
}

const LSHandshakeRec& handshakeRecord() {
  return gHandshake;
}

void LibraryTest::SetUp() {
  attachLibrary();
}

void LibraryTest::TearDown() {
  EXPECT_EQ(host::frameDepth(), 0u) << "a test left an exception frame behind";
  expectDialogScriptUsedUp();
  EXPECT_EQ(iSubClassTableRefCount, 0) << "a test left the framework's type tables built";
  EXPECT_EQ(giSnifferTableRefCount, 0) << "a test left the framework's sniffer table built";
  EXPECT_EQ(gFrelterInitialized, 0) << "a test left the framework initialised";
}

} // namespace testenv
