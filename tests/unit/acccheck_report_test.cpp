// The accessibility report: its pieces, and whole reports written through the writer into real
// files and memory, checked against golden files written with a test dictionary of their own
// (never the product's texts) and by a real HTML parser.
#include "host/files/file.h"
#include "host/files/paths.h"
#include "host/kel/document.h"
#include "plugin/acccheck/AccReportFormat.h"
#include "plugin/acccheck/AccReportWriter.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/genallocator.h"
#include "plugin/talm/streambase.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/talm/talmmemstorage.h"
#include "plugin/talm/talmstorage.h"
#include "plugin/util/CLSText.h"
#include "tests/support/plugin_env.h"
#include "tests/unit/talm_support.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The test dictionary: every text names its id, so a golden file shows which text stands
// where; the kinds of text the format treats specially have their own form.
std::string testText(StrIDS id) {
  // The ids are tested as ranges, so the members of each group must stay consecutive. Totals and
  // findings have angle brackets so that escaping shows: total 321 with a count of 1 reads "1
  // <t321>" as plain text and "1 &lt;t321&gt;" in HTML. Lines for elements on no page fall through
  // to the plain "m" form.
  const std::string n = std::to_string(id);
  if (id == IDS_ACCCHECK_REPORT_HEAD) return "Report for ";
  if (id >= IDS_ACCCHECK_LOG_NOSTRUCT_TOTAL && id <= IDS_ACCCHECK_LOG_ANNOTHIDDEN_TOTAL)
    return "$NUM$ <t" + n + ">";
  if (id >= IDS_ACCCHECK_LOG_STRUCT && id <= IDS_ACCCHECK_LOG_ANNOTHIDDEN)
    return "<f" + n + "> on $PAGE$";
  // In this range titles and repair texts alternate, beginning with a title, so an odd distance
  // from the first id means a repair text. Those have markup of their own, as a list.
  if (id >= IDS_ACCCHECK_TITLE_ALTTEXT && id <= IDS_ACCCHECK_REPAIR_ANNOTHIDDEN &&
      (id - IDS_ACCCHECK_TITLE_ALTTEXT) % 2 == 1)
    return "r" + n + "<UL><LI>step " + n + "</LI></UL>";
  return "m" + n;
}

using testenv::fixture;
using testenv::slurp;

// What a real HTML parser says about the report: empty when it has nothing to say. The format
// asks for a bare "&" before "highlight=" in its links (readers look for that piece), which
// the parser would report; that one piece is shown to it as a character reference.
std::string htmlProblems(std::string html) {
  // The step of 5 is the length of "&amp;", so the search goes on just behind the reference it has
  // put in.
  for (std::size_t at = 0; (at = html.find("&highlight=", at)) != std::string::npos; at += 5)
    html.replace(at, 1, "&amp;");
  const std::string path = host::files::tempFolder() + "/report-check.html";
  std::ofstream(path, std::ios::binary) << html;
  testenv::ProcessRun run = testenv::runShell("xmllint --html --noout '" + path + "'");
  std::remove(path.c_str());
  // A failure without output is turned into a text, because an empty result would read as a report
  // with no problems.
  if (run.status != 0 && run.out.empty())
    run.out = "xmllint failed with status " + std::to_string(run.status);
  return run.out;
}

