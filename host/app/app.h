// What every verb of the application shares: loading the plug-in, opening the document,
// running a command by name or through its menu item, printing its reports, saving.
#ifndef HOST_APP_APP_H
#define HOST_APP_APP_H

#include "host/commands/commands.h"
#include "host/core/loader.h"
#include "hostapi/types.h"
#include "hostapi/views.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ludo {

// Thrown for bad usage (exit status 2); HostError and std::exception give status 1.
struct UsageError {
  std::string message;
};

std::string defaultPluginPath();

// The options every verb that works on a document takes.
struct CommonOptions {
  std::string plugin;             // --plugin PATH
  std::string password;           // --password PW
  std::string file;               // the document (the first, for a verb that takes several)
  std::vector<std::string> files; // every document named, in order
  std::string output;             // -o OUT.pdf (verbs that change the document)
  bool dialog = false;            // --dialog: run as the menu item does, through the dialog manager
  std::string script;             // --script FILE: the user's answers to the dialogs
  std::vector<std::string> rest;  // verb-specific arguments, in order
};

// Parses argv of a verb: the options above and one positional FILE (several with `manyFiles`;
// a second one is otherwise refused); anything else goes to rest. Every argument after "--" is
// a file, whatever it begins with. `allowOutput` and `allowDialog` say which of -o and --dialog
// the verb takes; the verb's own options that take a value are named in `valueOptions`, so
// their values are never taken for the file, wherever they stand.
CommonOptions parseCommon(const std::vector<std::string>& args, bool allowOutput, bool allowDialog,
                          const std::vector<std::string>& valueOptions = {},
                          bool manyFiles = false);

// A loaded plug-in in a started host, with at most one open document. Unloads and stops the
// host when it goes.
class Session {
public:
  // Starts the host and loads the plug-in; throws HostError when it does not load.
  explicit Session(const std::string& pluginPath);
  // Starts the host alone; load() brings the plug-in in (ludo info opens the document first and
  // reports every step, whatever it answered).
  Session();
  // Makes and loads the plug-in; answers whether every step answered true. Throws HostError when
  // the library cannot be opened.
  bool load(const std::string& pluginPath);
  // Runs the plug-in's unload step now, without telling it that the application ends.
  void unload();
  // Tells a plug-in still loaded that the application ends and unloads it; stops the host.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  host::Plugin& plugin() { return *plugin_; }
  // Opens the document as the viewer's front document.
  LVDoc open(const std::string& path, const std::string& password);
  LVDoc document() const { return doc_; }
  PDDoc pdDoc() const;

  // Runs the global command of that name with no user interaction, after giving it params
  // (key=value strings: true/false, integers, else text). Answers the final status.
  int32_t runCommand(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& params);
  // Gives the global command of that name params (as runCommand does) without running it.
  void setParams(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& params);
  // Runs a menu item's execute procedure as a user's click does.
  void runMenuItem(const std::string& name);

  // The user's answers to the dialogs come from this script file (docs/dialogs.md); with an
  // empty path every dialog takes its default button. Each dialog's end is told on stderr.
  void answerDialogs(const std::string& scriptPath);

  // The error reports the command made, each as one line (failureLine), led by the document's
  // name where the line does not name it. `what` names what the user's tool was doing ("the
  // space audit").
  std::vector<std::string> failures(const std::string& commandName, const std::string& what);
  // Prints the command's other reports as it made them: summary, then each line.
  void printResults(const std::string& commandName);

  // Writes the document to `target` (temporary file, then rename); the input is untouched
  // unless it is the target.
  void save(const std::string& target);
  // save(), telling a failure on stderr ("ludo VERB: could not save: ...; nothing was
  // written"); answers whether it saved.
  bool trySave(const char* verb, const std::string& target);

private:
  std::unique_ptr<host::Plugin> plugin_;
  bool unloaded_ = false;
  LVDoc doc_ = nullptr;
};

// One error report of a command as a line in words: its own summary and details, or "WHAT
// failed: WHY" for a step of it that raised or a report of a code alone.
std::string failureLine(const host::commands::Report& r, const std::string& what);

// Prints "ludo VERB: LINE[; AFTER]" for each of the lines failures() gave, or "ludo VERB: WHAT
// failed[; AFTER]" when there is none.
void printFailure(const char* verb, const std::string& what, const std::vector<std::string>& causes,
                  const std::string& after = "");

// Runs a verb body, turning errors into a line on stderr and the exit status.
int runVerb(const char* verb, const char* usage, int (*body)(const std::vector<std::string>&),
            const std::vector<std::string>& args);

// The verbs, each in its file verb_NAME.cpp, each with a row in the verb table (ludo.cpp).
// "ludo info [FILE.pdf]": answers its own usage errors.
int verbInfo(const std::vector<std::string>& args);
extern const char* kInfoUsage;

// "ludo run COMMAND FILE --param KEY=VALUE ...".
int verbRun(const std::vector<std::string>& args);
extern const char* kRunUsage;

// "ludo audit FILE.pdf [--dialog]".
int verbAudit(const std::vector<std::string>& args);
extern const char* kAuditUsage;

// "ludo detect FILE.pdf [--remove KINDS -o OUT.pdf] [--dialog]".
int verbDetect(const std::vector<std::string>& args);
extern const char* kDetectUsage;
// "ludo dialog ID [--script FILE]".
int verbDialog(const std::vector<std::string>& args);
extern const char* kDialogUsage;

// "ludo report REPORT.html [--follow N]".
int verbReport(const std::vector<std::string>& args);
extern const char* kReportUsage;
// Opens the report at `path` (absolute) as the menu item "Open Accessibility Report..." does and
// prints the panel's findings, one link a line ("ludo report"'s listing). Answers false, told on
// stderr as "ludo VERB: NAMED could not be opened as a report", when it did not open as a
// report; else the panel's view and its links.
bool openReportAndList(Session& s, const std::string& path, const std::string& named,
                       const char* verb, LVView* view, std::vector<std::string>* links);
// "ludo check FILE.pdf... [options]".
int verbCheck(const std::vector<std::string>& args);
extern const char* kCheckUsage;

// "ludo reduce FILE.pdf -o OUT.pdf [options]".
int verbReduce(const std::vector<std::string>& args);
extern const char* kReduceUsage;

} // namespace ludo

#endif
