/*
 * Carries the steps the verbs share, from command line to exit status. A verb's arguments go
 * through parseCommon; a Session then starts the host, loads the plug-in, holds the one open
 * document and drives commands and menu items by name. After a command has run, its reports are
 * read back by that same name, errors through failures and the rest through printResults. A
 * document must be opened before save, and before a command that needs one. Errors travel as
 * exceptions up to runVerb, which turns them into a line on stderr and a status.
 */
#include "app.h"

#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/table.h"
#include "host/dialogs/dialogs.h"
#include "host/cabinet/cabinet.h"
#include "host/kel/document.h"
#include "host/kel/save.h"
#include "host/text/text.h"
#include "host/view/alerts.h"
#include "host/view/docevents.h"
#include "host/view/documents.h"
#include "host/view/windows.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ludo {

// readlink adds no terminating zero, so one byte of the buffer is kept back for it. For a program
// at /opt/x/ludo the answer is /opt/x/vettlers.so; when the link cannot be read it is the bare
// file name.
std::string defaultPluginPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "vettlers.so";
  buf[n] = 0;
  std::string exe(buf);
  std::size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/vettlers.so";
}

CommonOptions parseCommon(const std::vector<std::string>& args, bool allowOutput, bool allowDialog,
                          const std::vector<std::string>& valueOptions, bool manyFiles) {
  CommonOptions o;
  o.plugin = defaultPluginPath();
  // Moves the caller's index onto the value, so the loop's own increment then steps past it and
  // the value is not read as an option or a file. A flag that ends the line throws.
  auto value = [&](std::size_t& i, const std::string& flag) -> std::string {
    if (i + 1 >= args.size()) throw UsageError{flag + " needs a value"};
    return args[++i];
  };
  auto file = [&](const std::string& a) {
    if (!o.files.empty() && !manyFiles) throw UsageError{"unknown argument '" + a + "'"};
    if (o.files.empty()) o.file = a;
    o.files.push_back(a);
  };
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" every argument is a file, whatever it begins with.
    if (!options)
      file(a);
    else if (a == "--")
      options = false;
    else if (a == "--plugin")
      o.plugin = value(i, a);
    else if (a == "--password")
      o.password = value(i, a);
    else if (allowOutput && (a == "-o" || a == "--output"))
      o.output = value(i, a);
    else if (allowDialog && a == "--dialog")
      o.dialog = true;
    else if (allowDialog && a == "--script")
      o.script = value(i, a);
    else if (std::find(valueOptions.begin(), valueOptions.end(), a) != valueOptions.end()) {
      // Flag and value land next to each other in rest, so a verb can read them as a pair: with
      // "--param" among valueOptions, "--param a=1 x.pdf" gives rest {"--param", "a=1"} and the
      // file x.pdf.
      o.rest.push_back(a);
      o.rest.push_back(value(i, a));
    } else if (!a.empty() && a[0] != '-')
      file(a);
    else
      o.rest.push_back(a);
  }
  if (o.files.empty()) throw UsageError{"no PDF file given"};
  return o;
}

Session::Session() {
  host::startHost();
  host::view::setPrintAlerts(true);
  // Progress is printed only when stderr is a terminal, which keeps it out of logs and pipes.
  host::commands::setPrintProgress(isatty(2) != 0);
}

// Delegating to Session() makes the object count as constructed before load is tried, so a throw
// from this body still runs ~Session and the host is stopped.
Session::Session(const std::string& pluginPath) : Session() {
  if (!load(pluginPath)) {
    std::string why = "the plug-in did not load";
    for (const host::LoadStep& s : plugin_->steps())
      if (s.raised || !s.answer)
        why += ": its step \"" + s.name + "\" " + (s.raised ? s.report : "answered false");
    unload(); // a plug-in that did not load hears nothing more
    throw host::HostError(LSErrGeneral, why);
  }
}

bool Session::load(const std::string& pluginPath) {
  plugin_ = std::make_unique<host::Plugin>(pluginPath);
  return plugin_->load();
}

