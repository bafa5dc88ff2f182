// The real library's dialog layouts, built and run by the host's dialog manager from the
// library's own resources; and `ludo dialog` answering a dialog from a script file.
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/resources.h"
#include "host/dialogs/dialogs.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace dm = host::dialogs;

// Checks dialog layouts at two levels. The first test loads the plug-in into a host started in
// this process, runs its layouts directly and reads each title through a run observer. The second
// starts `ludo dialog` as a separate process and judges it by exit status and printed text, with a
// script file supplying the answers where one is needed.
TEST(RealLibraryDialogs, EveryLayoutOfTheLibraryBuildsWithItsTitleFromTheDictionary) {
  host::startHost();
  {
    // The plug-in lives in this inner scope so that it is unloaded and destroyed before stopHost.
    host::Plugin plugin(VETTLERS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.load());
    LWPluginRef ref = host::resources::pluginOf(plugin.handle());
    const std::map<int32_t, std::string> titles = {
        {1, "Accessibility Full Check"}, {2, "Detect and Remove"}, {3, "Detect and Remove"},
        {4, "Audit Space Usage"},        {5, "Optimize Space"},    {6, "Optimize Space"},
        {7, "Audit Content Streams"}};
    for (const auto& t : titles)
      for (bool conversion : {true, false}) {
        // Starts empty on each turn, so a run that never reaches the observer fails the title
        // comparison instead of passing on the previous title.
        std::string seen;
        dm::setRunObserver([&](dm::DialogView& v) { seen = v.title(); });
        EXPECT_NO_THROW(dm::runLayout(ref, t.first, "", conversion)) << t.first;
        EXPECT_EQ(seen, t.second) << "layout " << t.first;
      }
    // Seven layouts, each run with conversion on and off, give 14. The count is taken before
    // layout 8 is tried.
    EXPECT_EQ(dm::runs().size(), 14u);
    EXPECT_EQ(dm::liveDialogs(), 0);
    EXPECT_THROW(dm::runLayout(ref, 8, "", true), host::HostError) << "the library has no 8";
    plugin.unload();
  }
  host::stopHost();
}

TEST(RealLibraryDialogs, LudoRunsADialogOfThePlugInWithTheAnswersOfAScriptFile) {
  // The process id keeps test processes running at the same time from sharing a script.
  const std::string script = "/tmp/vettlers-dialog-script-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream f(script);
    // Clicking an item the layout lacks is reported but does not end the run: the script goes on
    // to escape, and the status is still 0.
    f << "# the user's answers\ndialog 2\n  click 'none'\n  escape\n";
  }
  testenv::ProcessRun r = testenv::runLudo("dialog 2 --script " + script);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("dialog \"Detect and Remove\" (EXVW 2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("has no item 'none'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: 2"), std::string::npos) << r.out;

  {
    std::ofstream f(script);
    // The bad step is on the script's second line, which is the number the message must give.
    f << "dialog 2\n  clack 1\n";
  }
  r = testenv::runLudo("dialog 2 --script " + script);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 2: 'clack' is not a step"), std::string::npos) << r.out;
  std::remove(script.c_str());

  // An unknown layout exits with 1, a command without an id with 2.
  r = testenv::runLudo("dialog 99");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no layout EXVW 99"), std::string::npos) << r.out;
  r = testenv::runLudo("dialog");
  EXPECT_NE(r.out.find("no dialog id given"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 2);
}

} // namespace
