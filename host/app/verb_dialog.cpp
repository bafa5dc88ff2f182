// "ludo dialog ID": builds one of the plug-in's dialog layouts with the headless dialog manager
// and runs it, printing its items and the run's result. The user's actions come from a script
// file, else the dialog takes its default button.
#include "app.h"

#include "host/core/error.h"
#include "host/core/resources.h"
#include "host/dialogs/dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace ludo {

const char* kDialogUsage =
    "usage: ludo dialog ID [--script FILE] [--older] [--plugin PATH]\n"
    "\n"
    "Builds the plug-in's dialog layout ID (a resource of type EXVW) as the dialog manager\n"
    "builds the plug-in's dialogs, prints its title, size and items with their ids, types,\n"
    "bounds and texts, and runs it. The steps under 'dialog ID' in FILE are the user's actions\n"
    "(docs/dialogs.md); without them the dialog takes its default button. Prints the item that\n"
    "ended the run.\n"
    "\n"
    "  --script FILE   the user's answers to the dialogs\n"
    "  --older         build it as the older modal call does: items only, no toolkit tree\n"
    "  --plugin PATH   the plug-in to load (default: vettlers.so beside this program)\n";

namespace {

// The size is right minus left by bottom minus top, so bounds of left 10, top 20, right 110,
// bottom 70 print as 100 x 50. Item bounds are printed raw, in the order left, top, right, bottom.
void printDialog(host::dialogs::DialogView& v) {
  LSRect b = v.bounds();
  std::printf("dialog \"%s\" (EXVW %d): %d x %d\n", v.title().c_str(), v.resID(), b.right - b.left,
              b.bottom - b.top);
  for (host::dialogs::ItemView& it : v.items()) {
    LSRect r = it.bounds();
    std::printf("  item %-8s %-30s (%d, %d, %d, %d)", host::dialogs::idText(it.id()).c_str(),
                it.type().c_str(), r.left, r.top, r.right, r.bottom);
    // An item without text gets no quotes at all, which keeps it apart from one that shows blanks.
    if (!it.text().empty()) std::printf("  \"%s\"", it.text().c_str());
    std::printf("\n");
  }
}

} // namespace

// All arguments are checked before the Session exists, so a usage error costs no plug-in load. The
// id starts at -1, meaning not given yet; 0 is a valid id, and a second id is refused as an
// unknown argument.
int verbDialog(const std::vector<std::string>& args) {
  std::string plugin = defaultPluginPath(), script;
  bool older = false;
  int32_t id = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--plugin" || a == "--script") {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      (a == "--plugin" ? plugin : script) = args[++i];
    } else if (a == "--older") {
      older = true;
    } else if (id < 0 && !a.empty() && a[0] != '-') {
      char* end = nullptr;
      long v = std::strtol(a.c_str(), &end, 10);
      // The end pointer must sit on the terminator, so "12" gives 12 while "12x" is refused. The
      // range is checked on the long, before the cast to 32 bits could change the value.
      if (*end || v < 0 || v > INT32_MAX) throw UsageError{"'" + a + "' is not a dialog id"};
      id = static_cast<int32_t>(v);
    } else {
      throw UsageError{"unknown argument '" + a + "'"};
    }
  }
  if (id < 0) throw UsageError{"no dialog id given"};
  Session s(plugin);
  s.answerDialogs(script);
  // The observer may be called again while the dialog runs; this flag keeps the listing to the
  // first call.
  bool printed = false;
  host::dialogs::setRunObserver([&](host::dialogs::DialogView& v) {
    if (printed) return;
    printed = true;
    printDialog(v);
  });
  LWPluginRef ref = host::resources::pluginOf(s.plugin().handle());
  // Answers and observer must be in place before this call, since it builds and runs the dialog in
  // one go. The last argument is the reverse of --older.
  int32_t result = host::dialogs::runLayout(ref, id, "", !older);
  std::printf("result: %s\n", host::dialogs::idText(result).c_str());
  return 0;
}

} // namespace ludo
