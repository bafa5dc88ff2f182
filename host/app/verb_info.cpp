// "ludo info [FILE.pdf]": loads the plug-in and prints each step of its start-up and the tables
// it imported; given a file, opens it first and prints what the document is. It runs no command
// and tells its own usage errors, as "ludo: ..." lines.
#include "app.h"

#include "host/core/error.h"
#include "host/core/loader.h"
#include "host/core/table.h"
#include "host/kel/document.h"
#include "host/view/documents.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ludo {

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

namespace {

// Hands back the exit status 2 for the caller to return, so bad usage leaves verbInfo as a plain
// return value and not as an exception.
int usageError(const std::string& message, const char* usage) {
  std::fprintf(stderr, "ludo: %s\n%s", message.c_str(), usage);
  return 2;
}

const char* yesNo(bool b) {
  return b ? "true" : "false";
}

// Prints the steps from index "from" to the end of the list, so the caller can show start-up and
// shut-down apart though both are kept in one list. A step that raised has its error printed in
// place of its answer.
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
  // Only a HostError becomes a printed message and false; other exceptions pass on to the caller.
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

// Takes the page count first, under guardQpdf, because walking the page tree is what a damaged
// file is likely to fail at; then no line of the document block has been printed yet.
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
  // Called last, after the reads above, because qpdf parses lazily and reading can raise further
  // warnings.
  d.collectWarnings();
}

} // namespace

int verbInfo(const std::vector<std::string>& args) {
  std::string plugin = defaultPluginPath();
  std::string file, password;
  bool havePassword = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Help wins as soon as it is reached: what follows it is not looked at, but a bad argument
    // before it has already ended the run with status 2.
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
      // Kept apart from the password text, so that an empty password given without a file is still
      // noticed below.
      havePassword = true;
      continue;
    }
    // Only the first argument without a dash is the file. A second one fails the test on file and
    // falls through to the unknown argument error.
    if (!args[i].empty() && args[i][0] != '-' && file.empty()) {
      file = args[i];
      continue;
    }
    return usageError("unknown argument '" + args[i] + "'", kInfoUsage);
  }
  if (havePassword && file.empty()) return usageError("--password needs a file", kInfoUsage);

  // The session starts without a plug-in, so that the file can be opened first and is already the
  // front document when the plug-in is loaded.
  Session session;
  if (!file.empty() && !openForInfo(file, password)) return 1;
  // Holds the answer of load. A false one does not stop the listing, which is then most useful; it
  // only turns the exit status into 1.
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
    // A version answered of zero stands for a request that got no table, and prints as "none".
    if (r.answered)
      std::printf("  %-24s 0x%08x  0x%08x\n", r.name.c_str(), r.requested, r.answered);
    else
      std::printf("  %-24s 0x%08x  none\n", r.name.c_str(), r.requested);
  }
  if (!file.empty()) {
    // The front document is asked for after the load, so what is described is the document in
    // front once the plug-in has started. Without one, the block is left out.
    LVDoc front = host::view::frontDocument();
    try {
      if (front) printDocument(front);
    } catch (const std::exception& e) {
      // The host's and qpdf's messages name the file already.
      std::string what = e.what();
      // The file name is put in front only if the message lacks it, so it is not told twice.
      if (what.find(file) == std::string::npos) what = file + ": " + what;
      std::fprintf(stderr, "ludo: %s\n", what.c_str());
      ok = false;
    }
  }
  // The count before unloading marks where the shut-down steps begin: with 6 steps so far and 2
  // added by unload, the last call prints indexes 6 and 7. The plug-in object is read after
  // unload, so it must outlive that call.
  std::size_t before = p.steps().size();
  session.unload();
  std::printf("\n");
  printSteps(p, before);
  return ok ? 0 : 1;
}

} // namespace ludo
