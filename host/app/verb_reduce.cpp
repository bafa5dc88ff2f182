// "ludo reduce FILE.pdf -o OUT.pdf": the plug-in's space reduction. It runs the command
// "SpaceReductionAgent" with the saved options (or those on the command line), prints its
// report and saves the document to OUT.pdf; with --dialog it runs the command as its menu item
// does, through the options and results dialogs.
#include "app.h"

#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/dialogs/dialogs.h"
#include "host/view/cabprefs.h"

#include <cstdio>
#include <optional>
#include <string>

namespace ludo {

const char* kReduceUsage =
    "usage: ludo reduce FILE.pdf -o OUT.pdf [options] [--plugin PATH] [--password PW]\n"
    "       ludo reduce FILE.pdf -o OUT.pdf --dialog [--script FILE]\n"
    "\n"
    "Removes link annotations and bookmarks whose destinations are invalid and named\n"
    "destinations nothing uses, prints what was found and removed, and saves the result to\n"
    "OUT.pdf. FILE.pdf is never changed unless it is also OUT.pdf; nothing is written when the\n"
    "run fails or is cancelled.\n"
    "\n"
    "The options are those of the options dialog; each one not given keeps its saved value\n"
    "(the options dialog saves them), else its default (all on, remove unused only):\n"
    "  --bookmarks, --no-bookmarks        remove bookmarks with invalid destinations ('bkmk')\n"
    "  --links, --no-links                remove link annotations with invalid destinations\n"
    "                                     ('blan')\n"
    "  --unused-dests, --no-unused-dests  change unused named destinations ('unud'), by one of:\n"
    "    --remove-unused                  remove unused ones only ('remv')\n"
    "    --convert-if-smaller             convert into direct links if space will be saved\n"
    "                                     ('fltn')\n"
    "    --convert-all                    convert all into direct links ('flna')\n"
    "The four-letter codes may be given as options too (--bkmk, --no-bkmk, --remv, ...).\n"
    "\n"
    "  --dialog        run as the menu item does: the options dialog (which saves the options),\n"
    "                  the run, and the results dialog, whose rows are printed\n"
    "  --script FILE   the user's answers to the dialogs (docs/dialogs.md)\n"
    "  --plugin PATH   the plug-in to load (default: vettlers.so beside this program)\n"
    "  --password PW   the password of an encrypted FILE.pdf\n";

namespace {

const char* kCommand = "SpaceReductionAgent";
const char* kMenuItem = "PDFVantorin:SpaceReduction";
const char* kPrefsSection = "SpaceReductionOptions";
const char* kPrefsKey = "AgentOptions";
const int32_t kResultsDialog = 5;

// Packs four characters into an integer, the first in the highest byte: "remv" is 72 65 6D 76 in
// hex, so 0x72656D76. The array size of 5 makes the compiler refuse a literal that is not four
// characters and a terminator, and the casts through uint8_t keep a negative char from spreading
// its sign bits.
constexpr int32_t code(const char (&s)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                              (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

// One command line option under its two spellings. Whether key is null decides which of the last
// two fields counts.
struct Option {
  const char* name;
  const char* alias;
  const char* key;    // a boolean parameter, or null for a conversion
  bool value;         // the boolean's value
  int32_t conversion; // the conversion's code
};

// A boolean has two rows with the same key and opposite values, which is how parseChoices can tell
// a repeated option from a contradicting one.
const Option kOptions[] = {
    {"--bookmarks", "--bkmk", "KillBrokenBookmarks", true, 0},
    {"--no-bookmarks", "--no-bkmk", "KillBrokenBookmarks", false, 0},
    {"--links", "--blan", "KillBrokenLinkAnnots", true, 0},
    {"--no-links", "--no-blan", "KillBrokenLinkAnnots", false, 0},
    {"--unused-dests", "--unud", "KillUnusedNamedDests", true, 0},
    {"--no-unused-dests", "--no-unud", "KillUnusedNamedDests", false, 0},
    {"--remove-unused", "--remv", nullptr, false, code("remv")},
    {"--convert-if-smaller", "--fltn", nullptr, false, code("fltn")},
    {"--convert-all", "--flna", nullptr, false, code("flna")},
};

// What the command line asked for. An empty optional means not given, which differs from false:
// only an empty one is filled from the saved options.
struct Choices {
  std::optional<bool> bookmarks, links, dests;
  std::optional<int32_t> conversion;
  bool any() const { return bookmarks || links || dests || conversion; }
  // A key that matches neither of the first two names lands on dests, so callers must pass one of
  // the three boolean keys.
  std::optional<bool>& flag(const std::string& key) {
    return key == "KillBrokenBookmarks" ? bookmarks : key == "KillBrokenLinkAnnots" ? links : dests;
  }
};

// Turns the arguments parseCommon left over into choices. Repeating a choice is allowed, in either
// spelling: "--links --blan" passes, while "--links --no-blan" is refused.
Choices parseChoices(const std::vector<std::string>& rest) {
  Choices c;
  for (const std::string& a : rest) {
    const Option* found = nullptr;
    for (const Option& o : kOptions)
      if (a == o.name || a == o.alias) found = &o;
    if (!found) throw UsageError{"unknown argument '" + a + "'"};
    if (found->key) {
      std::optional<bool>& f = c.flag(found->key);
      if (f && *f != found->value) throw UsageError{"'" + a + "' contradicts an earlier option"};
      f = found->value;
    } else {
      // The three conversions exclude one another, but the same one may be given twice.
      if (c.conversion && *c.conversion != found->conversion)
        throw UsageError{"give only one of --remove-unused, --convert-if-smaller, --convert-all"};
      c.conversion = found->conversion;
    }
  }
  return c;
}

// The saved options, overridden by those given, as the command's parameters.
std::vector<std::pair<std::string, std::string>> parametersOf(Choices c) {
  // Works on its own copy of the choices and fills only the gaps, so an option from the command
  // line beats a saved one. When nothing is saved, the given options alone become parameters.
  LSCab saved = host::prefs::getCab(kPrefsSection, kPrefsKey);
  if (saved) {
    // The type is looked at before the value, so a saved entry that is missing or of another type
    // leaves the option unset and the default argument of getBool never decides it.
    for (const char* key : {"KillBrokenBookmarks", "KillBrokenLinkAnnots", "KillUnusedNamedDests"})
      if (!c.flag(key) && host::cabinet::typeOf(saved, key) == LSCabBool)
        c.flag(key) = host::cabinet::getBool(saved, key, true);
    if (!c.conversion && host::cabinet::typeOf(saved, "ConversionType") == LSCabInt)
      c.conversion = host::cabinet::getInt(saved, "ConversionType", 0);
    // This cabinet is the caller's to destroy. destroy refuses one that sits inside another
    // cabinet, so getCab has to hand over one that stands alone.
    host::cabinet::destroy(saved);
  }
  std::vector<std::pair<std::string, std::string>> params;
  auto flag = [&](const char* key, const std::optional<bool>& v) {
    // An option neither given nor saved is left out altogether, which leaves its value to the
    // command. No value is made up here.
    if (v) params.emplace_back(key, *v ? "true" : "false");
  };
  flag("KillBrokenBookmarks", c.bookmarks);
  flag("KillBrokenLinkAnnots", c.links);
  flag("KillUnusedNamedDests", c.dests);
  // The code travels as a decimal number: "remv" becomes "1919249782".
  if (c.conversion) params.emplace_back("ConversionType", std::to_string(*c.conversion));
  return params;
}

// The results dialog as the user sees it: each number with the label on its line.
std::string resultsText(host::dialogs::DialogView& v) {
  // This is the order of the printed lines, whatever order the dialog holds its items in. Numbers
  // the dialog lacks are skipped.
  static const int32_t kNumbers[] = {code("dstl"), code("dstr"), code("dstu"),
                                     code("bkmt"), code("bkmr"), code("bkmu"),
                                     code("lant"), code("lanr"), code("lanu")};
  std::string text = v.title() + "\n";
  std::vector<host::dialogs::ItemView> items = v.items();
  for (int32_t want : kNumbers) {
    if (!v.has(want)) continue;
    host::dialogs::ItemView number = v.item(want);
    std::string label;
    // The label is found by position: the first item with id 0 and some text that has the same top
    // as the number and starts further right. For a number at left 20, top 40, a text at left 60,
    // top 40 fits, and one at left 5 does not. If none fits, the number is printed without a
    // label.
    for (host::dialogs::ItemView& it : items)
      if (it.id() == 0 && it.bounds().top == number.bounds().top &&
          it.bounds().left > number.bounds().left && !it.text().empty()) {
        label = it.text();
        break;
      }
    text += number.text() + " " + label + "\n";
  }
  return text;
}

} // namespace

// The combinations of options are checked before the session is made, so a usage error neither
// loads the plug-in nor opens the file.
int verbReduce(const std::vector<std::string>& args) {
  CommonOptions o = parseCommon(args, true, true);
  if (o.output.empty()) throw UsageError{"no output file given (-o OUT.pdf)"};
  Choices choices = parseChoices(o.rest);
  if (o.dialog && choices.any())
    throw UsageError{"with --dialog the options are chosen in the options dialog"};
  if (!o.dialog && !o.script.empty()) throw UsageError{"--script goes with --dialog"};

  Session s(o.plugin);
  s.open(o.file, o.password);
  // The command is looked up even for --dialog, because its status is read from it after the menu
  // item has run.
  LVCommand cmd = host::commands::findGlobal(kCommand);
  if (!cmd)
    throw host::HostError(LSErrGeneral,
                          "the plug-in has no command \"" + std::string(kCommand) + "\"");
  int32_t status = 0;
  std::string shown; // what the results dialog showed, told once the output is saved
  if (o.dialog) {
    // Answers and observer must be set before the menu item runs, since the dialogs come up inside
    // runMenuItem.
    s.answerDialogs(o.script);
    host::dialogs::setRunObserver([&](host::dialogs::DialogView& v) {
      // Other dialogs of the run, such as the options dialog, are passed over by this test on the
      // resource id.
      if (v.resID() == kResultsDialog) shown += resultsText(v);
    });
    s.runMenuItem(kMenuItem);
    // The observer refers to the local string shown, so it is taken off once the menu item has
    // run.
    host::dialogs::setRunObserver(nullptr);
    // Running a menu item returns no status here, so the outcome is read from the command it
    // stands for.
    status = host::commands::lastStatus(cmd);
  } else {
    status = s.runCommand(kCommand, parametersOf(choices));
  }
  // Gathered for both ways of running. Cancelling is tested before the causes are, so it is told
  // as a cancellation and not as a failure.
  std::vector<std::string> causes = s.failures(kCommand, "the space reduction");
  if (status == LVCmdStatusCancelled) {
    std::fprintf(stderr, "ludo reduce: cancelled; nothing was written\n");
    return 1;
  }
  // A status of done is not enough: a recorded cause also counts as failure and keeps the output
  // from being written.
  if (status != LVCmdStatusDone || !causes.empty()) {
    printFailure("reduce", "the space reduction", causes, "nothing was written");
    return 1;
  }
  // What was found and removed is told only once it is in the output.
  if (!s.trySave("reduce", o.output)) return 1;
  std::fputs(shown.c_str(), stdout);
  s.printResults(kCommand);
  return 0;
}

} // namespace ludo
