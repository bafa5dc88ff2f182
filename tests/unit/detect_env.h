// Shared by the content detector's tests: the library attached to a fresh host with its whole
// lifecycle run (so the framework walks and the "VirusCheck" command exists), documents opened
// from the fixtures, and runs of the command with settings built in the test.
#ifndef TESTS_UNIT_DETECT_ENV_H
#define TESTS_UNIT_DETECT_ENV_H

#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/callbacks.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/dialogs/dialogs.h"
#include "host/kel/document.h"
#include "host/kel/save.h"
#include "host/view/cabprefs.h"
#include "host/view/documents.h"
#include "plugin/dialogs/CLudoQDMDialog.h"
#include "tests/support/files.h"
#include "tests/support/plugin_env.h"
#include "tests/support/process.h"

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace detecttest {

namespace cmds = host::commands;
namespace dm = host::dialogs;

// The options by settings key, as the options dialog stores them.
struct Option {
  const char* key;
  int32_t option;
};
const Option kJavaScript{"idcJavaScript", 1}, kAltImage{"idcAltImage", 3},
    kFileEmbed{"idcFileEmbed", 6}, kAllAnnots{"idcAllAnnots", 5},
    kExternalRefs{"idcExternalRefs", 7}, kMultiMedia{"idcMultiMedia", 11}, kForm{"idcForm", 14};

using testenv::fixture;

// Settings of a run: the options given (NumOptions their count unless told otherwise).
inline LSCab settings(const std::vector<Option>& options, bool repair, int numOptions = -1) {
  LSCab cab = host::cabinet::make();
  LSCab selected = host::cabinet::make();
  for (const Option& o : options)
    host::cabinet::putInt(selected, o.key, o.option);
  host::cabinet::putInt(cab, "NumOptions",
                        numOptions < 0 ? static_cast<int32_t>(options.size()) : numOptions);
  host::cabinet::putCab(cab, "SelectedOptions", selected);
  host::cabinet::putBool(cab, "ShouldRepair", repair);
  return cab;
}

class DetectTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    CLudoQDMDialog::ForgetQDMSuites();
    const LSHandshakeRec& hs = testenv::handshakeRecord();
    for (LSCallback cb : {hs.exportHFTs, hs.importReplaceAndRegister, hs.init})
      ASSERT_EQ(host::guarded([&] { return host::callbackAs<LSLifecycleProc>(cb)(); }), 1);
    cmd = cmds::findGlobal("VirusCheck");
    ASSERT_NE(cmd, nullptr);
  }
  void TearDown() override {
    cmds::cancelAfterQueries(0);
    dm::setRunObserver(nullptr);
    cmds::terminateHandlers();
    const LSHandshakeRec& hs = testenv::handshakeRecord();
    host::guarded([&] { return host::callbackAs<LSLifecycleProc>(hs.unload)(); });
    testenv::LibraryTest::TearDown();
    host::stopHost();
  }

  // Opens a fixture (or a file by its full path) as the viewer's front document.
  host::kel::Document& open(const std::string& name) {
    lv = host::view::openViewerDocument(name[0] == '/' ? name : fixture(name));
    return host::kel::documentOf(lv);
  }
  PDDoc pd() { return host::kel::pdDocOf(host::kel::documentOf(lv)); }

  // Runs the command on the front document with no user, with these settings (null: the
  // command's own parameters). Answers the final status.
  int32_t run(LSCab given = nullptr, int32_t policy = LVCmdUINone) {
    cmds::clearReports(cmd);
    cmds::setDocument(cmd, lv, pd());
    if (given) {
      cmds::setParams(cmd, given);
      host::cabinet::destroy(given);
    }
    return cmds::run(cmd, policy);
  }
  const std::vector<cmds::Report>& reports() { return cmds::reports(cmd); }
  // The result lines of the last report, as "3 JavaScript Action(s) Found".
  std::set<std::string> lines() {
    std::set<std::string> out;
    if (!reports().empty())
      for (const auto& l : reports().back().lines)
        out.insert(l.second);
    return out;
  }
  std::string summary() { return reports().empty() ? "" : reports().back().summary; }

  // Saves the front document to a temporary file and reads it back with qpdf: what a reader
  // of the output sees (unreferenced objects are not written).
  std::string saved() {
    std::string path = scratch.file("saved_" + std::to_string(++savedFiles) + ".pdf");
    host::kel::saveDocument(host::kel::documentOf(lv), path);
    return path;
  }
  static bool qpdfCheckPasses(const std::string& path) { return testenv::qpdfCheck(path) == 0; }

  LVCommand cmd = nullptr;
  LVDoc lv = nullptr;
  testenv::ScratchFolder scratch; // the saved documents
  int savedFiles = 0;
};

} // namespace detecttest

#endif