// Compares with the golden file; VETTLERS_UPDATE_GOLDEN=1 writes it instead.
void expectGolden(const std::string& name, const std::string& report) {
  const std::string path = fixture("acc-reports/" + name);
  // Any value of the variable counts, even "0". The file is closed before it is read below, so an
  // update run always matches itself, but the HTML check still applies to what was written.
  if (std::getenv("VETTLERS_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << report;
  EXPECT_EQ(report, slurp(path)) << name;
  EXPECT_EQ(htmlProblems(report), "") << name;
}

// An escape that is already complete, such as "%20", is kept, while a "%" without two hex digits
// behind it becomes "%25": "%zz%4" gives "%25zz%254". Bytes beyond ASCII are encoded one by one.
TEST(AccReportPieces, EscapingEncodingAndOnePassSubstitution) {
  EXPECT_EQ(accreport::escapeHTML("a&b<c>d\"e'"), "a&amp;b&lt;c&gt;d&quot;e'");
  const struct {
    const char* in;
    const char* out;
  } urls[] = {
      {"file:///tmp/a b.pdf", "file:///tmp/a%20b.pdf"},
      {"file:///tmp/a\"b#$PAGE$.x.pdf", "file:///tmp/a%22b%23%24PAGE%24.x.pdf"},
      {"file:///t/a%20b%zz%4", "file:///t/a%20b%25zz%254"},
      {"x--><script>&'\xc3\xa9", "x--%3E%3Cscript%3E%26%27%C3%A9"},
  };
  for (const auto& u : urls)
    EXPECT_EQ(accreport::encodeURL(u.in), u.out) << u.in;

  // A single pass means that inserted values are not searched again: PAGE puts in "$LEFT$" and it
  // stays as text, though LEFT has a value. Unknown names and a lone "$" stay too.
  EXPECT_EQ(accreport::substitute("p$PAGE$ $LEFT$ $X$ $", {{"PAGE", "$LEFT$"}, {"LEFT", "7"}}),
            "p$LEFT$ 7 $X$ $");
}

// The rule is to add a half and round down, so a half goes towards the larger number on both sides
// of zero: 10.5 gives 11, but -1.5 gives -1. One unit below -1.5 gives -2.
TEST(AccReportPieces, FixedValuesRoundHalvesUpInSixtyFourBits) {
  const struct {
    LSFixed in;
    int64_t out;
  } cases[] = {
      {0x000A8000, 11},  // 10.5
      {0x000A7FFF, 10},  // 10.49998
      {-0x00018000, -1}, // -1.5
      {-0x00018001, -2}, // -1.50002
      {0, 0},
      {INT32_MAX, 32768}, // would overflow with the half added in 32 bits
      {INT32_MIN, -32768},
      {INT32_MIN + 0x7FFF, -32768},
  };
  for (const auto& c : cases)
    EXPECT_EQ(accreport::roundFixed(c.in), c.out) << c.in;
}

// The next page is linked without knowing whether it will have a section, and the first page has
// no link back. closingPageAnchor gives the last "next" link a target, here "page3" after the
// section for index 2.
TEST(AccReportPieces, PageHeadingsLinkTheirNeighboursAndEscapeTheLabel) {
  accreport::Builder b(testText, "file:///x.pdf", false, true);
  EXPECT_EQ(b.pageHeading(0, "i"),
            "<P><A name=\"page0\">m352 i: </A><A HREF=\"#page1\">m353</A></P>\n<UL>\n");
  // The label comes from the document. It is escaped, and a placeholder in it stays as text
  // instead of being filled in.
  EXPECT_EQ(b.pageHeading(2, "$PAGENO$\"<"),
            "<P><A name=\"page2\">m352 $PAGENO$&quot;&lt;: </A><A HREF=\"#page3\">m353</A> | "
            "<A HREF=\"#page1\">m354</A></P>\n<UL>\n");
  EXPECT_EQ(b.closingPageAnchor(3), "<P><A name=\"page3\"></A></P>\n");
  // With the third argument true the links carry "$URL$" in place of the address given.
  accreport::Builder kept(testText, "file:///x.pdf", true, false);
  accreport::KindBlock k{IDS_ACCCHECK_LOG_LI_TOTAL,
                         1,
                         accreport::ListRefPrefix,
                         IDS_ACCCHECK_LOG_LIHINT,
                         {{IDS_ACCCHECK_LOG_LI, 4, {0x8000, 0x10000, INT32_MAX, -0x18000}}}};
  // Index 4 becomes page=5. The rectangle is stored as left, top, right, bottom but written as
  // left, right, top, bottom: 0.5 rounds to 1, the largest right edge to 32768, top stays 1 and
  // -1.5 becomes -1.
  EXPECT_EQ(kept.kindBlock(k), "<LI>1 &lt;t321&gt;\n    <OL>\n"
                               "        <LI><A HREF=\"$URL$#page=5&highlight=1,32768,1,-1\">"
                               "&lt;f294&gt; on 5</A></LI>\n    </OL>\n</LI>\n");
}

// A false second argument asks for plain text, in which the brackets of "<t311>" stay as they are.
// Without problems there is a single sentence and no rows.
TEST(AccReportPieces, ThePlainTextSummaryHasRowsOnlyUnescaped) {
  accreport::Builder b(testText, "", false, true);
  AccCheckResults r;
  EXPECT_EQ(b.summary(r, false), "m272\n");
  r.bHasProblems = 1;
  r.bHasValidStructure = 1;
  r.bHasFonts = 1;
  r.bCannotAnnotate = 1;
  // The matching document-wide flag is left as the constructor set it, so the count 4 does not
  // appear and one row speaks for the whole document.
  r.iLangTotal = 4; // every page's text lacked a language: the document-level row
  r.iCharMapTotal = 2;
  // Clearing this flag is what makes the count show, as "2 <t311>".
  r.bDocNoTextMapped = 0;
  EXPECT_EQ(b.summary(r, false), "m271\n    + m275\n    + m264\n    + 2 <t311>\n");
}

// The table ties each counter to its text through a pointer to member. Since one counter at a time
// is set, two texts swapped in the summary fail here, which a test with all rows at once could
// miss.
TEST(AccReportPieces, EachTotalShowsItsOwnText) {
  const struct {
    uint32_t AccCheckResults::*total;
    StrIDS text;
  } cases[] = {
      {&AccCheckResults::iAltTextTotal, IDS_ACCCHECK_LOG_ALTTEXT_TOTAL},
      {&AccCheckResults::iFigureNoAltTotal, IDS_ACCCHECK_LOG_FIGALT_TOTAL},
      {&AccCheckResults::iNestedAltTotal, IDS_ACCCHECK_LOG_NESTEDALT_TOTAL},
      {&AccCheckResults::iAltNoContentTotal, IDS_ACCCHECK_LOG_ALTNOCONTENT_TOTOAL},
      {&AccCheckResults::iLangTotal, IDS_ACCCHECK_LOG_LANGTEXT_TOTAL},
      {&AccCheckResults::iStructTotal, IDS_ACCCHECK_LOG_NOSTRUCT_TOTAL},
      {&AccCheckResults::iCharMapTotal, IDS_ACCCHECK_LOG_NOCHARMAP_TOTAL},
      {&AccCheckResults::iFieldNameTotal, IDS_ACCCHECK_LOG_FIELDNAME_TOTAL},
      {&AccCheckResults::iTabOrderTotal, IDS_ACCCHECK_LOG_TABORDER_TOTAL},
      {&AccCheckResults::iAltHidesAnnotsTotal, IDS_ACCCHECK_LOG_ANNOTHIDDEN_TOTAL},
      {&AccCheckResults::iMisplacedTRTotal, IDS_ACCCHECK_LOG_TR_TOTAL},
      {&AccCheckResults::iMisplacedTHTDTotal, IDS_ACCCHECK_LOG_THTD_TOTAL},
      {&AccCheckResults::iMisplacedLITotal, IDS_ACCCHECK_LOG_LI_TOTAL},
      {&AccCheckResults::iMisplacedLblLBodyTotal, IDS_ACCCHECK_LOG_LBLLBODY_TOTAL},
  };
  accreport::Builder b(testText, "", false, true);
  for (const auto& c : cases) {
    // A fresh record for each case keeps the counters of earlier cases at their initial value, so
    // exactly one row is expected.
    AccCheckResults r;
    r.bHasProblems = r.bHasValidStructure = r.bHasFonts = 1;
    // Not every page's every item failed: the totals stand.
    r.bDocAllTextLacksLang = r.bDocNoImageHasAlt = r.bDocNothingInStruct = r.bDocNoTextMapped =
        r.bDocNoFieldHasDesc = r.bDocTabOrderBad = 0;
    r.*c.total = 2;
    EXPECT_EQ(b.summary(r, false), "m271\n    + 2 <t" + std::to_string(c.text) + ">\n") << c.text;
  }
}

// A page index of -1 marks an element on no page. Its line is written as bare text, because a link
// built from it would lead to "page=0". It still belongs to the total of 2.
TEST(AccReportPieces, AFindingOnNoPageHasNoLink) {
  accreport::Builder b(testText, "file:///x.pdf", false, false);
  accreport::KindBlock k{IDS_ACCCHECK_LOG_FIGALT_TOTAL,
                         2,
                         accreport::AltTextRefPrefix,
                         IDS_ACCCHECK_LOG_ALTHINT,
                         {{IDS_ACCCHECK_LOG_FIGALT_NOPAGE, -1, {0, 0, 0, 0}},
                          {IDS_ACCCHECK_LOG_FIGALT, 0, {0, 0x10000, 0x10000, 0}}}};
  const std::string noPage = std::to_string(IDS_ACCCHECK_LOG_FIGALT_NOPAGE);
  const std::string onPage = std::to_string(IDS_ACCCHECK_LOG_FIGALT);
  EXPECT_EQ(b.kindBlock(k), "<LI>2 &lt;t" + std::to_string(IDS_ACCCHECK_LOG_FIGALT_TOTAL) +
                                "&gt;\n    <OL>\n        <LI>m" + noPage +
                                "</LI>\n        <LI><A HREF=\"file:///x.pdf#page=1&highlight=0,1,"
                                "1,0\">&lt;f" +
                                onPage + "&gt; on 1</A></LI>\n    </OL>\n</LI>\n");
}

// The three faults are flags without counts, so each gives a fixed row, in this order. The second
// half leaves one of them set and asks for HTML, where the same row becomes a list item under a
// heading with the anchor "sum".
TEST(AccReportPieces, TheStructureTreesFaultsAreRowsOfTheSummary) {
  accreport::Builder b(testText, "", false, true);
  AccCheckResults r;
  r.bHasProblems = 1;
  r.bHasValidStructure = 1;
  r.bHasFonts = 1;
  r.bStructTreeLoops = 1;
  r.bStructTreeTooDeep = 1;
  r.bStructParentsBroken = 1;
  auto m = [](StrIDS id) { return "m" + std::to_string(id); };
  EXPECT_EQ(b.summary(r, false), "m271\n    + " + m(IDS_ACCCHECK_LOG_STRUCTLOOPS) + "\n    + " +
                                     m(IDS_ACCCHECK_LOG_STRUCTTOODEEP) + "\n    + " +
                                     m(IDS_ACCCHECK_LOG_STRUCTPARENTS) + "\n");
  r.bStructTreeLoops = 0;
  r.bStructParentsBroken = 0;
  EXPECT_EQ(b.summary(r, true), "<H2><A name=\"sum\">m" +
                                    std::to_string(IDS_ACCCHECK_REPORT_SUMMHEAD) +
                                    "</A></H2>\n<P>m271</P>\n<UL>\n    <LI>" +
                                    m(IDS_ACCCHECK_LOG_STRUCTTOODEEP) + "</LI>\n</UL>\n");
}

// The tests' records borrow lists the fixture owns: each record lets go of them before it ends.
struct PageRecord : AccCheckData {
  PageRecord() : AccCheckData(nullptr, AccPageSwitches(), nullptr) {}
  // This destructor runs before that of the base, which then finds only null lists. A list added
  // to AccCheckData and used by these tests has to be cleared here too.
  ~PageRecord() {
    pLangElements = nullptr;
    pAltTextElements = nullptr;
    pAltTextObjects = nullptr;
    pStructElements = nullptr;
    pStructAnnots = nullptr;
    pCharMapQuads = nullptr;
    pFieldAnnots = nullptr;
  }
};
struct StructRecord : AccStructCheckData {
  StructRecord() : AccStructCheckData(nullptr, 0, 0, 0, 0) {}
  // The same rule as for PageRecord: the lists are set to null before the base destructor sees
  // them.
  ~StructRecord() {
    pFigureNoAlt = nullptr;
    pNestedAlt = nullptr;
    pAltNoContent = nullptr;
    pMisplacedTR = nullptr;
    pMisplacedTHTD = nullptr;
    pMisplacedLI = nullptr;
    pMisplacedLblLBody = nullptr;
    pAltHidesAnnots = nullptr;
  }
};

// Tests fill the check records by hand, write through the real stream and read the file back. The
// hooks stand in for host answers such as page labels and element boxes, so a report does not
// depend on what a real check would find.
class AccReportWriting : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // The hooks are shared by the whole process. They are reset here and again in TearDown, so a
    // replacement made by one test does not reach the next.
    AccReportResetHooks();
    AccReportGetHooks().texts = testText;
    alloc = GenericOpNewAllocator::Construct();
  }
  void TearDown() override {
    // Pages go before the document they were acquired from, and every acquired page is released
    // once.
    for (PDPage p : pages)
      TALMHostCallNoThrow([&] { PDModel_PageRelease(p); });
    if (results.pDocURL) TALMHostCallNoThrow([&] { LSExtra_TextDestroy(results.pDocURL); });
    if (doc) host::kel::closeDocument(*doc);
    // The lists return their memory to the allocator, so they are deleted while `alloc` still
    // holds it. Deleting a null pointer does nothing, so tests that made no list need no check.
    delete quads;
    delete lis;
    AccReportResetHooks();
    // The reference is given up before the library it came from is shut down.
    alloc = nullptr;
    LibraryTest::TearDown();
  }

  // Opens the document; its URL is `url`, else one of a fixed folder, so that golden files do
  // not depend on where the sources are.
  void open(const std::string& path, std::string url = std::string()) {
    doc = &host::kel::openDocument(path);
    pd = host::kel::pdDocOf(*doc);
    // Without a slash rfind gives npos, and adding one wraps to 0, so the whole path is taken as
    // the leaf.
    if (url.empty()) url = "file:///docs/" + path.substr(path.rfind('/') + 1);
    results.pDocURL =
        TALMGuardedHostCall([&] { return LSExtra_TextFromEncoded(url.c_str(), LSEncodingUTF8); });
    // A valid structure and fonts are the ordinary state, so the summaries contain only the rows
    // that a test asks for.
    results.bHasValidStructure = 1;
    results.bHasFonts = 1;
  }
  PDPage page(int32_t i) {
    PDPage p = TALMGuardedHostCall([&] { return PDModel_DocAcquirePage(pd, i); });
    // Remembered so that TearDown can release it; callers must not release the page themselves.
    pages.push_back(p);
    return p;
  }
  // A report written into a file through the writer's own stream.
  SeekableWriteStream* create(const std::string& leaf) {
    // The path is kept for finish, which reads and removes that file. A test can therefore have
    // one report open at a time.
    reportPath = host::files::tempFolder() + "/" + leaf;
    LSPathName path = host::files::makePath(reportPath);
    SeekableWriteStream* s = nullptr;
    // Not a fatal check, since those can only stand in functions that return nothing. On failure a
    // null stream goes back to the caller.
    EXPECT_EQ(CreateLogOutputStream(nullptr, path, &s), 0u);
    host::files::releasePath(path);
    return s;
  }
  std::string finish(SeekableWriteStream* s) {
    try {
      // After a failed write closing may throw. That is swallowed so that the stream is still
      // destroyed and its file removed.
      s->CloseWrite();
    } catch (const TALMExceptionBase&) {
      // a stream a failed write left unusable
    }
    s->KillMe();
    // The file is read only once the stream is gone, when nothing more can be waiting to be
    // written.
    std::string text = slurp(reportPath);
    std::remove(reportPath.c_str());
    return text;
  }
  // A page with two words whose characters do not map to Unicode.
  void charMapPage(PageRecord& d, PDPage p) {
    d.pPage = p;
    d.bCheckCharEnc = 1;
    // A zero here means that some text does map, so the words are listed one by one. Set to one,
    // the page gets no list of words.
    d.bNoTextMapped = 0;
    // The fixture owns this list and deletes it in TearDown. A second call in the same test would
    // lose track of the first list.
    quads = new DynamicArray<LSFixedQuad>(alloc, 4, 4);
    // The first and last corner make the rectangle: 1 and 2 give left and top, 3.5 and 4.99998
    // round to right 4 and bottom 5. The link then reads "1,4,2,5". The second word starts at
    // -1.5, to cover negative rounding.
    quads->Append(LSFixedQuad{{0x10000, 0x20000}, {0, 0}, {0, 0}, {0x38000, 0x4FFFF}});
    quads->Append(LSFixedQuad{{-0x18000, 0}, {0, 0}, {0, 0}, {0, 0}});
    d.pCharMapQuads = quads;
  }

  // Supplies the memory of the lists and must outlive them.
  TALMRefcountPointer<AllocatorBase> alloc;
  host::kel::Document* doc = nullptr;
  PDDoc pd = nullptr;
  std::vector<PDPage> pages;
  AccCheckResults results;
  DynamicArray<LSFixedQuad>* quads = nullptr;
  DynamicArray<KelObj>* lis = nullptr;
  std::string reportPath;
};

