// "ludo check FILE.pdf...": runs the plug-in's accessibility check with no user interaction and
// prints the summary lines as the command made them. Several files make one batch sequence.
#include "app.h"
#include "check_reports.h"

#include "acccheck/AccCheckList.h"

#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/kel/document.h"
#include "host/pdmodel/pdmodel.h"
#include "host/text/text.h"
#include "host/view/documents.h"
#include "hostapi/ludoview.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace ludo {

namespace {

const char* kCommand = ACC_CHECK_COMMAND;
const char* kMenuItem = "AccCheck:DoCheck";
// The summary's first line when the check found nothing.
const char* kNoProblems = "The checker found no problems in this document.";

// The checks' words and their "Params" keys, from the plug-in's list of checks.
const std::map<std::string, std::string>& checkKeys() {
#define ACC_CHECK_WORD(Name, option, key, item, line, desc, note) {option, key},
  static const std::map<std::string, std::string> keys = {ACC_CHECK_LIST(ACC_CHECK_WORD)};
#undef ACC_CHECK_WORD
  return keys;
}

std::vector<std::string> splitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// The usage's lines are at most this long.
const std::size_t kUsageWidth = 88;
// Where an option's text begins.
const std::size_t kOptionTextColumn = 20;

// An option's lines: `head` (the option, to the text's column), then the pieces of its text,
// joined by spaces and wrapped between pieces to the usage's width onto lines indented to the
// text's column.
std::string optionLines(const std::string& head, const std::vector<std::string>& pieces) {
  std::string out = head;
  std::size_t column = head.size();
  bool lineEmpty = true; // no piece on the line yet
  for (const std::string& piece : pieces) {
    if (!lineEmpty && column + 1 + piece.size() > kUsageWidth) {
      out += "\n" + std::string(kOptionTextColumn, ' ');
      column = kOptionTextColumn;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += piece;
    column += piece.size();
    lineEmpty = false;
  }
  return out + "\n";
}

// The line of --only and --skip: its words, then the words of the checks from the plug-in's
// list, each with its note (a word and its note stay on one line).
std::string checkWordsLines() {
  std::vector<std::string> pieces = splitList(
      "run only these checks, --skip CHECKS all but these; CHECKS is a comma list of", ' ');
#define ACC_CHECK_USAGE_WORD(Name, option, key, item, line, desc, note)                            \
  pieces.push_back(std::string(option) + (note[0] ? std::string(" (") + note + ")" : "") + ",");
  ACC_CHECK_LIST(ACC_CHECK_USAGE_WORD)
#undef ACC_CHECK_USAGE_WORD
  pieces.back().pop_back(); // the last word ends the list
  return optionLines("  --only CHECKS     ", pieces);
}

// The usage around the line of --only and --skip, which is made from the list of checks.
const char* kCheckUsageHead =
    "usage: ludo check FILE.pdf... [--pages FROM-TO | --labels FROM-TO]\n"
    "                  [--only CHECKS | --skip CHECKS] [--report PATH] [--no-report]\n"
    "                  [--comments -o OUT.pdf] [--dialog [--script FILE]] [--password PW]\n"
    "                  [--open-report] [--plugin PATH]\n"
    "\n"
    "Accessibility check: runs the plug-in's command \"AccessibilityCheck\" with no user\n"
    "interaction, writes its HTML report and prints the summary lines the command gave.\n"
    "Several files are checked as one batch sequence, one report each.\n"
    "\n"
    "  --pages FROM-TO   check pages FROM to TO only (numbers from 1)\n"
    "  --labels FROM-TO  check the pages labelled FROM to TO (as the viewer shows them: i-ii)\n";
const char* kCheckUsageTail =
    "  --report PATH     the report file (with several files: the folder of the reports);\n"
    "                    by default each report is named after its document (a.b.pdf gives\n"
    "                    a.b.html) in the current folder. A report replaces a regular file\n"
    "                    only, never a document checked, and only once it is written whole\n"
    "  --no-report       write no report\n"
    "  --comments        attach the findings to the document as comments and save it with\n"
    "                    them to -o OUT.pdf, which it needs (one file only)\n"
    "  --dialog          run it as its menu item does (the summary as the user sees it)\n"
    "  --script FILE     the user's answers to the dialogs (docs/dialogs.md)\n"
    "  --open-report     then show the report in the report panel, as the viewer does after a\n"
    "                    check from its menu, and print its findings as \"ludo report\" does\n"
    "                    (one file only)\n"
    "  --password PW     the password of an encrypted document\n"
    "  --plugin PATH     the plug-in to load (default: vettlers.so beside this program)\n"
    "\n"
    "Progress goes to stderr when it is a terminal. Exit status 0 when the check found no\n"
    "problems, 1 when the check failed, 2 for bad usage, 3 when it found problems.\n";

std::string checkUsage() {
  return kCheckUsageHead + checkWordsLines() + kCheckUsageTail;
}

std::pair<std::string, std::string> range(const std::string& flag, const std::string& v) {
  std::size_t dash = v.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == v.size())
    throw UsageError{flag + " needs FROM-TO, not '" + v + "'"};
  return {v.substr(0, dash), v.substr(dash + 1)};
}

int32_t pageNumber(const std::string& flag, const std::string& v) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < 1 || n > INT32_MAX)
    throw UsageError{flag + ": '" + v + "' is not a page number"};
  return static_cast<int32_t>(n);
}

