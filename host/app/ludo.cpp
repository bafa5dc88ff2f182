// ludo: the host application. It loads the Vettlers plug-in and runs its tools.
#include "app.h"

#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/table.h"
#include "host/files/temporaries.h"
#include "host/kel/document.h"
#include "host/view/alerts.h"
#include "host/view/documents.h"

#include <csignal>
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
    "  info [FILE.pdf] [--password PW] [--plugin PATH]\n"
    "                           load the plug-in and show what it did at start-up,\n"
    "                           and what the document is\n"
    "  audit FILE.pdf [--dialog] space audit: the bytes and shares of each kind of content\n"
    "  check FILE.pdf... [options]\n"
    "                           accessibility check: an HTML report and its summary\n"
    "  run COMMAND FILE.pdf [--param KEY=VALUE ...] [-o OUT.pdf]\n"
    "                           run any command of the plug-in by name\n"
    "  detect FILE.pdf [--remove KINDS -o OUT.pdf] [--dialog]\n"
    "                           find scripts, links, attachments, comments and other\n"
    "                           active content, and remove the kinds named\n"
    "  dialog ID [--script FILE] build and run one of the plug-in's dialog layouts\n"
    "  reduce FILE.pdf -o OUT.pdf [options]\n"
    "                           space reduction: remove broken links and bookmarks and\n"
    "                           unused named destinations\n"
    "  report REPORT.html [--follow N]\n"
    "                           open an accessibility report as the panel does; list and\n"
    "                           follow its findings' links\n"
    "\n"
    "Run 'ludo VERB --help' for the options of a verb. An interrupt (Ctrl-C) cancels the\n"
    "running command: nothing is written and the exit status is 130; a second one ends ludo\n"
    "at once.\n";

const char* kInfoUsage =
    "usage: ludo info [FILE.pdf] [--password PW] [--plugin PATH]\n"
    "\n"
    "Loads the plug-in, runs its set-up, handshake and lifecycle, and prints the extension\n"
    "name it registered, each step's answer and the tables it imported. Given a file, it\n"
    "opens it first and also prints its page count, object count, PDF version and whether\n"
    "it is linearized and encrypted; warnings about a damaged file go to stderr.\n"
    "\n"
    "  --password PW   the password of an encrypted document\n"
    "  --plugin PATH   the plug-in to load (default: vettlers.so beside this program)\n";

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

// Opens the document as the viewer's front document; prints its warnings to stderr.
bool openForInfo(const std::string& file, const std::string& password) {
  try {
    LVDoc v = host::view::openViewerDocument(file, password);
    for (const std::string& w : host::kel::documentOf(v).warnings)
      std::fprintf(stderr, "ludo: warning: %s\n", w.c_str());
    return true;
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ludo: %s\n", e.what());
    return false;
  }
}

void printDocument(LVDoc v) {
  host::kel::Document& d = host::kel::documentOf(v);
  // What the PDF library cannot read is told in the host's words.
  std::size_t pages = host::kel::guardQpdf(d, [&] { return d.qpdf->getAllPages().size(); });
  std::printf("\ndocument:   %s\n", d.path.c_str());
  std::printf("pages:      %zu\n", pages);
  std::printf("objects:    %zu\n", d.qpdf->getObjectCount());
  std::printf("version:    %s\n", d.qpdf->getPDFVersion().c_str());
  std::printf("linearized: %s\n", yesNo((d.flags & PDDocLinearized) != 0));
  std::printf("encrypted:  %s\n", yesNo(d.encrypted));
  d.collectWarnings();
}

int runInfo(const std::vector<std::string>& args) {
  std::string plugin = ludo::defaultPluginPath();
  std::string file, password;
  bool havePassword = false;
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
    if (args[i] == "--password") {
      if (i + 1 >= args.size()) return usageError("--password needs a value", kInfoUsage);
      password = args[++i];
      havePassword = true;
      continue;
    }
    if (!args[i].empty() && args[i][0] != '-' && file.empty()) {
      file = args[i];
      continue;
    }
    return usageError("unknown argument '" + args[i] + "'", kInfoUsage);
  }
  if (havePassword && file.empty()) return usageError("--password needs a file", kInfoUsage);

  ludo::Session session;
  if (!file.empty() && !openForInfo(file, password)) return 1;
  bool ok = false;
  try {
    ok = session.load(plugin);
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ludo: %s\n", e.what());
    session.unload();
    return 1;
  }
  host::Plugin& p = session.plugin();
  std::printf("plug-in:   %s\n", p.path().c_str());
  std::printf("extension: %s\n",
              p.extensionName().empty() ? "(none registered)" : p.extensionName().c_str());
  std::printf("\n");
  printSteps(p, 0);
  std::printf("\ntables imported (name, version asked, version answered):\n");
  for (const host::TableRequest& r : host::registry().requests()) {
    if (r.answered)
      std::printf("  %-24s 0x%08x  0x%08x\n", r.name.c_str(), r.requested, r.answered);
    else
      std::printf("  %-24s 0x%08x  none\n", r.name.c_str(), r.requested);
  }
  if (!file.empty()) {
    LVDoc front = host::view::frontDocument();
    try {
      if (front) printDocument(front);
    } catch (const std::exception& e) {
      // The host's and qpdf's messages name the file already.
      std::string what = e.what();
      if (what.find(file) == std::string::npos) what = file + ": " + what;
      std::fprintf(stderr, "ludo: %s\n", what.c_str());
      ok = false;
    }
  }
  std::size_t before = p.steps().size();
  session.unload();
  std::printf("\n");
  printSteps(p, before);
  return ok ? 0 : 1;
}

// The first interrupt asks the running command to cancel. A second one ends the program at
// once, by the signal, after it removed the temporaries it made on the way to the files asked
// for, so that none is left half written.
void onInterrupt(int) {
  if (!host::commands::gInterrupted) {
    host::commands::gInterrupted = 1;
    return;
  }
  host::files::removeTemporaries();
  ::signal(SIGINT, SIG_DFL);
  ::raise(SIGINT);
}

void catchInterrupts() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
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
  // The tools: each verb's body lives in its own file of this folder.
  struct Verb {
    const char* name;
    const char* usage;
    int (*body)(const std::vector<std::string>&);
  };
  static const Verb kVerbs[] = {
      {"run", ludo::kRunUsage, &ludo::verbRun},
      {"detect", ludo::kDetectUsage, &ludo::verbDetect},
      {"dialog", ludo::kDialogUsage, &ludo::verbDialog},
      {"audit", ludo::kAuditUsage, &ludo::verbAudit},
      {"check", ludo::kCheckUsage, &ludo::verbCheck},
      {"reduce", ludo::kReduceUsage, &ludo::verbReduce},
      {"report", ludo::kReportUsage, &ludo::verbReport},
  };
  for (const Verb& v : kVerbs)
    if (verb == v.name) {
      catchInterrupts();
      int status = ludo::runVerb(v.name, v.usage, v.body, args);
      // An interrupted command was cancelled and wrote nothing.
      return host::commands::interrupted() ? 130 : status;
    }
  return usageError("unknown verb '" + verb + "'", kUsage);
}