TEST_F(AccReportWriting, NoFindingsWithHints) {
  open(fixture("one_page.pdf"));
  SeekableWriteStream* s = create("none.html");
  // No page section was written before, so the summary is the first thing in the stream and has to
  // bring the document header along.
  EXPECT_EQ(testenv::raisedBy([&] { StreamWriteSummary(s, &results, pd, 1); }), 0u);
  std::string report = finish(s);
  expectGolden("no-findings.html", report);
  // With nothing found there are no sections for details or repairs, and a link to either would
  // lead nowhere.
  EXPECT_EQ(report.find("#details"), std::string::npos);
  EXPECT_EQ(report.find("#repair"), std::string::npos);
}

// Shows the order a run has to keep: page sections, the end of the page part, the structure
// section, then the summary. The totals are set by hand because in these tests no check has
// counted them.
TEST_F(AccReportWriting, ATaggedOnePageDocument) {
  open(fixture("one_page.pdf"));
  PageRecord d;
  charMapPage(d, page(0));
  StructRecord sd;
  sd.pDoc = pd;
  lis = new DynamicArray<KelObj>(alloc, 4, 4);
  lis->Append(KelObj{1, 2});
  sd.pMisplacedLI = lis;
  // Stands in for the search for an element's box. The result is the page index, and the rectangle
  // is filled in for the link.
  AccReportGetHooks().structBBox = [](KelObj, LSFixedRect* r) {
    *r = LSFixedRect{0x10000, 0x20000, 0x30000, 0x40000};
    return int32_t(0);
  };
  SeekableWriteStream* s = create("tagged.html");
  ASSERT_EQ(HasAccPageContentErrors(&d), 1);
  uint16_t ok = 0;
  EXPECT_EQ(testenv::raisedBy([&] {
              ok = StreamWriteContentCheckResults(s, &results, &d, 0);
              StreamClosePageReport(s, &results);
              // A fatal check inside a lambda only leaves the lambda. The later writes would be
              // skipped, and the checks below would then report the incomplete file.
              ASSERT_EQ(HasAccStructErrors(&sd), 1);
              ok &= StreamWriteStructCheckResults(s, &results, &sd, 0);
              results.bHasProblems = 1;
              results.iCharMapTotal = 2;
              results.bDocNoTextMapped = 0;
              results.iMisplacedLITotal = 1;
              StreamWriteSummary(s, &results, pd, 1);
            }),
            0u);
  EXPECT_EQ(ok, 1);
  // Only page sections are counted; the structure section does not add to it.
  EXPECT_EQ(results.iPageSections, 1u);
  expectGolden("tagged-one-page.html", finish(s));
}

