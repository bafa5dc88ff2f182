// The real library, loaded with dlopen by the host as at start-up.
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/table.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <set>
#include <string>

namespace {

// Checks the plug-in library from the outside, by several routes. One test loads it through
// host::Plugin and reads back the recorded start-up steps, another opens it with dlopen and calls
// its entry directly without starting the host. A third compares the dynamic symbols nm prints
// with a fixed list, and the last runs `ludo info` and judges its output and exit status. The
// tests share no state, so each does its own loading.
TEST(PluginLoad, RegistersItsNameAndRunsTheLifecycleInOrder) {
  host::startHost();
  {
    // The inner block destroys the Plugin before stopHost() runs, so the library is let go while
    // the host is still up.
    host::Plugin p(VETTLERS_PLUGIN_PATH);
    ASSERT_TRUE(p.load());
    EXPECT_EQ(p.extensionName(), "Vettlers");
    p.unload();
    // The steps are read after unload() so that the "unload" step is among them.
    std::vector<std::string> names;
    for (auto& s : p.steps()) {
      names.push_back(s.name);
      EXPECT_TRUE(s.answer) << s.name;
      EXPECT_FALSE(s.raised) << s.name;
    }
    // Comparing vectors checks the order too: a missing, extra or swapped step fails.
    EXPECT_EQ(names, (std::vector<std::string>{"main", "set-up", "handshake", "export tables",
                                               "import, replace and register", "init", "unload"}));
  }
  host::stopHost();
}

TEST(PluginLoad, EntryClampsTheOfferedVersion) {
  void* h = dlopen(VETTLERS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // Looked up through the library's handle, "main" is the plug-in's entry and not the test
  // program's own main.
  auto entry = reinterpret_cast<LSMainProc>(dlsym(h, "main"));
  ASSERT_NE(entry, nullptr);
  uintptr_t data[1] = {0x1234};
  // Each pair is the version offered and the one expected back: 0x30000 comes down to 0x20000,
  // while 0x10000 and 0x20000 are kept.
  for (auto c :
       {std::pair<uint32_t, uint32_t>{0x30000, 0x20000}, {0x10000, 0x10000}, {0x20000, 0x20000}}) {
    // Both results start empty in each round, so a value left by the round before cannot satisfy
    // the checks.
    uint32_t version = 0;
    void* setup = nullptr;
    EXPECT_EQ(entry(c.first, &version, &setup, data), 1);
    EXPECT_EQ(version, c.second);
    EXPECT_NE(setup, nullptr);
  }
  dlclose(h);
}

TEST(PluginLoad, ExportsOnlyItsAllowedSymbols) {
  testenv::ProcessRun nm = testenv::runShell(
      std::string("nm -D --defined-only ") + VETTLERS_PLUGIN_PATH, testenv::Output::Apart);
  ASSERT_EQ(nm.status, 0) << nm.err;
  const std::string& out = nm.out;
  // The entry, the four resource lookups and the resource data they name.
  const std::set<std::string> allowed = {"main",
                                         "_localFindResource",
                                         "_localLoadResource",
                                         "_localSizeOfResource",
                                         "_enumResourcesInType",
                                         "_RefValue00000005",
                                         "_RefValue00000006",
                                         "_RefValue00000008",
                                         "_RefValue00000009",
                                         "_RefValue0000000a",
                                         "_RefValue0000000b",
                                         "_RefValue0000000c",
                                         "_RefValue0000000d",
                                         "_RefValue0000000e"};
  std::set<std::string> found;
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t eol = out.find('\n', pos);
    std::string line = out.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    // A last line without a newline moves pos to the end of the output, which ends the loop.
    pos = eol == std::string::npos ? out.size() : eol + 1;
    // The name follows the last space: "0000000000001130 T main" gives "main".
    std::size_t sp = line.rfind(' ');
    if (sp == std::string::npos) continue;
    std::string name = line.substr(sp + 1);
    // The sanitizer runtime and the linker add their own symbols to an instrumented build.
    if (name.rfind("__asan", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
        name.rfind("__ubsan", 0) == 0 || name == "_init" || name == "_fini" ||
        name == "__bss_start" || name == "_edata" || name == "_end")
      continue;
    found.insert(name);
  }
  // Equality works both ways: a new export fails the test, and so does a listed symbol that has
  // gone.
  EXPECT_EQ(found, allowed);
}

TEST(PluginLoad, LudoInfoReportsTheStartUp) {
  testenv::ProcessRun r = testenv::runLudo(std::string("info --plugin ") + VETTLERS_PLUGIN_PATH);
  const std::string& out = r.out;
  EXPECT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("extension: Vettlers"), std::string::npos) << out;
  EXPECT_NE(out.find("LudoViewLarkwort"), std::string::npos) << out;
  EXPECT_NE(out.find("unload:"), std::string::npos) << out;
  // An unknown argument exits with 2, a library that cannot be loaded with 1.
  EXPECT_EQ(testenv::runLudo("info --bogus").status, 2);
  EXPECT_EQ(testenv::runLudo("info --plugin /nonexistent/x.so").status, 1);
}

} // namespace
