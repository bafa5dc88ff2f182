// The report panel and its navigation, over the host's headless views, on hand-written
// reports (tests/fixtures/report_annots.html and variants made from it).
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include "host/commands/commands.h"
#include "host/core/host.h"
#include "host/files/paths.h"
#include "host/view/alerts.h"
#include "host/view/documents.h"
#include "host/view/filedialog.h"
#include "host/view/pageviews.h"
#include "host/view/panels.h"
#include "plugin/acccheck/AccLogViewerPanel.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"

#include <cstdio>
#include <fstream>

namespace {

using testenv::fixture;
using testenv::slurp;

// Replaces from left to right and resumes after the inserted text, so a `with` that contains
// `what` is not expanded again. `what` must not be empty, since an empty text is found at every
// position and the loop would not end.
std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
    s.replace(at, what.size(), with);
  return s;
}

// Each test gets a running host with the report panel registered, and leaves neither panels nor
// files behind. The helpers cover one round trip: write a report, show it for a document, then
// read back the view, its links and the alerts.
class PanelTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    // Tests compare the whole list of alerts, so one left by an earlier test would fail them.
    host::view::clearAlerts();
    // The atom's name is the key that viewOf and hasPanel use later to find the panel of a
    // document.
    AccLogViewerPanelInit(Core_Atom("AccessibilityReport"));
  }
  void TearDown() override {
    // As before an unload: the host closes the panels and takes the selections back.
    host::view::closeAllPanels();
    host::view::dropAllSelections();
    // Comes after the views are closed and the selections dropped, because both still belong to
    // the panel code that ends here.
    AccLogViewerPanelDestroy();
    for (const std::string& f : written_)
      std::remove(f.c_str());
    testenv::LibraryTest::TearDown();
    // The documents close with the host: none is left for the end of the program, when the
    // PDF library's own objects may already be gone.
    host::stopHost();
  }

  // A report from the fixture, its links and source naming `pdf` (a path).
  std::string writeReport(const std::string& pdf, const std::string& name = "report.html",
                          std::string text = "") {
    // An empty text stands for the fixture, so a test that wants an unusual report has to pass at
    // least one byte.
    if (text.empty()) text = slurp(fixture("report_annots.html"));
    // The marker gives way to a file address and not to the bare path, because the links are
    // parsed as URLs and a "#" in a file name would otherwise start the fragment.
    text = replaceAll(text, "@PDF@", host::files::fileAddress(pdf));
    std::string path = host::files::tempFolder() + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is handed to code that reads the file.
    std::ofstream(path, std::ios::binary) << text;
    // A second report of the same name overwrites the first and is listed twice. The second
    // removal in TearDown then finds no file, and its result is ignored.
    written_.push_back(path);
    return path;
  }
  LVDoc open(const std::string& path) { return host::view::openViewerDocument(path); }
  // The panel takes an address, as the host's view does, while the tests keep plain paths. The
  // conversion is made here so that loadedAddresses can be compared with fileAddress of the same
  // path.
  void show(const std::string& report, LVDoc doc) {
    AccLogViewerPanelShow(miBasicString(host::files::fileAddress(report).c_str()), doc);
  }
  LVView viewOf(LVDoc doc) { return host::view::panelView(doc, "AccessibilityReport"); }
  std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& a : host::view::alertsSeen())
      out.push_back(a.message);
    return out;
  }
  std::string text(StrIDS id) {
    char buffer[512];
    // A text that is not found gives an empty string, so a comparison with an alert fails instead
    // of reading an unset buffer.
    return mdGetString(id, buffer, sizeof buffer) ? buffer : "";
  }
  // The links of the report a view shows that lead to a page.
  std::vector<std::string> findingLinks(LVView v) {
    std::vector<std::string> out;
    // The "=" matters: it leaves out anchors inside the report such as "#sum" or "#page1", which
    // lead to no page of the document.
    for (const std::string& l : host::view::linksShown(v))
      if (l.find("#page=") != std::string::npos) out.push_back(l);
    return out;
  }

  std::vector<std::string> written_;
};