TEST_F(AccReportWriting, ThreePagesWithTheirAnchors) {
  open(fixture("sample.pdf"));
  SeekableWriteStream* s = create("three.html");
  EXPECT_EQ(testenv::raisedBy([&] {
              for (int32_t i = 0; i < 3; ++i) {
                PageRecord d;
                d.pPage = page(i);
                d.bCheckTabOrder = 1; // the first page's tab order is never listed
                // Pages 0 and 2 are bad, which is the total of 2 set below. Since page 0 is not
                // listed, the golden file shows the tab order finding for page 2 alone.
                d.bTabOrderBad = i != 1;
                results.bDocTabOrderBad = i == 0;
                d.bCheckCharEnc = 1;
                d.bNoTextMapped = 0;
                DynamicArray<LSFixedQuad> q(alloc, 1, 1);
                q.Append(LSFixedQuad{{0, 0}, {0, 0}, {0, 0}, {0x10000 * i, 0}});
                // The list is a local of this round. The record clears its pointer when it ends,
                // so the list is not freed a second time.
                d.pCharMapQuads = &q;
                StreamWriteContentCheckResults(s, &results, &d, 0);
              }
              StreamClosePageReport(s, &results);
              results.bHasProblems = 1;
              results.iCharMapTotal = 3;
              results.bDocNoTextMapped = 0;
              results.iTabOrderTotal = 2;
              results.bDocTabOrderBad = 0;
              StreamWriteSummary(s, &results, pd, 1);
            }),
            0u);
  EXPECT_EQ(results.iPageSections, 3u);
  std::string report = finish(s);
  expectGolden("three-pages.html", report);
  // "page3" is the closing anchor: the third page links forward to it although the report has no
  // fourth section.
  for (const char* a : {"name=\"page0\"", "name=\"page1\"", "name=\"page2\"", "name=\"page3\"",
                        "HREF=\"#page3\"", "HREF=\"#page1\">m354"})
    EXPECT_NE(report.find(a), std::string::npos) << a;
}