// What the command line asks of a check.
struct CheckOptions {
  CommonOptions o;
  std::vector<std::pair<std::string, std::string>> params; // the command's parameters
  std::string pages, report;
  bool openReport = false;
  bool noReport = false;
  std::pair<std::string, std::string> pageRange; // of --pages or --labels
};

CheckOptions parseCheckOptions(const std::vector<std::string>& args) {
  CommonOptions o =
      parseCommon(args, true, true, {"--pages", "--labels", "--only", "--skip", "--report"}, true);
  const std::vector<std::string>& files = o.files;
  std::vector<std::pair<std::string, std::string>> params;
  std::string pages, labels, only, skip, report;
  bool noReport = false, comments = false, openReport = false;
  std::pair<std::string, std::string> pageRange;
  for (std::size_t i = 0; i < o.rest.size(); ++i) {
    const std::string& a = o.rest[i];
    if (a == "--pages")
      pages = o.rest[++i];
    else if (a == "--labels")
      labels = o.rest[++i];
    else if (a == "--only")
      only = o.rest[++i];
    else if (a == "--skip")
      skip = o.rest[++i];
    else if (a == "--report")
      report = o.rest[++i];
    else if (a == "--no-report")
      noReport = true;
    else if (a == "--comments")
      comments = true;
    else if (a == "--open-report")
      openReport = true;
    else
      throw UsageError{"unknown argument '" + a + "'"};
  }
  if (!pages.empty() && !labels.empty())
    throw UsageError{"--pages and --labels exclude each other"};
  if (!only.empty() && !skip.empty()) throw UsageError{"--only and --skip exclude each other"};
  if (noReport && !report.empty()) throw UsageError{"--report and --no-report exclude each other"};
  if (!o.output.empty() && !comments) throw UsageError{"-o goes with --comments"};
  // The comments live in the document: without a file to save it to they would be lost.
  if (comments && o.output.empty())
    throw UsageError{"--comments needs -o OUT.pdf, the document that keeps them"};
  if (!o.output.empty() && files.size() > 1) throw UsageError{"-o takes one file only"};
  if (!o.script.empty() && !o.dialog) throw UsageError{"--script goes with --dialog"};
  if (o.dialog && files.size() > 1) throw UsageError{"--dialog takes one file only"};
  if (openReport && files.size() > 1) throw UsageError{"--open-report takes one file only"};
  if (openReport && noReport) throw UsageError{"--open-report and --no-report exclude each other"};
  if (!pages.empty()) {
    pageRange = range("--pages", pages);
    if (pageNumber("--pages", pageRange.first) > pageNumber("--pages", pageRange.second))
      throw UsageError{"--pages: FROM is after TO"};
  }
  if (!labels.empty()) pageRange = range("--labels", labels);
  if (!only.empty() || !skip.empty()) {
    std::vector<std::string> named = splitList(only.empty() ? skip : only, ',');
    for (const std::string& n : named)
      if (!checkKeys().count(n)) throw UsageError{"unknown check '" + n + "'"};
    for (const auto& kv : checkKeys()) {
      bool listed = std::find(named.begin(), named.end(), kv.first) != named.end();
      params.emplace_back(kv.second, (only.empty() ? !listed : listed) ? "true" : "false");
    }
  }
  params.emplace_back(ACC_PARAM_OUTPUT_OUR_LOG, noReport ? "false" : "true");
  params.emplace_back(ACC_PARAM_ATTACH_ANNOTS, comments ? "true" : "false");
  return CheckOptions{o, params, pages, report, openReport, noReport, pageRange};
}