// Strings live in host memory: these need a host too.
class AccLogViewerParts : public testenv::LibraryTest {};

// The order is the point. In "/tmp/a%23b%20c.pdf#page=2" the raw "#" ends the path first, and only
// then does "%23" become a "#" in the name. Decoding first would cut the path to "/tmp/a".
// Extensions come back in lower case, and a name without a dot has none.
TEST_F(AccLogViewerParts, URLsAreSplitBeforeDecoding) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* path;
    const char* fragment;
    const char* extension;
  } cases[] = {
      {"file:///tmp/a%23b%20c.pdf#page=2&highlight=1,2,3,4", "file", "/tmp/a#b c.pdf",
       "page=2&highlight=1,2,3,4", "pdf"},
      {"file:///tmp/100%25.PDF", "file", "/tmp/100%.PDF", "", "pdf"},
      {"file:///tmp/%C3%A9t%C3%A9.pdf", "file", "/tmp/\xC3\xA9t\xC3\xA9.pdf", "", "pdf"},
      {"http://example.com/r.HTML#sum", "http", "/r.HTML", "sum", "html"},
      {"file:///tmp/noext#page=1", "file", "/tmp/noext", "page=1", ""},
      {"", "", "", "", ""},
      // A zero byte would end the name early and open another file: no path at all.
      {"file:///tmp/t.pdf%00x#page=1", "", "", "", ""},
      {"file:///tmp/t.pdf#page=1%00", "", "", "", ""},
  };
  for (const Case& c : cases) {
    CURLObj u{miBasicString(c.url)};
    EXPECT_EQ(u.Scheme(), c.scheme) << c.url;
    EXPECT_EQ(u.Path(), c.path) << c.url;
    EXPECT_EQ(u.Fragment(), c.fragment) << c.url;
    EXPECT_EQ(u.Extension(), c.extension) << c.url;
  }
  // A drive may be written with "|" or ":", and both forms lead to the same path, "/C/dir/r.pdf".
  EXPECT_EQ(CURLObj(miBasicString("file:///C|/dir/r.pdf")).GetDIPath(), "/C/dir/r.pdf");
  EXPECT_EQ(CURLObj(miBasicString("file:///C:/dir/r.pdf")).GetDIPath(), "/C/dir/r.pdf");
  EXPECT_EQ(CURLObj(miBasicString("file:///x.pdf#menuItem=Quit")).GetMenuItemName(), "Quit");
  EXPECT_EQ(CURLObj(miBasicString("file:///a%20b.pdf#x")).GetDecodedURL(), "file:///a b.pdf#x");
  // A fragment that names no menu item gives an empty name, not the fragment itself.
  EXPECT_EQ(CURLObj(miBasicString("file:///x.pdf#page=1")).GetMenuItemName(), "");
}