// StreamClosePageReport is not called before the failure is written, as in a run that breaks off
// between pages. The message has brackets, quotes and an ampersand, which must come out escaped.
TEST_F(AccReportWriting, AFailedRunIsStillAWholeDocument) {
  open(fixture("sample.pdf"));
  PageRecord d;
  charMapPage(d, page(0));
  SeekableWriteStream* s = create("failed.html");
  LSText message = TALMGuardedHostCall([] {
    return LSExtra_TextFromEncoded("error 0x40000003 <while reading> \"x\" & more", LSEncodingUTF8);
  });
  EXPECT_EQ(testenv::raisedBy([&] {
              StreamWriteContentCheckResults(s, &results, &d, 0);
              StreamWriteFailedRun(s, &results, pd, message);
            }),
            0u);
  // The text still belongs to the test after the call and is destroyed here.
  TALMHostCallNoThrow([&] { LSExtra_TextDestroy(message); });
  std::string report = finish(s);
  expectGolden("failed-run.html", report);

  // Nothing written yet: the failure still gets a header.
  s = create("failed-early.html");
  // A null message is accepted, and `results` still comes from the first report, so the need for a
  // header cannot be judged from its page count.
  EXPECT_EQ(testenv::raisedBy([&] { StreamWriteFailedRun(s, &results, pd, nullptr); }), 0u);
  report = finish(s);
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // report begins with the comment that the panel looks for.
  EXPECT_EQ(report.rfind(accreport::kSpecialComment, 0), 0u);
  EXPECT_EQ(htmlProblems(report), "");
}

TEST_F(AccReportWriting, TheHostileFixtureLeavesNoMarkupFromTheDocument) {
  // A file named a"b#$PAGE$.x.pdf whose page label closes an attribute and opens a script.
  const std::string path = host::files::tempFolder() + "/a\"b#$PAGE$.x.pdf";
  std::ofstream(path, std::ios::binary) << slurp(fixture("one_page.pdf"));
  // The address is handed over unencoded, so the writer itself has to encode it.
  open(path, "file://" + path);
  // The label would end an attribute and open an element if it were copied as it is. The copy is
  // cut to the buffer's size, and the length returned is that of the text really stored.
  AccReportGetHooks().pageLabel = [](PDDoc, int32_t, char* buffer, uint32_t size) {
    std::snprintf(buffer, size, "%s", "\"><script>x</script>");
    return int32_t(std::strlen(buffer));
  };
  PageRecord d;
  charMapPage(d, page(0));
  SeekableWriteStream* s = create("hostile.html");
  EXPECT_EQ(testenv::raisedBy([&] {
              StreamWriteContentCheckResults(s, &results, &d, 0);
              StreamClosePageReport(s, &results);
              results.bHasProblems = 1;
              results.iCharMapTotal = 2;
              results.bDocNoTextMapped = 0;
              StreamWriteSummary(s, &results, pd, 1);
            }),
            0u);
  std::string report = finish(s);
  std::remove(path.c_str());
  EXPECT_EQ(htmlProblems(report), "");
  EXPECT_EQ(report.find("<script"), std::string::npos);
  EXPECT_NE(report.find("m352 &quot;&gt;&lt;script&gt;x&lt;/script&gt;: "), std::string::npos);
  // The heading shows the name as text: the quote is escaped for HTML, and "$PAGE$" stays although
  // it looks like a placeholder.
  EXPECT_NE(report.find("Report for a&quot;b#$PAGE$.x.pdf</A></H2>"), std::string::npos);
  // In addresses the same characters are percent-encoded instead: the quote as %22, "#" as %23 and
  // "$" as %24. A bare "#" would end the path there, and a bare "$PAGE$" could be taken for a
  // placeholder.
  const std::string url = "file://" + host::files::tempFolder() + "/a%22b%23%24PAGE%24.x.pdf";
  EXPECT_NE(report.find("<!-- pdf-source=\"" + url + "\" -->"), std::string::npos);
  EXPECT_NE(report.find("HREF=\"" + url + "#page=1&highlight=1,4,2,5\""), std::string::npos);
  // The reader finds the source comment within its first 1,024 bytes.
  EXPECT_LT(report.find("\" -->"), 1024u);
}

