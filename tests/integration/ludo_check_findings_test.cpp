// `ludo check` finding what the page checks find: a tagged document failing each page check
// once, the same document with checks switched off, a clean one, and an untagged one.
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testenv::fixture;

testenv::ProcessRun check(const std::string& args) {
  return testenv::runShell("'" VETTLERS_LUDO_PATH "' check --no-report " + args + " 2>/dev/null",
                           testenv::Output::Apart);
}

const char* kProblems =
    "The checker found problems which may prevent the document from being fully accessible.\n";

TEST(LudoCheckFindings, EachPageCheckFindsItsFault) {
  // Page 1: loose text and an image (not in the tree), the text and a word in a P container
  // whose Lang a P does not give (no language), the image (no alternate text), the word's
  // made-up glyph names, a field without a description (outside the tree too), no /Tabs.
  testenv::ProcessRun r = check("'" + fixture("check_findings.pdf") + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            std::string(kProblems) +
                "    + 1 image(s) without alternate text\n"
                "    + 2 text element(s) without a language specified\n"
                "    + 3 element(s) not in the structure tree\n"
                "    + 1 word(s) that do not map to Unicode reliably\n"
                "    + 1 form field(s) without a description\n"
                "    + 1 page(s) whose tab order is inconsistent with the structure order\n");
  // Page 2 alone passes.
  r = check("'" + fixture("check_findings.pdf") + "' --pages 2-2");
  EXPECT_EQ(r.status, 0) << r.out;
  // Checks switched off find nothing.
  r = check("'" + fixture("check_findings.pdf") + "' --only alttext,fields");
  EXPECT_EQ(r.out, std::string(kProblems) + "    + 1 image(s) without alternate text\n"
                                            "    + 1 form field(s) without a description\n");
}

TEST(LudoCheckFindings, FontsAndMappingAsAValidatorJudgesThem) {
  const char* kNone = "The checker found no problems in this document.\n";
  struct Case {
    const char* file;
    int status;
    std::string out;
  } cases[] = {
      // Composite fonts of the predefined collections map without /ToUnicode.
      {"fonts_cjk.pdf", 0, kNone},
      // Codes that /ToUnicode maps to U+0000, U+FEFF and U+FFFE do not map.
      {"fonts_no_characters.pdf", 3,
       std::string(kProblems) + "    + 3 word(s) that do not map to Unicode reliably\n"},
      // A font in a field's appearance is a font of the document.
      {"fonts_widget_only.pdf", 0, kNone},
  };
  for (const Case& c : cases) {
    testenv::ProcessRun r = check("'" + fixture(c.file) + "'");
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_EQ(r.out, c.out) << c.file;
  }
}

// Two pages whose /Annots both list one form field without a description (written by hand:
// offsets exact).
std::string sharedFieldPdf() {
  const char* bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /Type /StructTreeRoot >> "
      "/MarkInfo << /Marked true >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] /Resources << /Font "
      "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] /Resources << /Font "
      "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 90 30] >>"};
  std::string out = "%PDF-1.4\n";
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", out.size());
    xref += line;
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  std::size_t at = out.size();
  return out + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) +
         "\n%%EOF\n";
}

TEST(LudoCheckFindings, AnAnnotationTwoPagesListIsFoundOnce) {
  std::string path = ::testing::TempDir() + "/shared-field-" + std::to_string(::getpid()) + ".pdf";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string bytes = sharedFieldPdf();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  testenv::ProcessRun r = check("'" + path + "' --only fields");
  std::remove(path.c_str());
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(r.out, std::string(kProblems) + "    + 1 form field(s) without a description\n");
}

TEST(LudoCheckFindings, ACleanTaggedDocumentAndAnUntaggedOne) {
  testenv::ProcessRun clean = check("'" + fixture("check_clean.pdf") + "'");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "The checker found no problems in this document.\n");
  // Without a structure tree the structure and tab order checks do not run; the others do.
  testenv::ProcessRun untagged = check("'" + fixture("sample.pdf") + "'");
  EXPECT_EQ(untagged.status, 3);
  // Every text of the document lacks a language: said once, without a count.
  EXPECT_EQ(untagged.out, std::string(kProblems) +
                              "    + The document has no valid structure tree (it is not "
                              "tagged), so its reading order cannot be relied on.\n"
                              "    + 2 image(s) without alternate text\n"
                              "    + No text in the document has a language specified.\n");
}