// The text lists left, right, top, bottom, while the rectangle's members stand as left, top,
// right, bottom. So "10,200,700,650" gives left 10, right 200, top 700 and bottom 650. Missing or
// unreadable numbers between commas count as 0, a fifth number is ignored, and fewer than four
// fields are refused.
TEST_F(AccLogViewerParts, HighlightEdgesAreReadWithSaturation) {
  // Edges are 16.16 fixed values, so whole numbers from -32768 to 32767 fit. 32768 would wrap to a
  // negative edge if it were shifted; it is held at kMax instead, and -40000 at kMin.
  const LSFixed kMin = static_cast<LSFixed>(0x80000000u), kMax = 0x7fffffff;
  struct Case {
    const char* text;
    bool read;
    LSFixedRect rect; // left, top, right, bottom
  } cases[] = {
      {"10,200,700,650", true, {10 << 16, 700 << 16, 200 << 16, 650 << 16}},
      {"-40000,40000,-32767,32767", true, {kMin, -32767 * 65536, kMax, 32767 * 65536}},
      {"-32768,32768,0,0", true, {kMin, 0, kMax, 0}},
      {"99999999999999999999,-99999999999999999999,x,7,8", true, {kMax, 0, kMin, 7 << 16}},
      {" 5,,+3, -2", true, {5 << 16, 3 << 16, 0, -2 * 65536}},
      {"1,2,3", false, {1, 1, 1, 1}},
      {"", false, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    CHighlightInfo h;
    // The ones are a mark: when a text is refused, finding them again shows that no edge was
    // overwritten halfway.
    h.SetHighlightRect(LSFixedRect{1, 1, 1, 1});
    EXPECT_EQ(h.SetHighlightRect(miBasicString(c.text)), c.read) << c.text;
    EXPECT_EQ(h.fRect.left, c.rect.left) << c.text;
    EXPECT_EQ(h.fRect.top, c.rect.top) << c.text;
    EXPECT_EQ(h.fRect.right, c.rect.right) << c.text;
    EXPECT_EQ(h.fRect.bottom, c.rect.bottom) << c.text;
  }
  // Leading spaces are skipped, reading stops at the first character that is not a digit, and no
  // digits at all give 0.
  EXPECT_EQ(AccSaturatingAtoi("  -12abc", -100, 100), -12);
  EXPECT_EQ(AccSaturatingAtoi("abc", -100, 100), 0);
  // Thirty digits overflow even 64 bits, so the limit has to be applied while the digits are read
  // and not after the sum is complete.
  EXPECT_EQ(AccSaturatingAtoi("123456789012345678901234567890", INT32_MIN, INT32_MAX), INT32_MAX);
}

// Follows the whole path of a click: the report is loaded into the panel's view, the view hands
// over the link, the document turns to the page and the selection server draws the rectangle.
TEST_F(PanelTest, EveryFindingLinkLandsOnItsPageInsideThePage) {
  std::string pdf = fixture("annots_links.pdf");
  LVDoc doc = open(pdf);
  std::string report = writeReport(pdf);
  show(report, doc);
  LVView v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(host::view::loadedAddresses(v).back(), host::files::fileAddress(report));
  EXPECT_TRUE(host::view::viewVisible(v));
  // One call each: making the panel and showing it must not notify the host twice.
  EXPECT_EQ(host::view::panelsChangedCalls(doc), 1);
  EXPECT_EQ(host::view::panelShownCalls(doc), 1);

  std::vector<std::string> links = findingLinks(v);
  ASSERT_EQ(links.size(), 3u);
  // These are page indexes counted from zero, while "#page=" in a link counts from one.
  const int32_t pages[] = {0, 0, 2};
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_TRUE(host::view::followLink(v, links[i])) << links[i];
    EXPECT_EQ(host::view::currentPage(doc), pages[i]) << links[i];
    host::view::Highlight h = host::view::highlightOf(doc);
    ASSERT_TRUE(h.shown) << links[i];
    EXPECT_EQ(h.page, pages[i]);
    // The bounds are a page of 612 by 792 points in 16.16 form. Vertical values grow upwards, so
    // top is the edge held against the page height and bottom the one held against zero.
    EXPECT_GE(h.rect.left, 0);
    EXPECT_LE(h.rect.right, 612 << 16);
    EXPECT_GE(h.rect.bottom, 0);
    EXPECT_LE(h.rect.top, 792 << 16);
    EXPECT_EQ(host::view::selectionType(doc), "AccessibilityReportSelectionServer");
  }
  // The last link's numbers are checked one by one, because a mix-up of the second and third
  // number could still lie inside the page.
  host::view::Highlight last = host::view::highlightOf(doc);
  EXPECT_EQ(last.rect.left, 10 << 16);
  EXPECT_EQ(last.rect.right, 200 << 16);
  EXPECT_EQ(last.rect.top, 700 << 16);
  EXPECT_EQ(last.rect.bottom, 650 << 16);
  // A new highlight erases the one before it when that one's page is still shown: the second
  // erased the first; the third moved to another page first.
  int erased = 0;
  for (const auto& c : host::view::drawCalls(doc))
    if (c.what == "erase") ++erased;
  EXPECT_EQ(erased, 1);
  // In-report anchors are the view's to follow.
  EXPECT_FALSE(host::view::followLink(v, "#sum"));
  EXPECT_TRUE(alerts().empty());
}

