// ludo: the host application. It loads the Vettlers plug-in and runs its tools.
#include "app.h"

#include "host/commands/commands.h"
#include "host/files/temporaries.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The verbs: each one's body and usage live in its own file of this folder (verb_NAME.cpp).
struct Verb {
  const char* name;
  const char* synopsis; // its arguments in the list of verbs
  const char* summary;  // what it does, in lines of the list of verbs
  // Its own --help; read where it is printed, since a usage may be made when the program
  // starts (check's words come from the list of checks).
  const char* const* usage;
  int (*body)(const std::vector<std::string>&);
  // The verb answers its --help and its errors itself and runs no command an interrupt could
  // cancel; the others run through ludo::runVerb, with interrupts caught.
  bool alone = false;
};

const Verb kVerbs[] = {
    {"info", "[FILE.pdf] [--password PW] [--plugin PATH]",
     "load the plug-in and show what it did at start-up,\nand what the document is",
     &ludo::kInfoUsage, &ludo::verbInfo, true},
    {"audit", "FILE.pdf [--dialog]", "space audit: the bytes and shares of each kind of content",
     &ludo::kAuditUsage, &ludo::verbAudit},
    {"check", "FILE.pdf... [options]", "accessibility check: an HTML report and its summary",
     &ludo::kCheckUsage, &ludo::verbCheck},
    {"run", "COMMAND FILE.pdf [--param KEY=VALUE ...] [-o OUT.pdf]",
     "run any command of the plug-in by name", &ludo::kRunUsage, &ludo::verbRun},
    {"detect", "FILE.pdf [--remove KINDS -o OUT.pdf] [--dialog]",
     "find scripts, links, attachments, comments and other\nactive content, and remove the kinds "
     "named",
     &ludo::kDetectUsage, &ludo::verbDetect},
    {"dialog", "ID [--script FILE]", "build and run one of the plug-in's dialog layouts",
     &ludo::kDialogUsage, &ludo::verbDialog},
    {"reduce", "FILE.pdf -o OUT.pdf [options]",
     "space reduction: remove broken links and bookmarks and\nunused named destinations",
     &ludo::kReduceUsage, &ludo::verbReduce},
    {"report", "REPORT.html [--follow N]",
     "open an accessibility report as the panel does; list and\nfollow its findings' links",
     &ludo::kReportUsage, &ludo::verbReport},
};

// The list of verbs, from the table: each verb and its arguments, then the lines of its summary
// indented to the 28th column, the first on the same line when the arguments end by the 27th.
void printUsage(FILE* to) {
  const int kSummaryColumn = 27;
  std::fprintf(to, "usage: ludo VERB [options]\n\nverbs:\n");
  for (const Verb& v : kVerbs) {
    std::string head = std::string("  ") + v.name + " " + v.synopsis;
    int at = static_cast<int>(head.size());
    std::fprintf(to, "%s", head.c_str());
    for (const char* line = v.summary; *line;) {
      const char* end = std::strchr(line, '\n');
      int length = static_cast<int>(end ? end - line : std::strlen(line));
      if (at > kSummaryColumn) {
        std::fprintf(to, "\n");
        at = 0;
      }
      std::fprintf(to, "%*s%.*s", std::max(1, kSummaryColumn - at), "", length, line);
      at = kSummaryColumn + length;
      line += length + (end ? 1 : 0);
    }
    std::fprintf(to, "\n");
  }
  std::fprintf(to,
               "\nRun 'ludo VERB --help' for the options of a verb. An interrupt (Ctrl-C) cancels "
               "the\nrunning command: nothing is written and the exit status is 130; a second one "
               "ends ludo\nat once.\n");
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "ludo: %s\n", message.c_str());
  printUsage(stderr);
  return 2;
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
  if (args.empty()) return usageError("no verb given");
  std::string verb = args[0];
  args.erase(args.begin());
  if (verb == "--help" || verb == "-h" || verb == "help") {
    printUsage(stdout);
    return 0;
  }
  for (const Verb& v : kVerbs) {
    if (verb != v.name) continue;
    if (v.alone) return v.body(args);
    catchInterrupts();
    int status = ludo::runVerb(v.name, *v.usage, v.body, args);
    // An interrupted command was cancelled and wrote nothing.
    return host::commands::interrupted() ? 130 : status;
  }
  return usageError("unknown verb '" + verb + "'");
}