// What the check of one document came to: its summary (a report of information) and the
// failures of its run, which follow the summary the run gave of them.
struct Outcome {
  const host::commands::Report* summary = nullptr;
  std::vector<const host::commands::Report*> failures;
};

// The command's reports, one outcome per document in the order checked. A run that failed
// before it gave a summary has failures alone.
std::vector<Outcome> outcomes(LVCommand cmd) {
  std::vector<Outcome> out;
  bool afterSummary = false;
  for (const host::commands::Report& r : host::commands::reports(cmd)) {
    if (r.severity != LVReportError) {
      out.push_back(Outcome{&r, {}});
      afterSummary = true;
    } else {
      if (!afterSummary) out.push_back(Outcome{});
      out.back().failures.push_back(&r);
      afterSummary = false;
    }
  }
  return out;
}

// Prints each document's summary as the command made it, or, for a run that failed, its
// failures on stderr, one line each naming the document (the summary of such a run only
// repeats the failure). Answers whether any found problems or failed; *summaries counts the
// summaries printed. A failure to write a report was told already when `writeFailed`.
bool printOutcomes(LVCommand cmd, const std::vector<std::string>& files, const CheckReports& places,
                   bool writeFailed, std::size_t* summaries, bool* failed) {
  bool problems = false;
  std::size_t n = 0;
  *failed = false;
  std::vector<Outcome> all = outcomes(cmd);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string file = i < files.size() ? files[i] : "";
    if (!all[i].failures.empty()) {
      *failed = true;
      for (const host::commands::Report* r : all[i].failures) {
        if (writeFailed && r->code == LSErrFileWrite) continue;
        std::string line = places.shown(failureLine(*r, "the accessibility check"));
        if (!file.empty() && line.find(file) == std::string::npos) line = file + ": " + line;
        std::fprintf(stderr, "ludo check: %s\n", line.c_str());
      }
      continue;
    }
    const host::commands::Report& r = *all[i].summary;
    if (files.size() > 1) std::printf("%s:\n", file.empty() ? "?" : file.c_str());
    ++n;
    // An interactive summary is lines ended by line feeds: printed as they are.
    std::string summary = r.summary;
    if (!summary.empty() && summary.back() == '\n') summary.pop_back();
    if (!r.summary.empty()) std::printf("%s\n", summary.c_str());
    if (!r.details.empty()) std::printf("%s\n", r.details.c_str());
    for (const auto& line : r.lines)
      std::printf("%s\n", line.second.c_str());
    std::string first = !summary.empty()  ? summary.substr(0, summary.find('\n'))
                        : r.lines.empty() ? ""
                                          : r.lines[0].second;
    if (first != kNoProblems) problems = true;
  }
  *summaries = n;
  return problems;
}

} // namespace

// Made when the program starts: the verb table reads it where it prints it.
const char* kCheckUsage = [] {
  static const std::string usage = checkUsage();
  return usage.c_str();
}();

