// Shared by the dialog framework's tests: a fresh host and suite state per test, a dialog
// class whose hooks the tests fill, and modal runs inside a host frame.
#ifndef TESTS_UNIT_DIALOG_ENV_H
#define TESTS_UNIT_DIALOG_ENV_H

#include "host/core/frames.h"
#include "host/core/table.h"
#include "host/dialogs/dialogs.h"
#include "host/text/text.h"
#include "host/view/documents.h"
#include "plugin/dialogs/CLudoQDMDialog.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

namespace dm = host::dialogs;

class DialogTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    // The import step of the framework and the checker brings this table in; set-up alone
    // does not.
    gLudoViewUserInterfaceHFT = host::registry().find("LudoViewUserInterface")->hft();
    CLudoQDMDialog::ForgetQDMSuites();
  }
  void TearDown() override {
    EXPECT_TRUE(dialog_id_list.empty()) << "a dialog id was left on the open list";
    testenv::LibraryTest::TearDown();
  }
};

// A dialog whose hooks record what the framework calls and run what a test asks.
class HookDialog : public CLudoQDMDialog {
public:
  std::vector<std::string> log;
  std::function<void(HookDialog&)> onInitSelf;
  LSBool valid = 1;
  _t_LSRect prefBounds = kDefaultDialogLoc;
  _t_LSRect savedBounds = kDefaultDialogLoc;
  int savedBoundsCalls = 0;

  LSErrorCode InitSelf() override {
    log.push_back("InitSelf");
    if (onInitSelf) onInitSelf(*this);
    return 0;
  }
  LSBool Validate() override {
    log.push_back("Validate");
    return valid;
  }
  void Save() override { log.push_back("Save"); }
  void DestroySelf() override { log.push_back("DestroySelf"); }
  _t_LSRect GetPrefBounds() override { return prefBounds; }
  void SetPrefBounds(_t_LSRect b) override {
    savedBounds = b;
    ++savedBoundsCalls;
  }
};

// Runs a dialog modally inside a host frame; a raise comes back as host::HostError.
inline int runModal(BaseQDMDialog& d, BaseQDMDialog::eDialogType type, int resID,
                    QDMDialogStyle style = 0, LVDoc parent = nullptr) {
  return host::guarded([&] { return d.Modal(type, nullptr, parent, "t", resID, style, 0); });
}

// Opens a sample document in the viewer: it becomes the active document.
inline LVDoc openFrontDocument() {
  return host::view::openViewerDocument(testenv::fixture("one_page.pdf"));
}

// Host texts for tests, made and read in UTF-8.
inline LSText text(const std::string& utf8) {
  return host::text::fromUtf8(utf8);
}
inline std::string utf8(LSText t) {
  return host::text::toUtf8(t);
}

constexpr int32_t code(const char (&s)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                              (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

} // namespace dialogtest

#endif