void Session::unload() {
  // Set before the call: if the unload step throws, the destructor does not notify the plug-in or
  // call unload on it a second time.
  unloaded_ = true;
  if (plugin_) plugin_->unload();
}

Session::~Session() {
  // An exception leaving a destructor would end the program, so whatever the notification or the
  // unload step throws is dropped and the host is still stopped.
  try {
    // The application is about to end: its plug-ins hear so before they are unloaded.
    if (plugin_ && !unloaded_) {
      host::view::notify(LV_NOTIFY_APP_WILL_TERMINATE);
      plugin_->unload();
    }
  } catch (...) {
  }
  // Members are destroyed after the destructor's body, so without this reset the plug-in object
  // would outlive the host.
  plugin_.reset();
  // The process ends with the session: freeing every object of a large document one by one
  // would only take time.
  host::kel::keepDocumentsAtExit();
  host::stopHost();
}

LVDoc Session::open(const std::string& path, const std::string& password) {
  doc_ = host::view::openViewerDocument(path, password);
  for (const std::string& w : host::kel::documentOf(doc_).warnings)
    std::fprintf(stderr, "ludo: warning: %s\n", w.c_str());
  return doc_;
}

// Null while nothing is open; runCommand then passes that null on together with a null doc_.
PDDoc Session::pdDoc() const {
  return doc_ ? host::kel::pdDocOf(host::kel::documentOf(doc_)) : nullptr;
}

int32_t Session::runCommand(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& params) {
  LVCommand cmd = host::commands::findGlobal(name);
  if (!cmd) throw host::HostError(LSErrGeneral, "the plug-in has no command \"" + name + "\"");
  // Document and parameters are in place before the run. The status is returned as it comes, and
  // the caller decides what it means.
  host::commands::setDocument(cmd, doc_, pdDoc());
  setParams(name, params);
  return host::commands::run(cmd, LVCmdUINone);
}

void Session::setParams(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& params) {
  LVCommand cmd = host::commands::findGlobal(name);
  if (!cmd) throw host::HostError(LSErrGeneral, "the plug-in has no command \"" + name + "\"");
  // With no parameters the command is left as it is, not given an empty cabinet.
  if (!params.empty()) {
    LSCab cab = host::cabinet::make();
    for (const auto& kv : params) {
      const std::string& v = kv.second;
      char* end = nullptr;
      // strtol stops at the first character it cannot use, so *end == 0 means that the whole text
      // was read: "12" becomes an integer, "12x" stays text. The empty string also leaves end at
      // the terminator, hence its own test. Where long has 64 bits, 3000000000 fails the range
      // test and stays text instead of being cut to 32 bits.
      long n = std::strtol(v.c_str(), &end, 10);
      if (v == "true" || v == "false")
        host::cabinet::putBool(cab, kv.first, v == "true");
      else if (!v.empty() && *end == 0 && n >= INT32_MIN && n <= INT32_MAX)
        host::cabinet::putInt(cab, kv.first, static_cast<int32_t>(n));
      else
        host::cabinet::putText(cab, kv.first, host::text::fromUtf8(v));
    }
    // The cabinet belongs to this method, which destroys it after the call and also when the call
    // throws, before the error goes on to the caller.
    try {
      host::commands::setParams(cmd, cab);
    } catch (...) {
      host::cabinet::destroy(cab);
      throw;
    }
    host::cabinet::destroy(cab);
  }
}

void Session::runMenuItem(const std::string& name) {
  LVMenuItem item = host::commands::findMenuItem(name);
  if (!item) throw host::HostError(LSErrGeneral, "the plug-in has no menu item \"" + name + "\"");
  // A user's click cannot run a disabled item, so it is refused here before its execute procedure
  // is called.
  if (!host::commands::menuItemEnabled(item))
    throw host::HostError(LSErrGeneral, "the menu item \"" + name + "\" is not enabled");
  host::commands::executeMenuItem(item);
}