int verbCheck(const std::vector<std::string>& args) {
  CheckOptions options = parseCheckOptions(args);
  const CommonOptions& o = options.o;
  const std::vector<std::string>& files = o.files;
  std::vector<std::pair<std::string, std::string>>& params = options.params;
  const std::string &pages = options.pages, &report = options.report;
  const std::pair<std::string, std::string>& pageRange = options.pageRange;

  // Where the reports go is settled before anything is opened: a place that cannot take them
  // is told, once for each document, and nothing is checked.
  CheckReports places(report, files, o.output);
  auto refuse = [&](const std::string& why) {
    if (files.size() == 1) std::fprintf(stderr, "ludo check: %s\n", why.c_str());
    for (const std::string& f : files)
      if (files.size() > 1) std::fprintf(stderr, "ludo check: %s: %s\n", f.c_str(), why.c_str());
    return 1;
  };
  if (!options.noReport && !places.problem().empty()) return refuse(places.problem());

  Session s(o.plugin);
  std::vector<host::commands::Document> docs;
  for (const std::string& f : files) {
    LVDoc lv = s.open(f, o.password);
    docs.push_back({lv, s.pdDoc()});
  }
  // The check writes its reports into a folder of its own, beside their places.
  std::string folder = std::filesystem::current_path().string();
  if (!options.noReport) {
    std::string why;
    folder = places.open(&why);
    if (folder.empty()) return refuse(why);
  }
  host::commands::setDefaultFolder(folder);
  LVCommand cmd = host::commands::findGlobal(kCommand);
  if (!cmd)
    throw host::HostError(LSErrGeneral, "the plug-in has no command \"AccessibilityCheck\"");
  std::string labelFrom, labelTo;
  if (!pageRange.first.empty()) {
    std::string from = pageRange.first, to = pageRange.second;
    if (!pages.empty()) {
      int32_t count =
          static_cast<int32_t>(host::kel::documentOf(docs[0].lv).qpdf->getAllPages().size());
      int32_t a = pageNumber("--pages", from), b = pageNumber("--pages", to);
      if (b > count)
        throw UsageError{"--pages: the document has " + std::to_string(count) +
                         (count == 1 ? " page" : " pages")};
      from = host::pdmodel::pageLabel(docs[0].pd, a - 1);
      to = host::pdmodel::pageLabel(docs[0].pd, b - 1);
    }
    params.emplace_back(ACC_PARAM_PAGES, "2");
    labelFrom = from;
    labelTo = to;
  }
  // Labels are texts whatever they look like ("1"): they go in as such.
  auto giveParams = [&] {
    s.setParams(kCommand, params);
    if (labelFrom.empty()) return;
    LSCab p = host::commands::namedCab(cmd, "Params");
    if (!p) throw host::HostError(LSErrGeneral, "the command took no parameters");
    host::cabinet::putText(p, ACC_PARAM_FROM_PAGE, host::text::fromUtf8(labelFrom));
    host::cabinet::putText(p, ACC_PARAM_TO_PAGE, host::text::fromUtf8(labelTo));
  };
  int32_t status;
  if (o.dialog) {
    s.answerDialogs(o.script);
    giveParams();
    s.runMenuItem(kMenuItem);
    status = host::commands::lastStatus(cmd);
  } else if (files.size() == 1) {
    giveParams();
    status = s.runCommand(kCommand, {});
  } else {
    giveParams();
    // The sequence asks once for the folder of its reports: the user's answer is the folder.
    host::commands::answerFolderDialogs({folder});
    status = host::commands::runSequence(cmd, docs);
  }
  // An interrupt, also one that came after the command ended, means: write nothing.
  if (status == LVCmdStatusCancelled || host::commands::interrupted()) {
    std::fprintf(stderr, "ludo check: the check was cancelled%s\n",
                 options.noReport ? "" : "; no report was written");
    return 1;
  }
  std::string writeFailure = places.writeFailure();
  if (!writeFailure.empty()) std::fprintf(stderr, "ludo check: %s\n", writeFailure.c_str());
  std::size_t n = 0;
  bool failed = false;
  bool problems = printOutcomes(cmd, files, places, !writeFailure.empty(), &n, &failed);
  if (status != LVCmdStatusDone && !failed && n == 0 && !labelFrom.empty()) {
    std::fprintf(stderr, "ludo check: %s: the document has no pages labelled %s to %s\n",
                 files[0].c_str(), labelFrom.c_str(), labelTo.c_str());
    return 1;
  }
  if (status != LVCmdStatusDone && !failed && writeFailure.empty())
    std::fprintf(stderr, "ludo check: %sthe accessibility check failed\n",
                 files.size() == 1 ? (files[0] + ": ").c_str() : "");
  // The document with its comments is saved before any report takes its place, so that a
  // save that fails leaves nothing written.
  bool ended = status == LVCmdStatusDone && !failed && writeFailure.empty();
  if (ended && !o.output.empty() && !s.trySave("check", o.output)) return 1;
  std::vector<std::string> placed;
  bool allPlaced = places.place(&placed);
  if (!ended || !allPlaced) return 1;
  if (options.openReport) {
    // A folder the user chose in the options dialog holds the report itself.
    LSCab madeParams = host::commands::namedCab(cmd, "Params");
    std::string made =
        madeParams ? host::cabinet::getPathText(madeParams, ACC_PARAM_LOG_FILE_PATH) : "";
    std::string shown = !placed.empty() ? placed[0] : made.rfind(folder, 0) == 0 ? "" : made;
    char resolved[PATH_MAX];
    if (shown.empty() || !::realpath(shown.c_str(), resolved)) {
      std::fprintf(stderr, "ludo check: the check wrote no report to open\n");
      return 1;
    }
    LVView view = nullptr;
    std::vector<std::string> links;
    if (!openReportAndList(s, resolved, shown, "check", &view, &links)) return 1;
  }
  return problems ? 3 : 0;
}

} // namespace ludo
