// The real library's dialog layouts, built and run by the host's dialog manager from the
// library's own resources; and `ludo dialog` answering a dialog from a script file.
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/resources.h"
#include "host/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace dm = host::dialogs;

TEST(RealLibraryDialogs, EveryLayoutOfTheLibraryBuildsWithItsTitleFromTheDictionary) {
  host::startHost();
  {
    host::Plugin plugin(VETTLERS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.load());
    LWPluginRef ref = host::resources::pluginOf(plugin.handle());
    const std::map<int32_t, std::string> titles = {
        {1, "Accessibility Full Check"}, {2, "Detect and Remove"}, {3, "Detect and Remove"},
        {4, "Audit Space Usage"},        {5, "Optimize Space"},    {6, "Optimize Space"},
        {7, "Audit Content Streams"}};
    for (const auto& t : titles)
      for (bool conversion : {true, false}) {
        std::string seen;
        dm::setRunObserver([&](dm::DialogView& v) { seen = v.title(); });
        EXPECT_NO_THROW(dm::runLayout(ref, t.first, "", conversion)) << t.first;
        EXPECT_EQ(seen, t.second) << "layout " << t.first;
      }
    EXPECT_EQ(dm::runs().size(), 14u);
    EXPECT_EQ(dm::liveDialogs(), 0);
    EXPECT_THROW(dm::runLayout(ref, 8, "", true), host::HostError) << "the library has no 8";
    plugin.unload();
  }
  host::stopHost();
}

std::string run(const std::string& args, int* status) {
  std::string cmd = std::string(VETTLERS_LUDO_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
    out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

TEST(RealLibraryDialogs, LudoRunsADialogOfThePlugInWithTheAnswersOfAScriptFile) {
  const std::string script = "/tmp/vettlers-dialog-script-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream f(script);
    f << "# the user's answers\ndialog 2\n  click 'none'\n  escape\n";
  }
  int status = -1;
  std::string out = run("dialog 2 --script " + script, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("dialog \"Detect and Remove\" (EXVW 2)"), std::string::npos) << out;
  EXPECT_NE(out.find("has no item 'none'"), std::string::npos) << out;
  EXPECT_NE(out.find("result: 2"), std::string::npos) << out;

  {
    std::ofstream f(script);
    f << "dialog 2\n  clack 1\n";
  }
  out = run("dialog 2 --script " + script, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("line 2: 'clack' is not a step"), std::string::npos) << out;
  std::remove(script.c_str());

  out = run("dialog 99", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("no layout EXVW 99"), std::string::npos) << out;
  EXPECT_EQ(run("dialog", &status).find("no dialog id given") != std::string::npos, true);
  EXPECT_EQ(status, 2);
}

} // namespace
