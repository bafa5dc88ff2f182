// "ludo audit FILE.pdf": runs the plug-in's Space Audit on the file. By default as a run by
// name with no user interaction, printing the command's report as the command made it; with
// --dialog as its menu item runs it, printing the results dialog as a table.
#include "app.h"

#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/dialogs/dialogs.h"
#include "hostapi/ludoview.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ludo {

// Runs the space audit command on one PDF and prints what it found. Without --dialog the command
// is run by name and its reports are the output. With --dialog the menu item is run instead, and
// an observer copies the results dialog into a Table while the dialog is up; the tables are
// printed once the run is over. Both ways go through printReports, whose answer, together with the
// command's status or the tables caught, decides the exit status.
const char* kAuditUsage =
    "usage: ludo audit FILE.pdf [--dialog [--script FILE]] [--password PW] [--plugin PATH]\n"
    "\n"
    "Space audit: how many bytes of the file each kind of content takes and what share of the\n"
    "file that is. Runs the plug-in's command \"SpaceAuditAgent\" on FILE.pdf with no user\n"
    "interaction and prints its report: the summary, then one line per kind of content that\n"
    "takes bytes (\"25.0% - 2500 Bytes in Images\").\n"
    "\n"
    "  --dialog        run it as its menu item does: the results dialog is shown (through the\n"
    "                  dialog manager) and printed as a table; a document with unsaved changes\n"
    "                  or appended updates first asks for a confirmation, which is answered OK\n"
    "  --script FILE   the user's answers to the dialogs (docs/dialogs.md)\n"
    "  --password PW   the password of an encrypted document\n"
    "  --plugin PATH   the plug-in to load (default: vettlers.so beside this program)\n"
    "\n"
    "Progress goes to stderr when it is a terminal. Exit status 0 on success, 1 when the audit\n"
    "failed or was cancelled, 2 for bad usage.\n";

namespace {

const char* kCommand = "SpaceAuditAgent";
const char* kMenuItem = "PDFVantorin:SpaceAudit";
const int32_t kResultsDialog = 4;
// Rows read from the results dialog. The column ids start at 100, 200 and 300, so 22 rows use 100
// to 121, 200 to 221 and 300 to 321; more than 100 rows would make the columns overlap.
const int kRows = 22;

struct Table {
  std::string title;
  std::vector<std::string> headers; // description, bytes, percentage
  std::vector<std::vector<std::string>> rows;
};

// Copies the dialog's texts into strings, so that the table can be printed after the dialog has
// gone.
Table readResults(host::dialogs::DialogView& v) {
  Table t;
  t.title = v.title();
  // The headers have no id of their own: the first three static texts with id 0 are taken, in item
  // order, and later ones are ignored.
  for (host::dialogs::ItemView& it : v.items())
    if (it.id() == 0 && it.type() == "QDM Static Text Type" && t.headers.size() < 3)
      t.headers.push_back(it.text());
  auto text = [&](int32_t id) { return v.has(id) ? v.item(id).text() : std::string(); };
  // Row 0 is made of items 300, 200 and 100, in the order of the headers. An item the dialog lacks
  // gives an empty cell, so each row has three cells.
  for (int i = 0; i < kRows; ++i)
    t.rows.push_back({text(300 + i), text(200 + i), text(100 + i)});
  return t;
}

void printTable(const Table& t) {
  std::vector<std::vector<std::string>> lines;
  // The loops below index three cells in each line, so an incomplete header line has to be left
  // out.
  if (t.headers.size() == 3) lines.push_back(t.headers);
  lines.insert(lines.end(), t.rows.begin(), t.rows.end());
  // Widths are counted in bytes, as printf counts its field widths.
  std::size_t w[3] = {0, 0, 0};
  for (const auto& l : lines)
    for (int c = 0; c < 3; ++c)
      w[c] = std::max(w[c], l[c].size());
  std::printf("%s\n", t.title.c_str());
  for (const auto& l : lines)
    std::printf("%-*s  %*s  %*s\n", static_cast<int>(w[0]), l[0].c_str(), static_cast<int>(w[1]),
                l[1].c_str(), static_cast<int>(w[2]), l[2].c_str());
}

// Prints the command's reports as it made them; a failure goes to stderr with its reason.
// Answers false when there was one.
bool printReports() {
  LVCommand cmd = host::commands::findGlobal(kCommand);
  if (!cmd) return true;
  bool ok = true;
  for (const host::commands::Report& r : host::commands::reports(cmd)) {
    if (r.severity == LVReportError) {
      ok = false;
      std::fprintf(stderr, "ludo audit: %s%s%s\n", r.summary.c_str(), r.details.empty() ? "" : " ",
                   r.details.c_str());
      continue;
    }
    if (!r.summary.empty()) std::printf("%s\n", r.summary.c_str());
    for (const auto& line : r.lines)
      std::printf("%s\n", line.second.c_str());
  }
  return ok;
}

} // namespace

int verbAudit(const std::vector<std::string>& args) {
  CommonOptions o = parseCommon(args, false, true);
  if (!o.rest.empty()) throw UsageError{"unknown argument '" + o.rest[0] + "'"};
  if (!o.script.empty() && !o.dialog) throw UsageError{"--script goes with --dialog"};
  Session s(o.plugin);
  s.open(o.file, o.password);
  if (!o.dialog) {
    int32_t status = s.runCommand(kCommand, {});
    // Printed before the status is looked at, so that a cancelled run still shows what it
    // reported.
    bool ok = printReports();
    if (status == LVCmdStatusCancelled)
      std::fprintf(stderr, "ludo audit: the audit was cancelled\n");
    // A run that ended as done still gives 1 when it left an error report.
    return status == LVCmdStatusDone && ok ? 0 : 1;
  }
  s.answerDialogs(o.script);
  std::vector<Table> shown;
  // The observer writes into the local list by reference, so it is taken out again right after the
  // run.
  host::dialogs::setRunObserver([&](host::dialogs::DialogView& v) {
    if (v.resID() == kResultsDialog) shown.push_back(readResults(v));
  });
  s.runMenuItem(kMenuItem);
  host::dialogs::setRunObserver(nullptr);
  bool ok = printReports();
  for (const Table& t : shown)
    printTable(t);
  // With an error report the reason has been told already; only a run that showed no results and
  // gave no error needs this message.
  if (shown.empty() && ok) {
    std::fprintf(stderr, "ludo audit: no results were shown\n");
    return 1;
  }
  return ok ? 0 : 1;
}

} // namespace ludo