TEST(LudoCheckFindings, TheReportPlacesTheElementsFound) {
  // The listed elements are still readable (their boxes) when the page's report is written.
  std::string report = "/tmp/ludo-check-findings-" + std::to_string(::getpid()) + ".html";
  testenv::ProcessRun r = testenv::runShell("'" VETTLERS_LUDO_PATH "' check --report '" + report +
                                                "' '" + fixture("check_findings.pdf") + "' 2>&1",
                                            testenv::Output::Apart);
  EXPECT_EQ(r.status, 3) << r.out;
  std::string html = testenv::slurp(report);
  std::remove(report.c_str());
  EXPECT_NE(html.find("An image on page 1 has no alternate text"), std::string::npos) << html;
  EXPECT_NE(html.find("A form field on page 1 is not in the structure tree"), std::string::npos);
}

// A page whose content cannot be read (nested past the host's limit, a stream that cannot be
// decoded) is told in its section of the report and the check goes on with the pages after it;
// the check fails rather than saying it found no problems.
TEST(LudoCheckFindings, ADamagedPageIsToldAndThePagesAfterItAreChecked) {
  testenv::ScratchFolder scratch;
  for (const char* name : {"check_damaged_nesting.pdf", "check_damaged_stream.pdf"}) {
    SCOPED_TRACE(name);
    std::string report = scratch.file("report.html");
    testenv::ProcessRun r = testenv::runShell("'" VETTLERS_LUDO_PATH "' check --report '" + report +
                                                  "' '" + fixture(name) + "'",
                                              testenv::Output::Apart);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unexpected failure: this file was not checked.\n");
    EXPECT_EQ(r.err, "ludo check: " + fixture(name) + ": the accessibility check failed\n");
    std::string html = testenv::slurp(report);
    EXPECT_NE(html.find("An image on page 1 has no alternate text"), std::string::npos) << html;
    EXPECT_NE(html.find("An image on page 3 has no alternate text"), std::string::npos) << html;
    EXPECT_NE(html.find("<LI>Unexpected failure: this file was not checked. ("), std::string::npos)
        << html;
  }
}

// Bad annotations (an entry that is no dictionary, one without a rectangle) are reported with
// the rest and the check goes on: the report lists them without a box, the comments are made
// for the others, and the bad entries stay where they were.
TEST(LudoCheckFindings, BadAnnotationsAreReportedAndTheCheckGoesOn) {
  std::string base = "/tmp/ludo-check-bad-annots-" + std::to_string(::getpid());
  std::string report = base + ".html", output = base + ".pdf";
  testenv::ProcessRun r = testenv::runShell("'" VETTLERS_LUDO_PATH "' check --report '" + report +
                                                "' '" + fixture("check_bad_annots.pdf") + "'",
                                            testenv::Output::Apart);
  std::string html = testenv::slurp(report);
  std::remove(report.c_str());
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kProblems) + "    + 4 element(s) not in the structure tree\n"
                                            "    + 1 form field(s) without a description\n"
                                            "    + On every checked page the tab order is "
                                            "inconsistent with the structure order.\n");
  EXPECT_NE(html.find("#page=1&highlight=100,120,620,600"), std::string::npos) << html;
  EXPECT_NE(html.find("#page=1&highlight=0,0,0,0"), std::string::npos) << html;

  r = testenv::runShell("'" VETTLERS_LUDO_PATH "' check --no-report --comments -o '" + output +
                            "' '" + fixture("check_bad_annots.pdf") + "'",
                        testenv::Output::Apart);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(testenv::qpdfCheck(output), 0);
  QPDF q;
  q.processFile(output.c_str());
  QPDFObjectHandle first = q.getAllPages()[0];
  std::vector<QPDFObjectHandle> annots = first.getKey("/Annots").getArrayAsVector();
  int comments = 0;
  bool array = false, noRect = false;
  for (QPDFObjectHandle& a : annots) {
    array = array || a.isArray();
    noRect = noRect || (a.isDictionary() && !a.hasKey("/Rect"));
    comments += a.isDictionary() && a.hasKey("/VettlersAccCheck");
  }
  std::remove(output.c_str());
  EXPECT_TRUE(array && noRect) << "the bad entries stay";
  EXPECT_GT(comments, 0) << "the note that has a place gets its comment";
}

} // namespace