void Session::answerDialogs(const std::string& scriptPath) {
  if (!scriptPath.empty()) host::dialogs::loadScriptFile(scriptPath);
  host::dialogs::setPrintRuns(true);
}

std::string failureLine(const host::commands::Report& r, const std::string& what) {
  // The user reads what failed and why in words; the host's code is for the host.
  if (!r.cause.empty()) return what + " failed: " + (r.message.empty() ? r.cause : r.message);
  // A summary speaks for itself, so `what` is not put in front of it. A report with neither cause
  // nor summary falls back on the words for its code.
  if (!r.summary.empty()) return r.summary + (r.details.empty() ? "" : " " + r.details);
  return what + " failed: " + host::errorMessage(r.code);
}

std::vector<std::string> Session::failures(const std::string& commandName,
                                           const std::string& what) {
  std::vector<std::string> lines;
  LVCommand cmd = host::commands::findGlobal(commandName);
  // The empty list makes printFailure print its plain "WHAT failed" line.
  if (!cmd) return lines;
  // The document the user named, where the line does not name it already.
  std::string file = doc_ ? host::kel::documentOf(doc_).path : "";
  for (const host::commands::Report& r : host::commands::reports(cmd)) {
    if (r.severity != LVReportError) continue;
    std::string line = failureLine(r, what);
    // With a.pdf open, "x failed: y" becomes "a.pdf: x failed: y"; a line that contains the path
    // anywhere is kept as it is.
    if (!file.empty() && line.find(file) == std::string::npos) line = file + ": " + line;
    lines.push_back(line);
  }
  return lines;
}

void Session::printResults(const std::string& commandName) {
  LVCommand cmd = host::commands::findGlobal(commandName);
  if (!cmd) return;
  for (const host::commands::Report& r : host::commands::reports(cmd)) {
    // Errors are left to failures, so a report belongs to exactly one of the two methods.
    if (r.severity == LVReportError) continue;
    if (!r.summary.empty()) std::printf("%s\n", r.summary.c_str());
    if (!r.details.empty()) std::printf("%s\n", r.details.c_str());
    for (const auto& line : r.lines)
      std::printf("%s\n", line.second.c_str());
  }
}

void printFailure(const char* verb, const std::string& what, const std::vector<std::string>& lines,
                  const std::string& after) {
  // An `after` of "nothing was written" ends each printed line with "; nothing was written".
  std::string tail = after.empty() ? "" : "; " + after;
  if (lines.empty())
    std::fprintf(stderr, "ludo %s: %s failed%s\n", verb, what.c_str(), tail.c_str());
  for (const std::string& l : lines)
    std::fprintf(stderr, "ludo %s: %s%s\n", verb, l.c_str(), tail.c_str());
}

void Session::save(const std::string& target) {
  if (!doc_) throw host::HostError(LSErrNoDocument, "no document to save");
  host::view::savePDDoc(host::kel::documentOf(doc_), target);
}

bool Session::trySave(const char* verb, const std::string& target) {
  // An interrupt that came after the command ended still means: write nothing.
  if (host::commands::interrupted()) {
    std::fprintf(stderr, "ludo %s: interrupted; nothing was written\n", verb);
    return false;
  }
  // Only a HostError becomes the answer false; other exceptions go up to the caller.
  try {
    save(target);
    return true;
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ludo %s: could not save: %s; nothing was written\n", verb, e.what());
    return false;
  }
}

int runVerb(const char* verb, const char* usage, int (*body)(const std::vector<std::string>&),
            const std::vector<std::string>& args) {
  // Help is looked for before the body runs, so it needs no file and starts no host.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::printf("%s", usage);
      return 0;
    }
  try {
    return body(args);
  } catch (const UsageError& e) {
    // UsageError has no base class, so the handlers below would not catch it. It alone prints the
    // usage and gives status 2.
    std::fprintf(stderr, "ludo %s: %s\n%s", verb, e.message.c_str(), usage);
    return 2;
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ludo %s: %s\n", verb, e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ludo %s: %s\n", verb, e.what());
    return 1;
  }
}

} // namespace ludo
