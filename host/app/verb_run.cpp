// "ludo run COMMAND FILE.pdf": runs any command of the plug-in by name with no user
// interaction, gives it parameters, prints its report and saves the document when asked.
#include "app.h"

#include "hostapi/ludoview.h"

#include <cstdio>

namespace ludo {

const char* kRunUsage =
    "usage: ludo run COMMAND FILE.pdf [--param KEY=VALUE ...] [-o OUT.pdf] [--plugin PATH]\n"
    "                [--password PW]\n"
    "\n"
    "Runs the plug-in's host command COMMAND on FILE.pdf with no user interaction and prints\n"
    "its report. Each --param gives the command a parameter: true and false are booleans,\n"
    "whole numbers integers, anything else text. With -o the document is saved to OUT.pdf\n"
    "afterwards; the input file is never changed unless it is also OUT.pdf.\n";

// The first argument must be the command; only those after it go to parseCommon. That call is told
// of "--param", and its options come back in rest as the pair "--param", "KEY=VALUE".
int verbRun(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty() || args[0][0] == '-') throw UsageError{"no command given"};
  std::string command = args[0];
  CommonOptions o =
      parseCommon(std::vector<std::string>(args.begin() + 1, args.end()), true, false, {"--param"});
  std::vector<std::pair<std::string, std::string>> params;
  for (std::size_t i = 0; i < o.rest.size(); ++i) {
    if (o.rest[i] != "--param") throw UsageError{"unknown argument '" + o.rest[i] + "'"};
    if (i + 1 >= o.rest.size()) throw UsageError{"--param needs KEY=VALUE"};
    const std::string& kv = o.rest[++i];
    std::size_t eq = kv.find('=');
    // The first equals sign splits the pair, so "a=b=c" is key "a" with value "b=c". An empty
    // value as in "a=" is allowed, an empty key as in "=b" is not.
    if (eq == std::string::npos || eq == 0)
      throw UsageError{"--param needs KEY=VALUE, not '" + kv + "'"};
    params.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
  }
  Session s(o.plugin);
  s.open(o.file, o.password);
  int32_t status = s.runCommand(command, params);
  std::vector<std::string> causes = s.failures(command, command);
  // Stays empty when no output was asked for, so the messages speak of writing only where it was
  // expected. The test on *nothing below leaves out the separator too.
  const char* nothing = o.output.empty() ? "" : "nothing was written";
  if (status == LVCmdStatusCancelled) {
    std::fprintf(stderr, "ludo run: %s was cancelled%s%s\n", command.c_str(), *nothing ? "; " : "",
                 nothing);
    return 1;
  }
  // A recorded cause counts as failure even when the status is done. The report is printed here as
  // well, since it may help to explain the failure, and the output is left unwritten.
  if (status != LVCmdStatusDone || !causes.empty()) {
    s.printResults(command);
    printFailure("run", command, causes, nothing);
    return 1;
  }
  // The results are printed only once the output is safe.
  if (!o.output.empty() && !s.trySave("run", o.output)) return 1;
  s.printResults(command);
  return 0;
}

} // namespace ludo