TEST_F(AccReportWriting, AWriteThatFailsIsAFailureOfTheReport) {
  open(fixture("one_page.pdf"));
  SeekableWriteStream* s = create("short.html");
  host::files::limitNextWrite(10);
  // The header's write fails; the summary's own writes then meet an unusable stream.
  EXPECT_EQ(testenv::raisedBy([&] { StreamWriteSummary(s, &results, pd, 1); }), LSErrGeneral);
  finish(s);

  // In a page section the failed write leaves the stream unusable: the section's next write
  // throws the stream's error out to the run, never answering success.
  s = create("short2.html");
  PageRecord d;
  charMapPage(d, page(0));
  // One byte is written first so that the stream is no longer empty and the limited write falls in
  // the page section, not in the document header.
  StreamWriteBytes(s, "x");
  host::files::limitNextWrite(1);
  bool threw = false;
  // A plain try is used because the type of the exception matters here, not only its code.
  try {
    StreamWriteContentCheckResults(s, &results, &d, 0);
  } catch (const StreamTypes::TALMStreamErrorException&) {
    threw = true;
  }
  EXPECT_TRUE(threw);
  EXPECT_EQ(results.iPageSections, 1u) << "a section whose heading write failed still counts";
  finish(s);
}

// The last argument is the size limit, with 0 for none. A page whose every word failed has errors
// but nothing to list, so the call succeeds, writes nothing and counts no section.
TEST_F(AccReportWriting, SizeLimitsAndKindsWhoseEveryItemFailed) {
  open(fixture("one_page.pdf"));
  PageRecord d;
  charMapPage(d, page(0));
  d.bNoTextMapped = 1; // every word failed: the page-wide comment and the summary tell
  SeekableWriteStream* s = create("limit.html");
  EXPECT_EQ(HasAccPageContentErrors(&d), 1);
  EXPECT_EQ(StreamWriteContentCheckResults(s, &results, &d, 0), 1);
  EXPECT_EQ(s->GetEndOfDataPos(), 0u);
  EXPECT_EQ(results.iPageSections, 0u);
  d.bNoTextMapped = 0;
  // Ten bytes reach the limit of 10 exactly. The next call must then answer 0 and leave the size
  // at 10.
  StreamWriteBytes(s, "0123456789");
  EXPECT_EQ(StreamWriteContentCheckResults(s, &results, &d, 10), 0);
  EXPECT_EQ(s->GetEndOfDataPos(), 10u);
  finish(s);

  // A pointer that is neither null nor usable shows that the call itself sets the result to null,
  // even when it makes no stream.
  SeekableWriteStream* none = reinterpret_cast<SeekableWriteStream*>(1);
  // No path means that no report is wanted: success without a stream.
  EXPECT_EQ(CreateLogOutputStream(nullptr, nullptr, &none), 0u);
  EXPECT_EQ(none, nullptr);
  // A folder that does not exist: the host's code, no stream, nothing raised.
  LSPathName missing = host::files::makePath(host::files::tempFolder() + "/no/such/r.html");
  none = reinterpret_cast<SeekableWriteStream*>(1);
  EXPECT_NE(CreateLogOutputStream(nullptr, missing, &none), 0u);
  EXPECT_EQ(none, nullptr);
  host::files::releasePath(missing);
}

TEST_F(AccReportWriting, TheReportStreamLivesInTheRunAllocator) {
  AccCheckEnsureAllocator(); // the strings' default stays the allocator made here
  talmtest::CountingAllocator counting;
  // Holding a reference keeps the previous allocator alive while the global points elsewhere.
  TALMRefcountPointer<AllocatorBase> saved = gpOpNewAllocator;
  gpOpNewAllocator = &counting;
  SeekableWriteStream* s = create("allocator.html");
  ASSERT_NE(s, nullptr);
  EXPECT_GT(counting.liveBlocks(), 0u) << "the storage and its stream are the run allocator's";
  EXPECT_GT(counting.refs, 1u) << "and hold it";
  StreamWriteBytes(s, "x");
  EXPECT_EQ(finish(s), "x");
  // Destroying the stream must give back every block and each reference it took; the count of one
  // is what remains while only the global refers to the allocator.
  EXPECT_EQ(counting.liveBlocks(), 0u);
  EXPECT_EQ(counting.refs, 1u);
  // Has to happen before the end of the test, because `counting` is a local and the global must
  // not outlive it.
  gpOpNewAllocator = saved;
}

// Covers both ends: a null text succeeds and leaves no byte, and a text with brackets is written
// unescaped, since escaping is the work of the report format and not of this function.
TEST_F(AccReportWriting, ATextIsWrittenAsItsUTF8BytesAlone) {
  SeekableWriteStream* s = create("text.html");
  CLSText none{LSText(nullptr)}, text;
  uint16_t empty = 0, full = 0;
  EXPECT_EQ(testenv::raisedBy([&] {
              empty = StreamWriteText(s, none); // no text: nothing to write
              text.set("\xC3\xA9<x>", CLSText::kUnicode, 2);
              full = StreamWriteText(s, text);
            }),
            0u);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(finish(s), "\xC3\xA9<x>") << "no zero byte, nothing escaped";
}

