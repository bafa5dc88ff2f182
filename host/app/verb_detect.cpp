// "ludo detect": the content detector and remover ("VirusCheck") on one document.
#include "app.h"

#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/dialogs/dialogs.h"
#include "host/kel/document.h"
#include "hostapi/pdmodel.h"
#include "host/view/cabprefs.h"

#include <cstdio>
#include <strings.h>

namespace ludo {

// Counts, or with --remove takes out, chosen kinds of active or outward-pointing content in one
// PDF. The list of kinds is turned into ticked boxes, and those into the settings the options
// dialog would store; without --remove the saved options are used with repair switched off. The
// command then runs with no user interface, or, with --dialog, through its menu item, where an
// observer collects the text of the results dialog. In both modes failures are looked at first,
// then the output is saved, and only then are the results of a removal printed.
const char* kDetectUsage =
    "usage: ludo detect FILE.pdf [--remove KINDS -o OUT.pdf] [--plugin PATH] [--password PW]\n"
    "       ludo detect FILE.pdf --dialog [--script FILE] [-o OUT.pdf]\n"
    "\n"
    "Finds and counts active content and content that ties the document to the outside, and\n"
    "prints one line per kind found, such as \"3 JavaScript Action(s) Found\".\n"
    "\n"
    "Without --remove the saved options of the options dialog are used (when none are saved:\n"
    "every kind, multimedia counted among the comments) and nothing is changed.\n"
    "\n"
    "  --remove KINDS   remove the kinds named, separated by commas, and save the result to\n"
    "                   OUT.pdf (-o is needed; FILE.pdf is changed only when it is OUT.pdf):\n"
    "                     javascript   JavaScript Actions\n"
    "                     alternates   Image Alternates\n"
    "                     attachments  File Attachments (comments and embedded files)\n"
    "                     comments     All Comments: every annotation, with attachments and\n"
    "                                  multimedia\n"
    "                     links        External cross references: web links, links to other\n"
    "                                  files, program launch actions\n"
    "                     multimedia   Movie and sound objects\n"
    "                     forms        Forms Actions: submit, import and reset\n"
    "                     all          every kind\n"
    "                   The settings names (idcJavaScript, idcAltImage, idcFileEmbed,\n"
    "                   idcAllAnnots, idcExternalRefs, idcMultiMedia, idcForm) work too.\n"
    "  --dialog         run it as the menu item does: the options dialog, then the results,\n"
    "                   answered from --script (or the dialogs' defaults); with -o the\n"
    "                   document is saved when the run changed it\n"
    "  --script FILE    the answers to the dialogs\n"
    "  -o OUT.pdf       where the cleaned document goes\n"
    "  --plugin PATH    the plug-in to load (default: vettlers.so beside this program)\n"
    "  --password PW    the password of an encrypted document\n"
    "\n"
    "Exit status: 0 when the run finished (and, with --remove, removed everything it found),\n"
    "1 when it failed or some objects could not be removed, 2 for bad usage.\n";

namespace {

const char* const kCommand = "VirusCheck";
// The results dialog, its list ('Strs') and the picture of a warning.
const int32_t kResultsDialog = 3;
const int32_t kResultsList = 0x53747273;
const int32_t kWarningPicture = 17001;

// The check boxes of the options dialog, in control order, with the option each stands for.
struct Kind {
  // The word for --remove; configName is accepted as well and is also the key under which option
  // is stored in the settings.
  const char* name;
  const char* configName;
  int32_t option;
};
// A row's position is also its index in Ticked::box, so the order here, the index constants below
// and the array sizes of 7 must change together.
const Kind kKinds[] = {
    {"javascript", "idcJavaScript", 1}, {"alternates", "idcAltImage", 3},
    {"attachments", "idcFileEmbed", 6}, {"comments", "idcAllAnnots", 5},
    {"links", "idcExternalRefs", 7},    {"multimedia", "idcMultiMedia", 11},
    {"forms", "idcForm", 14},
};
// Indexes into kKinds, for the boxes that "All Comments" affects.
const int kAttachments = 2, kComments = 3, kMultimedia = 5;

struct Ticked {
  bool box[7] = {};
};

// Reads a comma list of kinds, ignoring case and accepting either name of a kind: "Links,,idcForm"
// ticks boxes 4 and 6. Throws UsageError for an unknown word or when nothing was ticked.
Ticked parseKinds(const std::string& list) {
  Ticked t;
  bool* ticked = t.box;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string word =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Without a further comma, start goes past the end and stops the loop: for "links" it becomes
    // 6, more than the size 5. After a trailing comma start equals the size, which gives one last
    // empty word.
    start = comma == std::string::npos ? list.size() + 1 : comma + 1;
    // Empty words are skipped, so a list of commas alone gets as far as the check that something
    // is ticked.
    if (word.empty()) continue;
    bool known = false;
    if (strcasecmp(word.c_str(), "all") == 0) {
      for (bool& b : t.box)
        b = true;
      known = true;
    }
    // The test of known ends the search at the first match and skips it altogether after "all".
    for (int i = 0; i < 7 && !known; ++i)
      if (strcasecmp(word.c_str(), kKinds[i].name) == 0 ||
          strcasecmp(word.c_str(), kKinds[i].configName) == 0) {
        ticked[i] = true;
        known = true;
      }
    if (!known) throw UsageError{"unknown kind '" + word + "' for --remove"};
  }
  bool any = false;
  for (bool b : t.box)
    any = any || b;
  if (!any) throw UsageError{"--remove needs at least one kind"};
  return t;
}

// The settings the options dialog stores for these boxes: "All Comments" ticks and locks
// multimedia (which it covers) and attachments (whose embedded files it does not cover, so that
// box is stored even while locked).
LSCab removalSettings(Ticked t) {
  // The ticks are a copy, so the caller's are left as they were. The caller destroys the returned
  // cab.
  bool* ticked = t.box;
  bool locked[7] = {};
  if (ticked[kComments]) {
    ticked[kAttachments] = ticked[kMultimedia] = true;
    locked[kAttachments] = locked[kMultimedia] = true;
  }
  LSCab selected = host::cabinet::make();
  int32_t n = 0;
  // For "comments" alone, boxes 2, 3 and 5 are ticked and 2 and 5 locked; idcFileEmbed and
  // idcAllAnnots are stored, and NumOptions is 2. For "all", multimedia alone is dropped and
  // NumOptions is 6.
  for (int i = 0; i < 7; ++i)
    if (ticked[i] && (!locked[i] || i == kAttachments)) {
      host::cabinet::putInt(selected, kKinds[i].configName, kKinds[i].option);
      ++n;
    }
  LSCab settings = host::cabinet::make();
  // Must equal the number of entries in SelectedOptions, which is why it is counted as they are
  // put in.
  host::cabinet::putInt(settings, "NumOptions", n);
  host::cabinet::putCab(settings, "SelectedOptions", selected);
  host::cabinet::putBool(settings, "ShouldRepair", true);
  return settings;
}

// The saved options of the options dialog, made an analysis.
LSCab analysisSettings() {
  LSCab settings = host::prefs::getCab("ForeignDataCheck", "Options");
  if (!settings) settings = host::cabinet::make();
  // Overrides whatever was saved, so that options last used for a removal cannot make an analysis
  // change the document. The caller destroys this cab too.
  host::cabinet::putBool(settings, "ShouldRepair", false);
  return settings;
}

// "Some objects could not be removed." comes back as a warning.
bool allRemoved(LVCommand cmd) {
  // Any warning counts as something left behind; a run with no reports counts as complete.
  for (const host::commands::Report& r : host::commands::reports(cmd))
    if (r.severity == LVReportWarning) return false;
  return true;
}

// Checks the whole command line before the plug-in is loaded, then takes either the dialog path,
// which returns inside its block, or the path with no user interface. Answers the exit status; bad
// usage is thrown.
int verbDetectBody(const std::vector<std::string>& args) {
  CommonOptions o = parseCommon(args, true, true, {"--remove"});
  std::string remove;
  bool haveRemove = false;
  for (std::size_t i = 0; i < o.rest.size(); ++i) {
    if (o.rest[i] == "--remove") {
      if (i + 1 >= o.rest.size()) throw UsageError{"--remove needs a list of kinds"};
      // Takes the list along with its flag; when --remove is given twice, the last list counts.
      remove = o.rest[++i];
      haveRemove = true;
      continue;
    }
    throw UsageError{"unknown argument '" + o.rest[i] + "'"};
  }
  if (haveRemove && o.dialog) throw UsageError{"--remove and --dialog do not go together"};
  if (haveRemove && o.output.empty()) throw UsageError{"--remove needs -o OUT.pdf"};
  if (!haveRemove && !o.dialog && !o.output.empty())
    throw UsageError{"-o needs --remove or --dialog: an analysis changes nothing"};
  if (!o.script.empty() && !o.dialog) throw UsageError{"--script needs --dialog"};

  // Read before the host starts, so that a bad list is a usage error with nothing loaded.
  Ticked kinds;
  if (haveRemove) kinds = parseKinds(remove);
  Session s(o.plugin);
  s.open(o.file, o.password);
  LVCommand cmd = host::commands::findGlobal(kCommand);
  if (!cmd) throw host::HostError(LSErrGeneral, "the plug-in has no command \"VirusCheck\"");

  if (o.dialog) {
    s.answerDialogs(o.script);
    // What the results dialog shows is what the user reads: its summary, then its lines.
    // Told once the output, if any, is saved.
    bool anyRemovalLeft = false;
    std::string results;
    // Gathers the list two levels deep, each entry followed by its children. Only the picture of a
    // top entry is looked at for the warning.
    host::dialogs::setRunObserver([&](host::dialogs::DialogView& d) {
      if (d.resID() != kResultsDialog || !d.has(kResultsList)) return;
      for (const host::dialogs::HierarchyEntryView& e : d.item(kResultsList).hierarchy()) {
        results += e.text + "\n";
        if (e.picture == kWarningPicture) anyRemovalLeft = true;
        for (const host::dialogs::HierarchyEntryView& line : e.children)
          results += line.text + "\n";
      }
    });
    bool shown = false;
    s.runMenuItem("PDFVantorin:VirusCheck");
    host::dialogs::setRunObserver(nullptr);
    // The observer cannot tell that a dialog was not shown, so the record of runs is searched for
    // the results dialog.
    for (const host::dialogs::RunRecord& r : host::dialogs::runs())
      shown = shown || r.resID == kResultsDialog;
    // This only informs: the code goes on, and with no failures, no output asked for and no
    // warnings the exit status is 0.
    if (!shown && host::commands::reports(cmd).empty())
      std::fprintf(stderr, "ludo detect: the options dialog was closed; nothing was run\n");
    std::vector<std::string> failed = s.failures(kCommand, "the content check");
    // Failures come before the save, so a failed run writes no output; what the dialog showed is
    // still printed ahead of the reason.
    if (!failed.empty()) {
      std::fputs(results.c_str(), stdout);
      s.printResults(kCommand);
      printFailure("detect", "the content check", failed,
                   o.output.empty() ? "" : "nothing was written");
      return 1;
    }
    // Only a run that removed something changed the document; otherwise there is nothing to
    // save, and the output is not written.
    if (!o.output.empty()) {
      if (host::kel::documentOf(s.document()).flags & PDDocModified) {
        // A save that fails returns before the results are printed, so no removal is reported that
        // the output lacks.
        if (!s.trySave("detect", o.output)) return 1;
      } else {
        std::fprintf(stderr, "ludo detect: nothing was removed; %s was not written\n",
                     o.output.c_str());
      }
    }
    std::fputs(results.c_str(), stdout);
    s.printResults(kCommand);
    // Leftovers can show up as a warning report or as the warning picture in the dialog; either
    // one gives 1.
    return allRemoved(cmd) && !anyRemovalLeft ? 0 : 1;
  }

  // From here on there is no dialog, and the settings cab belongs to this function until it is
  // destroyed.
  LSCab settings = haveRemove ? removalSettings(kinds) : analysisSettings();
  host::commands::setDocument(cmd, s.document(), s.pdDoc());
  try {
    host::commands::setParams(cmd, settings);
  } catch (...) {
    host::cabinet::destroy(settings);
    throw;
  }
  // Destroyed here and in the handler above, so on both ways out of setParams. This comes before
  // the run, which must not depend on this cab.
  host::cabinet::destroy(settings);
  int32_t status = host::commands::run(cmd, LVCmdUINone);
  const char* what = haveRemove ? "the content removal" : "the content check";
  std::vector<std::string> failed = s.failures(kCommand, what);
  // Looked at before the failures, so a cancelled run is told as cancelled even if it also
  // recorded some. The counts so far are printed for an analysis; a removal prints none, as
  // nothing was saved.
  if (status == LVCmdStatusCancelled) {
    if (!haveRemove) s.printResults(kCommand);
    std::fprintf(stderr, "ludo detect: cancelled; %s\n",
                 haveRemove ? "nothing was written" : "the counts are incomplete");
    return 1;
  }
  // A status other than done is a failure even when no reason was recorded, and so is a recorded
  // failure with the status done.
  if (status != LVCmdStatusDone || !failed.empty()) {
    printFailure("detect", what, failed, haveRemove ? "nothing was written" : "");
    return 1;
  }
  if (!haveRemove) {
    s.printResults(kCommand);
    return 0;
  }
  // What was removed is told only once it is in the output.
  if (!s.trySave("detect", o.output)) return 1;
  s.printResults(kCommand);
  // The output is already saved at this point: an incomplete removal keeps its file and is told
  // through the message and exit status 1.
  if (!allRemoved(cmd)) {
    std::fprintf(stderr, "ludo detect: some objects could not be removed; %s holds the rest\n",
                 o.output.c_str());
    return 1;
  }
  return 0;
}

} // namespace

// The entry point outside the unnamed namespace; a UsageError or HostError thrown by the body
// passes through to the caller.
int verbDetect(const std::vector<std::string>& args) {
  return verbDetectBody(args);
}

} // namespace ludo
