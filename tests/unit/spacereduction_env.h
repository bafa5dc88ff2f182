// Shared by the Space Reduction tests: the library attached to an in-process host with its
// lifecycle run (so the framework's tables, the menu item and the command exist), documents
// opened in the viewer, and what qpdf says about a document.
#ifndef TESTS_UNIT_SPACEREDUCTION_ENV_H
#define TESTS_UNIT_SPACEREDUCTION_ENV_H

#include "dialog_env.h"

#include "host/commands/commands.h"
#include "host/core/callbacks.h"
#include "host/kel/document.h"
#include "host/view/alerts.h"
#include "host/view/cabprefs.h"
#include "host/view/documents.h"
#include "tests/support/files.h"

#include <string>

namespace srtest {

namespace dm = host::dialogs;

class SRTest : public dialogtest::DialogTest {
protected:
  void SetUp() override {
    dialogtest::DialogTest::SetUp();
    host::prefs::setPreferencesFile("");
    host::prefs::clearCabs();
    host::view::clearAlerts();
    const LSHandshakeRec& hs = testenv::handshakeRecord();
    for (LSCallback cb : {hs.exportHFTs, hs.importReplaceAndRegister, hs.init})
      ASSERT_EQ(host::guarded([&] { return host::callbackAs<LSLifecycleProc>(cb)(); }), 1);
    // Start-up notes of the other tools (the checker's, without a script engine) are not ours.
    host::view::clearAlerts();
  }
  void TearDown() override {
    host::view::closeAllViewerDocuments();
    host::kel::closeAllDocuments();
    host::commands::terminateHandlers();
    const LSHandshakeRec& hs = testenv::handshakeRecord();
    host::guarded([&] { return host::callbackAs<LSLifecycleProc>(hs.unload)(); });
    host::commands::reset();
    dialogtest::DialogTest::TearDown();
  }
  // Opens a fixture (tests/fixtures) as the front document.
  LVDoc open(const std::string& fixture) {
    return host::view::openViewerDocument(testenv::fixture(fixture));
  }
  PDDoc pdDoc(LVDoc doc) { return host::kel::pdDocOf(host::kel::documentOf(doc)); }
  LVCommand command() { return host::commands::findGlobal("SpaceReductionAgent"); }
};

} // namespace srtest

#endif