// A result of zero leaves the link to the view; any other means the panel has taken it, even when
// nothing follows. Taken without effect are menu items, pages out of range, a link with no
// rectangle or only three numbers, and one with highlight ahead of page.
TEST_F(PanelTest, LinksTheViewKeepsAndLinksThatDoNothing) {
  std::string pdf = fixture("annots_links.pdf");
  LVDoc doc = open(pdf);
  show(writeReport(pdf), doc);
  std::string base = host::files::fileAddress(pdf);
  struct Case {
    std::string url;
    bool handled;
  } cases[] = {
      {"http://example.com/report.pdf#page=1&highlight=1,2,3,4", false},
      {"file:///tmp/other.html#page=1&highlight=1,2,3,4", false},
      {"file:///tmp/other.HTM", false},
      {"file:///tmp/notes.txt", false},
      {"", false},
      {base + "#menuItem=Quit", true},
      {"http://example.com/#menuItem=Quit", true},
      // An item the host has, whose run would switch its mark.
      {base + "#menuItem=Primwell:TagAnnots", true},
      {base + "#page=2", true},
      {base + "#highlight=1,2,3,4&page=2", true},
      {base + "#page=0&highlight=1,2,3,4", true},
      {base + "#page=99&highlight=1,2,3,4", true},
      {base + "#page=-99999999999999&highlight=1,2,3,4", true},
      {base + "#page=2&highlight=1,2,3", true},
  };
  // Running the item would switch this mark off, so finding it still on after each link shows that
  // the item was not run.
  host::commands::setTagAnnots(true);
  for (const Case& c : cases) {
    EXPECT_EQ(CAccLogViewerPanel::HandleHTMLNavigation(c.url.c_str(),
                                                       CAccLogViewerPanel::PanelOf(doc)) != 0,
              c.handled)
        << c.url;
    EXPECT_EQ(host::view::selectionType(doc), "") << c.url << ": nothing is highlighted";
    EXPECT_TRUE(host::commands::tagAnnots()) << c.url << ": no menu item ran";
  }
  // A call without a panel is not handled, even for the address of an open document.
  EXPECT_EQ(CAccLogViewerPanel::HandleHTMLNavigation(base.c_str(), nullptr), 0);
  // The links to other files must not have opened anything: the one document is the one opened
  // above.
  EXPECT_EQ(host::view::viewerDocuments(), 1u);
  EXPECT_TRUE(alerts().empty());
}

TEST_F(PanelTest, AFileNameWithHashAndPercentOpensAndHighlights) {
  // The name has a real "#" and also the three literal characters "%23". Its address must encode
  // both, and the path must be decoded exactly once: twice would turn "%23" into a second "#" and
  // miss the file.
  std::string pdf = host::files::tempFolder() + "/a#b %23.pdf";
  std::ofstream(pdf, std::ios::binary) << slurp(fixture("annots_links.pdf"));
  written_.push_back(pdf);
  LVDoc doc = open(pdf);
  show(writeReport(pdf), doc);
  std::vector<std::string> links = findingLinks(viewOf(doc));
  ASSERT_FALSE(links.empty());
  // The last link is used because it leads to index 2, so the page check cannot pass on a document
  // that never moved from its first page.
  EXPECT_TRUE(host::view::followLink(viewOf(doc), links.back()));
  EXPECT_EQ(host::view::currentPage(doc), 2);
  EXPECT_TRUE(host::view::highlightOf(doc).shown);
  EXPECT_EQ(host::view::viewerDocuments(), 1u) << "the open document was found by its path";
}

