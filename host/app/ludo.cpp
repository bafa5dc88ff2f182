// ludo: the host application. It loads the Vettlers plug-in and runs its tools.
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/table.h"
#include "host/view/alerts.h"

#include <cstdio>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* kUsage =
    "usage: ludo VERB [options]\n"
    "\n"
    "verbs:\n"
    "  info [--plugin PATH]     load the plug-in and show what it did at start-up\n"
    "\n"
    "Run 'ludo VERB --help' for the options of a verb.\n";

const char* kInfoUsage =
    "usage: ludo info [--plugin PATH]\n"
    "\n"
    "Loads the plug-in, runs its set-up, handshake and lifecycle, and prints the extension\n"
    "name it registered, each step's answer and the tables it imported.\n"
    "\n"
    "  --plugin PATH   the plug-in to load (default: vettlers.so beside this program)\n";

std::string defaultPluginPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "vettlers.so";
  buf[n] = 0;
  std::string exe(buf);
  std::size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/vettlers.so";
}

int usageError(const std::string& message, const char* usage) {
  std::fprintf(stderr, "ludo: %s\n%s", message.c_str(), usage);
  return 2;
}

const char* yesNo(bool b) {
  return b ? "true" : "false";
}

void printSteps(const host::Plugin& p, std::size_t from) {
  const auto& steps = p.steps();
  for (std::size_t i = from; i < steps.size(); ++i) {
    const host::LoadStep& s = steps[i];
    if (s.raised)
      std::printf("%-30s raised %s\n", (s.name + ":").c_str(), host::describeError(s.code).c_str());
    else
      std::printf("%-30s %s\n", (s.name + ":").c_str(), yesNo(s.answer));
  }
}

int runInfo(const std::vector<std::string>& args) {
  std::string plugin = defaultPluginPath();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::printf("%s", kInfoUsage);
      return 0;
    }
    if (args[i] == "--plugin") {
      if (i + 1 >= args.size()) return usageError("--plugin needs a path", kInfoUsage);
      plugin = args[++i];
      continue;
    }
    return usageError("unknown argument '" + args[i] + "'", kInfoUsage);
  }

  host::startHost();
  host::view::setPrintAlerts(true);
  std::unique_ptr<host::Plugin> p;
  try {
    p = std::make_unique<host::Plugin>(plugin);
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ludo: %s\n", e.what());
    return 1;
  }
  bool ok = false;
  try {
    ok = p->load();
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ludo: %s\n", e.what());
    return 1;
  }
  std::printf("plug-in:   %s\n", p->path().c_str());
  std::printf("extension: %s\n",
              p->extensionName().empty() ? "(none registered)" : p->extensionName().c_str());
  std::printf("\n");
  printSteps(*p, 0);
  std::printf("\ntables imported (name, version asked, version answered):\n");
  for (const host::TableRequest& r : host::registry().requests()) {
    if (r.answered)
      std::printf("  %-24s 0x%08x  0x%08x\n", r.name.c_str(), r.requested, r.answered);
    else
      std::printf("  %-24s 0x%08x  none\n", r.name.c_str(), r.requested);
  }
  std::size_t before = p->steps().size();
  p->unload();
  std::printf("\n");
  printSteps(*p, before);
  p.reset();
  host::stopHost();
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no verb given", kUsage);
  std::string verb = args[0];
  args.erase(args.begin());
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::printf("%s", kUsage);
    return 0;
  }
  if (verb == "info") return runInfo(args);
  return usageError("unknown verb '" + verb + "'", kUsage);
}
