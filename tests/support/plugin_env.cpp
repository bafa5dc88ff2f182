#include "plugin_env.h"

#include "host/core/callbacks.h"
#include "host/core/host.h"
#include "host/view/cabprefs.h"
#include "host/core/resources.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miHFT.h"

#include <dlfcn.h>

namespace testenv {
namespace {
LSHandshakeRec gHandshake;
} // namespace

void attachLibrary() {
  // Tables imported after set-up would point into the tables of the host stopped before.
#define TESTENV_FORGET_TABLE(T) g##T##HFT = nullptr;
  HOST_TABLES(TESTENV_FORGET_TABLE)
#undef TESTENV_FORGET_TABLE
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
}

} // namespace testenv