TEST_F(PanelTest, TwoDocumentsEachWithItsPanel) {
  std::string pdfA = fixture("annots_links.pdf"), pdfB = fixture("one_page.pdf");
  LVDoc a = open(pdfA);
  LVDoc b = open(pdfB);
  // The reports need names of their own, or the second would overwrite the first while both are in
  // use.
  std::string reportA = writeReport(pdfA, "a.html");
  std::string reportB = writeReport(pdfB, "b.html");
  show(reportA, a);
  show(reportB, b);
  ASSERT_NE(viewOf(a), viewOf(b));
  // B was made last and is in front: A's report still goes to A's panel.
  show(reportA, a);
  // Two loads for A and one for B show that the second report went to the panel of the document
  // passed in, not to the one made last.
  EXPECT_EQ(host::view::loadedAddresses(viewOf(a)).size(), 2u);
  EXPECT_EQ(host::view::loadedAddresses(viewOf(b)),
            std::vector<std::string>({host::files::fileAddress(reportB)}));
  // A click in A's panel highlights in A, whichever document is in front.
  EXPECT_EQ(LudoView_GetActiveDoc(), b);
  std::vector<std::string> links = findingLinks(viewOf(a));
  EXPECT_TRUE(host::view::followLink(viewOf(a), links.back()));
  EXPECT_EQ(host::view::selectionType(a), "AccessibilityReportSelectionServer");
  EXPECT_EQ(host::view::selectionType(b), "");
  EXPECT_EQ(host::view::currentPage(a), 2);
}

TEST_F(PanelTest, PanelsWithoutViewsAreNotKeptAndDeadViewsLoadNothing) {
  LVDoc doc = open(fixture("annots_links.pdf"));
  std::string report = writeReport(fixture("annots_links.pdf"));
  // Only the next view fails, so the second show below succeeds and proves that the failed try
  // left nothing in its way.
  host::view::failNextHTMLView();
  show(report, doc);
  EXPECT_FALSE(host::view::hasPanel(doc, "AccessibilityReport"));
  // A panel kept without a view would be found again by the next show, which would then have
  // nowhere to load the report.
  EXPECT_TRUE(CAccLogViewerPanel::sAccLogViewerPanelMap->empty());
  EXPECT_EQ(CAccLogViewerPanel::sCurrentPanel, nullptr);
  show(report, doc);
  LVView v = viewOf(doc);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(CAccLogViewerPanel::sCurrentPanel, CAccLogViewerPanel::PanelOf(doc));

  // Its view dies: the panel stays and a later report loads nothing, without failing.
  host::view::killView(v);
  // The panel object outlives its view and must hold null here; a stale view would be used by the
  // show that follows.
  EXPECT_EQ(CAccLogViewerPanel::PanelOf(doc)->fHTMLView.GetView(), nullptr);
  show(report, doc);
  EXPECT_TRUE(alerts().empty());

  // Destroying the current panel leaves none current.
  host::view::closePanels(doc);
  EXPECT_EQ(CAccLogViewerPanel::sCurrentPanel, nullptr);
  EXPECT_TRUE(CAccLogViewerPanel::sAccLogViewerPanelMap->empty());
}

TEST_F(PanelTest, AReflowedDocumentIsNotHighlighted) {
  LVDoc doc = open(fixture("annots_links.pdf"));
  show(writeReport(fixture("annots_links.pdf")), doc);
  host::view::setPageMode(doc, 6);
  std::vector<std::string> links = findingLinks(viewOf(doc));
  // The link still counts as handled: the panel answers it with an alert, and the view must not
  // try to follow it as well.
  EXPECT_TRUE(host::view::followLink(viewOf(doc), links[0]));
  EXPECT_FALSE(host::view::highlightOf(doc).shown);
  // Fatal on purpose, since the lines below read the first alert.
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0], text(IDS_ACCLOGVIEWER_ALERT_NO_REFLOW));
  const host::view::AlertSeen& box = host::view::alertsSeen()[0];
  EXPECT_EQ(box.title, text(IDS_ACCLOGVIEWER_ALERT_TITLE));
  EXPECT_EQ(box.buttons, std::vector<std::string>({text(IDS_ACCLOGVIEWER_ALERT_OK)}));
}