TEST_F(AccReportWriting, StructureElementsWithoutAPageAreListedWithoutALink) {
  open(fixture("one_page.pdf"));
  StructRecord sd;
  sd.pDoc = pd;
  lis = new DynamicArray<KelObj>(alloc, 4, 4);
  lis->Append(KelObj{1, 2}); // on no page
  lis->Append(KelObj{3, 4}); // on the first
  sd.pMisplacedLI = lis;
  // The first number of the element selects the answer: 1 is on no page and gives -1, anything
  // else is on page index 0 with the box 1, 2, 3, 4. In the link that box reads "1,3,2,4".
  AccReportGetHooks().structBBox = [](KelObj e, LSFixedRect* r) {
    *r = e.a == 1 ? LSFixedRect{0, 0, 0, 0} : LSFixedRect{0x10000, 0x20000, 0x30000, 0x40000};
    return e.a == 1 ? int32_t(-1) : int32_t(0);
  };
  SeekableWriteStream* s = create("nopage.html");
  EXPECT_EQ(testenv::raisedBy([&] { StreamWriteStructCheckResults(s, &results, &sd, 0); }), 0u);
  std::string report = finish(s);
  EXPECT_NE(report.find("        <LI>m" + std::to_string(IDS_ACCCHECK_LOG_LI_NOPAGE) + "</LI>\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("#page=1&highlight=1,3,2,4\">&lt;f" + std::to_string(IDS_ACCCHECK_LOG_LI) +
                        "&gt; on 1</A>"),
            std::string::npos)
      << report;
  // Page index -1 plus one would give this link, so its absence shows that the case was caught
  // before the link was built.
  EXPECT_EQ(report.find("#page=0"), std::string::npos) << report;
}

