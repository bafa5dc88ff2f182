// "ludo report REPORT.html [--follow N]": opens an accessibility report as the plug-in's menu
// item "Open Accessibility Report..." does (the open dialog is answered with the file), lists
// the links of its findings and, with --follow, clicks one and prints the page and the
// highlight it led to.
#include "app.h"

#include "host/core/error.h"
#include "host/kel/document.h"
#include "host/view/documents.h"
#include "host/view/filedialog.h"
#include "host/view/pageviews.h"
#include "host/view/panels.h"
#include "hostapi/fixed.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ludo {

const char* kReportUsage =
    "usage: ludo report REPORT.html [--follow N] [--plugin PATH]\n"
    "\n"
    "Opens an accessibility report as the menu item \"Open Accessibility Report...\" does: the\n"
    "file must be a report, and the document it was written for is opened. Prints the report\n"
    "panel's findings, one link a line, numbered from 1.\n"
    "\n"
    "  --follow N      click the N-th link, as a user does in the panel, and print the page it\n"
    "                  went to (from 1) and the highlighted rectangle in points\n"
    "  --plugin PATH   the plug-in to load (default: vettlers.so beside this program)\n"
    "\n"
    "The viewer's messages go to stderr. Exit status 0 on success, 1 when the report could not\n"
    "be opened or the link highlighted nothing, 2 for bad usage.\n";

namespace {

const char* kMenuItem = "AccCheck:OpenAccReport";
const char* kPanel = "AccessibilityReport";

// Accepts a whole number from 1 to INT_MAX: "3" gives 3, while "0", "3a" and an empty text are
// refused. Since 0 cannot come out of here, verbReport can use it for "no link to follow".
int parseFollow(const std::string& v) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < 1 || n > INT_MAX)
    throw UsageError{"--follow needs a link number from 1, not '" + v + "'"};
  return static_cast<int>(n);
}

// The %g format drops trailing zeros, so 72.5 points print as "72.5" and 72 points as "72".
std::string points(LSFixed v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", LSFixedToDouble(v));
  return buf;
}

} // namespace

// Opens the report at path and lists its links, leaving the panel and the links to the caller for
// following one. Messages use named, the path as the user gave it, and verb, the command that
// called. On failure it returns false, and *view may be null.
bool openReportAndList(Session& s, const std::string& path, const std::string& named,
                       const char* verb, LVView* view, std::vector<std::string>* links) {
  // The file must be queued before the menu item runs, because the open dialog that the item
  // brings up takes its answer from this queue.
  host::view::queueOpenFile(path);
  s.runMenuItem(kMenuItem);
  LVDoc doc = host::view::frontDocument();
  *view = doc ? host::view::panelView(doc, kPanel) : nullptr;
  // A panel alone proves nothing: it must also have loaded an address, else the file counts as not
  // opened.
  if (!*view || host::view::loadedAddresses(*view).empty()) {
    std::fprintf(stderr, "ludo %s: %s could not be opened as a report\n", verb, named.c_str());
    return false;
  }
  links->clear();
  // Only links that lead to a page are findings. Dropping the others here keeps the printed
  // numbers in step with the vector: link N is at index N - 1.
  for (const std::string& l : host::view::linksShown(*view))
    if (l.find("#page=") != std::string::npos) links->push_back(l);
  std::printf("Report: %s\n", path.c_str());
  std::printf("Document: %s\n", host::kel::documentOf(doc).path.c_str());
  std::printf("Findings: %zu\n", links->size());
  for (std::size_t i = 0; i < links->size(); ++i)
    std::printf("%4zu  %s\n", i + 1, (*links)[i].c_str());
  return true;
}

int verbReport(const std::vector<std::string>& args) {
  std::string report, plugin = defaultPluginPath();
  int follow = 0;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again. The reference a still names the option afterwards.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    // After "--" the argument is the report, whatever it begins with.
    if (!options && report.empty())
      report = a;
    else if (options && a == "--")
      options = false;
    else if (options && a == "--follow")
      follow = parseFollow(value());
    else if (options && a == "--plugin")
      plugin = value();
    else if (options && !a.empty() && a[0] != '-' && report.empty())
      report = a;
    else
      throw UsageError{"unknown argument '" + a + "'"};
  }
  if (report.empty()) throw UsageError{"no report given"};
  char resolved[PATH_MAX];
  // Gives the absolute path and fails when the file does not exist, so a missing report is told
  // before the plug-in is loaded.
  if (!::realpath(report.c_str(), resolved))
    throw host::HostError(LSErrFileNotFound, "cannot find the report " + report);

  Session s(plugin);
  LVView view = nullptr;
  std::vector<std::string> links;
  if (!openReportAndList(s, resolved, report, "report", &view, &links)) return 1;
  if (!follow) return 0;
  // The number can only be checked now that the links are known. With 2 links, --follow 3 ends
  // here, which keeps the index below within the vector.
  if (static_cast<std::size_t>(follow) > links.size()) {
    std::fprintf(stderr, "ludo report: there is no link %d: the report has %zu\n", follow,
                 links.size());
    return 1;
  }
  host::view::followLink(view, links[static_cast<std::size_t>(follow - 1)]);
  // The front document is asked for again after the click, so the highlight is read from whichever
  // document the link left in front. Without one, an empty Highlight takes the same path as a link
  // that highlighted nothing.
  LVDoc shown = host::view::frontDocument();
  host::view::Highlight h = shown ? host::view::highlightOf(shown) : host::view::Highlight{};
  if (!h.shown) {
    std::fprintf(stderr, "ludo report: link %d highlighted nothing\n", follow);
    return 1;
  }
  // The page is counted from 0 inside the host and from 1 in the output, so page index 4 prints as
  // 5.
  std::printf("Link %d: page %d, highlight left %s, right %s, top %s, bottom %s\n", follow,
              h.page + 1, points(h.rect.left).c_str(), points(h.rect.right).c_str(),
              points(h.rect.top).c_str(), points(h.rect.bottom).c_str());
  return 0;
}

} // namespace ludo