// The checks run in stages, and the alerts tell how far a file came. One that is not longer than
// the opening comment, or does not start with it, gives one alert. One that passes but names no
// document that can be found gives two: first the missing document, then the failed report.
TEST_F(PanelTest, OpeningAReportChecksItAndReopensItsDocument) {
  const std::string pdf = fixture("annots_links.pdf");
  const std::string good = slurp(fixture("report_annots.html"));
  const std::string special = SPECIAL_COMMENT;
  const std::string notFound = text(IDS_ACCLOGVIEWER_ALERT_PDF_NOT_FOUND);
  const std::string notReport = text(IDS_ACCLOGVIEWER_ALERT_HTML_OPEN_ERROR);
  // Only the opening comment is put in lower case, because it alone is compared without regard to
  // case; the rest of the report stays as it was.
  std::string lower = good;
  for (std::size_t i = 0; i < special.size(); ++i)
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
  std::string late = good;
  // The spaces go in after the comment and its line break, so the start stays valid while the
  // source moves beyond the first 1024 bytes.
  late.insert(special.size() + 1, std::string(1024, ' '));
  // The closing quote never comes, and the filler runs past 1024 bytes, so the end of the source
  // cannot lie within the part that is searched.
  std::string unended = special + "\n<!-- pdf-source=\"@PDF@" + std::string(1100, 'x');
  struct Case {
    std::string name, text;
    std::vector<std::string> alerts;
  } cases[] = {
      {"good", good, {}},
      {"letter case", lower, {}},
      {"just the comment", special, {notReport}},
      {"shorter", special.substr(0, 20), {notReport}},
      {"comment and one byte", special + "\n", {notFound, notReport}},
      {"source after 1024 bytes", late, {notFound, notReport}},
      {"unended source", unended, {notFound, notReport}},
      {"feature running", replaceAll(good, "@PDF@", "$URL$"), {notFound, notReport}},
      {"not a report", "<HTML><BODY>hello</BODY></HTML>\n", {notReport}},
  };
  for (const Case& c : cases) {
    host::view::clearAlerts();
    // With the document of the previous case still open, the report would find it and the
    // reopening would go untested.
    host::view::closeAllViewerDocuments();
    std::string report = writeReport(pdf, "case.html", c.text);
    // The dialog's answer has to be queued before the call that shows the dialog.
    host::view::queueOpenFile(report);
    AccLogViewerPanelOpenLog();
    EXPECT_EQ(alerts(), c.alerts) << c.name;
    if (c.alerts.empty()) {
      // The test opens no document itself, so an active one can only have come from the report.
      LVDoc doc = LudoView_GetActiveDoc();
      ASSERT_NE(doc, nullptr) << c.name;
      ASSERT_NE(viewOf(doc), nullptr) << c.name;
      EXPECT_EQ(host::view::loadedAddresses(viewOf(doc)).back(), host::files::fileAddress(report))
          << c.name;
    }
  }
  // The dialog asked for reports.
  const auto& seen = host::view::openDialogsSeen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].title, text(IDS_ACCLOGVIEWER_OPEN_DIALOG_TITLE));
  EXPECT_EQ(seen[0].extensions, std::vector<std::string>({"html", "htm"}));
}

TEST_F(PanelTest, AReportOfAMissingOrUnreadableDocumentSaysSo) {
  const std::string good = slurp(fixture("report_annots.html"));
  const std::string notFound = text(IDS_ACCLOGVIEWER_ALERT_PDF_NOT_FOUND);
  const std::string notReport = text(IDS_ACCLOGVIEWER_ALERT_HTML_OPEN_ERROR);
  // One path has no file at all, the other has a file that is not a PDF. Both must end in the same
  // two alerts.
  for (const std::string& pdf : {host::files::tempFolder() + "/gone.pdf", fixture("not_pdf.pdf")}) {
    host::view::clearAlerts();
    host::view::queueOpenFile(writeReport(pdf, "r.html", good));
    AccLogViewerPanelOpenLog();
    EXPECT_EQ(alerts(), std::vector<std::string>({notFound, notReport})) << pdf;
    // A failed open must not leave a half-opened document with the viewer.
    EXPECT_EQ(host::view::viewerDocuments(), 0u);
  }
  // A cancelled dialog says nothing.
  host::view::clearAlerts();
  host::view::queueOpenFileCancel();
  AccLogViewerPanelOpenLog();
  EXPECT_TRUE(alerts().empty());
}

} // namespace