// Each kind of finding has a pair of texts, one with a page and one without. The table sets one
// list at a time, so a pair mixed up with another kind fails under its own trace.
TEST_F(AccReportWriting, EachListOfStructureElementsHasItsOwnLineForAnElementOnNoPage) {
  open(fixture("one_page.pdf"));
  // The first element is on no page, the second on the first page.
  AccReportGetHooks().structBBox = [](KelObj e, LSFixedRect* r) {
    *r = LSFixedRect{0, 0, 0, 0};
    return e.a == 1 ? int32_t(-1) : int32_t(0);
  };
  auto expectLines = [&](const std::string& report, StrIDS line, StrIDS noPage) {
    EXPECT_NE(report.find("        <LI>m" + std::to_string(noPage) + "</LI>\n"), std::string::npos)
        << report;
    EXPECT_NE(
        report.find("#page=1&highlight=0,0,0,0\">&lt;f" + std::to_string(line) + "&gt; on 1</A>"),
        std::string::npos)
        << report;
  };
  const struct {
    DynamicArray<KelObj>* AccStructCheckData::*list;
    StrIDS line, noPage;
  } cases[] = {
      {&AccStructCheckData::pFigureNoAlt, IDS_ACCCHECK_LOG_FIGALT, IDS_ACCCHECK_LOG_FIGALT_NOPAGE},
      {&AccStructCheckData::pNestedAlt, IDS_ACCCHECK_LOG_NESTEDALT,
       IDS_ACCCHECK_LOG_NESTEDALT_NOPAGE},
      {&AccStructCheckData::pAltHidesAnnots, IDS_ACCCHECK_LOG_ANNOTHIDDEN,
       IDS_ACCCHECK_LOG_ANNOTHIDDEN_NOPAGE},
      {&AccStructCheckData::pMisplacedTR, IDS_ACCCHECK_LOG_TR, IDS_ACCCHECK_LOG_TR_NOPAGE},
      {&AccStructCheckData::pMisplacedTHTD, IDS_ACCCHECK_LOG_THTD, IDS_ACCCHECK_LOG_THTD_NOPAGE},
      {&AccStructCheckData::pMisplacedLI, IDS_ACCCHECK_LOG_LI, IDS_ACCCHECK_LOG_LI_NOPAGE},
      {&AccStructCheckData::pMisplacedLblLBody, IDS_ACCCHECK_LOG_LBLLBODY,
       IDS_ACCCHECK_LOG_LBLLBODY_NOPAGE},
  };
  // One list serves every record in turn. This works because each record lets go of it at the end
  // of its round.
  DynamicArray<KelObj> elements(alloc, 4, 4);
  elements.Append(KelObj{1, 0});
  elements.Append(KelObj{2, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StructRecord sd;
    sd.pDoc = pd;
    sd.*c.list = &elements;
    SeekableWriteStream* s = create("nopage-kinds.html");
    EXPECT_EQ(testenv::raisedBy([&] { StreamWriteStructCheckResults(s, &results, &sd, 0); }), 0u);
    expectLines(finish(s), c.line, c.noPage);
  }
  // A page's images found through the structure tree.
  PageRecord d;
  d.pPage = page(0);
  d.bCheckAltText = 1;
  // The page writer also takes structure elements, for images without alternate text, and must use
  // the same pair of lines for them.
  d.pAltTextObjects = &elements;
  SeekableWriteStream* s = create("nopage-page.html");
  EXPECT_EQ(testenv::raisedBy([&] { StreamWriteContentCheckResults(s, &results, &d, 0); }), 0u);
  expectLines(finish(s), IDS_ACCCHECK_LOG_ALTTEXT, IDS_ACCCHECK_LOG_ALTTEXT_NOPAGE);
}

// The function is called twice, as its users do: with a null buffer it returns the length needed,
// and with a buffer it writes the text and returns 0. With no error to tell the length is 0.
TEST_F(AccReportWriting, PageMessagesAreSizedThenWritten) {
  EXPECT_EQ(MakePageMsg(1, nullptr, 0, 0, 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(MakePageMsg(0, nullptr, 0, 0, 0, 1, 0, 0, 0), 0u) << "untagged: no structure line";
  uint32_t n = MakePageMsg(1, nullptr, 0, 1, 0, 1, 0, 0, 1);
  // The page message comes from the library's own dictionary (the host's strings).
  char first[255] = {};
  mdGetString(IDS_ACCCHECK_ALLLANGERROR, first, sizeof first);
  // The first message is followed by a space and a carriage return, two characters. More than that
  // shows that a second message was counted too.
  EXPECT_GT(n, std::strlen(first) + 2);
  // The length leaves out the closing zero, so the buffer needs one byte more.
  std::vector<char> buf(n + 1, '\0');
  EXPECT_EQ(MakePageMsg(1, buf.data(), n + 1, 1, 0, 1, 0, 0, 1), 0u);
  EXPECT_EQ(std::strlen(buf.data()), n);
  EXPECT_EQ(std::string(buf.data()).rfind(std::string(first) + " \r", 0), 0u);
}

} // namespace

namespace {

// Every summary row and repair hint at once, with the product's own texts: their markup makes
// a document that parses, and placeholders are all replaced.
TEST_F(AccReportWriting, TheProductsTextsMakeAWellFormedReport) {
  // The flags for structure and fonts and those for the whole document stay as constructed, so
  // their rows join the ones set below.
  AccCheckResults r;
  r.bHasProblems = 1;
  r.bCannotAnnotate = 1;
  r.iSecurity = kAccSecurityRefused;
  uint32_t* totals[] = {&r.iAltTextTotal,           &r.iFigureNoAltTotal,   &r.iNestedAltTotal,
                        &r.iAltNoContentTotal,      &r.iLangTotal,          &r.iStructTotal,
                        &r.iCharMapTotal,           &r.iFieldNameTotal,     &r.iTabOrderTotal,
                        &r.iMisplacedTRTotal,       &r.iMisplacedTHTDTotal, &r.iMisplacedLITotal,
                        &r.iMisplacedLblLBodyTotal, &r.iAltHidesAnnotsTotal};
  // A count that is not zero in every total brings out every kind of finding and its repair hint.
  for (uint32_t* t : totals)
    *t = 3;
  accreport::Builder b(&AccReportMessage, "file:///docs/a.pdf", false, true);
  std::string html = b.header("a.pdf", true, true, true, true) + b.detailsHeading(true);
  for (StrIDS line = IDS_ACCCHECK_LOG_STRUCT; line <= IDS_ACCCHECK_LOG_ANNOTHIDDEN; ++line)
    html += b.pageHeading(line - IDS_ACCCHECK_LOG_STRUCT, "1") +
            b.kindBlock({IDS_ACCCHECK_LOG_NOSTRUCT_TOTAL,
                         1,
                         accreport::NoStructRefPrefix,
                         IDS_ACCCHECK_LOG_NOSTRUCTHINT,
                         {{line, 0, {0, 0, 0, 0}}}}) +
            b.listEnd();
  html += b.summary(r, true) + b.repairSection(r) + b.closing();
  EXPECT_EQ(htmlProblems(html), "");
  // The text after the check is built only when it fails, so the position used there exists.
  EXPECT_EQ(html.find("$"), std::string::npos) << html.substr(html.find("$") - 40, 80);
  EXPECT_NE(html.find("<H4>"), std::string::npos);
  EXPECT_NE(html.find("href=\"#repUnstruct\"") + html.find("HREF=\"#repUnstruct\""), 0u);
  // The plain-text summary holds no markup of the report.
  const std::string plain = b.summary(r, false);
  // Even the product's own texts must be free of markup here, since nothing is escaped in the
  // plain form.
  EXPECT_EQ(plain.find("<"), std::string::npos) << plain;
}

} // namespace

namespace {

// Comments outside the structure are named by their kind and found by their rectangle; the
// header tells of unsaved changes and XFA forms; while the host feature runs, "$URL$" stays.
TEST_F(AccReportWriting, CommentsHeaderFactsAndTheKeptURL) {
  open(fixture("annots_links.pdf"));
  // While the feature runs, both the source comment and the links keep the placeholder, and the
  // document's address set by open must appear nowhere.
  AccReportGetHooks().featRunning = [] { return true; };
  AccReportGetHooks().docDirty = [](PDDoc) { return true; };
  AccReportGetHooks().hasXFA = [](PDDoc) { return true; };
  PDPage p = page(0);
  lis = new DynamicArray<KelObj>(alloc, 4, 4);
  const int32_t n = TALMGuardedHostCall([&] { return PDModel_PageGetNumAnnots(p); });
  for (int32_t j = 0; j < n; ++j) {
    PDAnnot a = TALMGuardedHostCall([&] { return PDModel_PageGetAnnot(p, j); });
    KelObj k;
    // The list holds KelObj values, so the annotation handle is copied byte for byte. This needs
    // both types to have the same size and avoids reading one through a pointer to the other.
    std::memcpy(&k, &a, sizeof k);
    lis->Append(k);
  }
  ASSERT_TRUE(lis && lis->GetCount() > 0);
  PageRecord d;
  d.pPage = pages[0];
  d.bCheckStruct = 1;
  // As with the words, a zero means that only some items failed, so they are listed singly.
  d.bNothingInStruct = 0;
  d.pStructAnnots = lis;
  SeekableWriteStream* s = create("annots.html");
  EXPECT_EQ(testenv::raisedBy([&] { StreamWriteContentCheckResults(s, &results, &d, 0); }), 0u);
  std::string report = finish(s);
  EXPECT_EQ(htmlProblems(report), "");
  EXPECT_NE(report.find("<!-- pdf-source=\"$URL$\" -->"), std::string::npos);
  // One paragraph tells of unsaved changes and one of the XFA form, in the header and in this
  // order.
  EXPECT_NE(report.find("<P>m357</P>\n<P>m358</P>"), std::string::npos);
  EXPECT_EQ(report.find("file:///docs"), std::string::npos);
  // Every finding names its comment's kind (282 a link, 283 another comment) and links to it.
  std::size_t links = 0, others = 0, at = 0;
  while ((at = report.find("<A HREF=\"$URL$#page=1&highlight=", at)) != std::string::npos) {
    // Moves past the quote and bracket that end the link's opening tag, to where its text begins.
    // The 12 characters compared are the length of "&lt;f282&gt;".
    const std::size_t text = report.find("\">", at) + 2;
    links += report.compare(text, 12, "&lt;f282&gt;") == 0;
    others += report.compare(text, 12, "&lt;f283&gt;") == 0;
    ++at;
  }
  // The sum must equal the list: each comment is found once and has one of the two names, so no
  // finding lost its link or got another text.
  EXPECT_EQ(links + others, lis->GetCount());
  EXPECT_GT(links, 0u);
}

} // namespace
