// A report written by a real `ludo check`, opened: `ludo check --open-report` shows it in the
// report panel and lists its findings as `ludo report` does, and every link of a report of
// documents with findings, followed with `ludo report --follow`, lands on its finding's page
// with a highlight inside that page (a finding on no page is listed without a link).
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testenv::fixture;
using testenv::runLudo;

class LudoCheckReport : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/ludo-check-report-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

// The lines of the listing that are links, as printed ("   N  ADDRESS"): their addresses.
std::vector<std::string> listedLinks(const std::string& out) {
  std::vector<std::string> links;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::size_t at = line.find("  file://");
    if (at != std::string::npos) links.push_back(line.substr(at + 2));
  }
  return links;
}

// The page number (from 1) a link names.
int pageOfLink(const std::string& link) {
  std::size_t at = link.find("#page=");
  return at == std::string::npos ? 0 : std::atoi(link.c_str() + at + 6);
}

TEST_F(LudoCheckReport, OpenReportShowsTheReportAndListsItsFindings) {
  std::string report = dir_ + "/findings.html";
  testenv::ProcessRun run = runLudo("check '" + fixture("check_findings.pdf") + "' --report '" +
                                        report + "' --open-report",
                                    testenv::Output::Apart);
  // Problems found: the status says so, the summary comes first, then the panel's listing.
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  std::size_t summary = run.out.find("The checker found problems");
  std::size_t listing = run.out.find("Report: " + report);
  ASSERT_NE(summary, std::string::npos) << run.out;
  ASSERT_NE(listing, std::string::npos) << run.out;
  EXPECT_LT(summary, listing);
  EXPECT_NE(run.out.find("Document: " + fixture("check_findings.pdf")), std::string::npos)
      << run.out;
  std::vector<std::string> links = listedLinks(run.out);
  ASSERT_FALSE(links.empty()) << run.out;
  EXPECT_NE(run.out.find("Findings: " + std::to_string(links.size())), std::string::npos);

  // The same listing as `ludo report` gives of the same file.
  testenv::ProcessRun opened = runLudo("report '" + report + "'", testenv::Output::Apart);
  ASSERT_EQ(opened.status, 0) << opened.out << opened.err;
  EXPECT_EQ(run.out.substr(listing), opened.out);

  // From the menu item's run too, its dialog answered by its default button.
  testenv::ProcessRun dialog = runLudo("check '" + fixture("check_clean.pdf") + "' --report '" +
                                           dir_ + "/clean.html' --dialog --open-report",
                                       testenv::Output::Apart);
  EXPECT_EQ(dialog.status, 0) << dialog.out << dialog.err;
  EXPECT_NE(dialog.out.find("Report: " + dir_ + "/clean.html"), std::string::npos) << dialog.out;
  EXPECT_NE(dialog.out.find("Findings: 0"), std::string::npos) << dialog.out;
}

TEST_F(LudoCheckReport, OpenReportUsage) {
  struct Case {
    std::string args;
    const char* says;
  } cases[] = {
      {"check a.pdf b.pdf --open-report", "--open-report takes one file only"},
      {"check a.pdf --open-report --no-report", "--open-report and --no-report exclude"},
  };
  for (const Case& c : cases) {
    testenv::ProcessRun run = runLudo(c.args);
    EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
  }
  testenv::ProcessRun help = runLudo("check --help");
  EXPECT_NE(help.out.find("--open-report"), std::string::npos) << help.out;
}

TEST_F(LudoCheckReport, EveryLinkOfARealReportLandsOnItsFindingsPage) {
  for (const char* name : {"check_findings.pdf", "struct_checks.pdf"}) {
    SCOPED_TRACE(name);
    std::string pdf = fixture(name);
    std::string report = dir_ + "/" + name + ".html";
    testenv::ProcessRun run =
        runLudo("check '" + pdf + "' --report '" + report + "'", testenv::Output::Apart);
    ASSERT_EQ(run.status, 3) << run.out << run.err;

    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();

    testenv::ProcessRun opened = runLudo("report '" + report + "'", testenv::Output::Apart);
    ASSERT_EQ(opened.status, 0) << opened.out << opened.err;
    std::vector<std::string> links = listedLinks(opened.out);
    ASSERT_FALSE(links.empty()) << opened.out;
    std::size_t onPages = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
      SCOPED_TRACE(links[i]);
      int page = pageOfLink(links[i]);
      testenv::ProcessRun followed = runLudo(
          "report '" + report + "' --follow " + std::to_string(i + 1), testenv::Output::Apart);
      // An element with no content is on no page: it is listed without a link.
      ASSERT_GT(page, 0);
      ++onPages;
      ASSERT_LE(static_cast<std::size_t>(page), pages.size());
      ASSERT_EQ(followed.status, 0) << followed.out << followed.err;
      std::string said = "Link " + std::to_string(i + 1) + ": page ";
      std::size_t at = followed.out.find(said);
      ASSERT_NE(at, std::string::npos) << followed.out;
      int shown = 0;
      double left = 0, right = 0, top = 0, bottom = 0;
      ASSERT_EQ(std::sscanf(followed.out.c_str() + at + said.size(),
                            "%d, highlight left %lf, right %lf, top %lf, bottom %lf", &shown, &left,
                            &right, &top, &bottom),
                5)
          << followed.out;
      EXPECT_EQ(shown, page);
      // The rectangle the link names is the one highlighted.
      double l = 0, r = 0, t = 0, b = 0;
      std::size_t hl = links[i].find("&highlight=");
      ASSERT_NE(hl, std::string::npos);
      ASSERT_EQ(std::sscanf(links[i].c_str() + hl + 11, "%lf,%lf,%lf,%lf", &l, &r, &t, &b), 4);
      EXPECT_EQ(left, l);
      EXPECT_EQ(right, r);
      EXPECT_EQ(top, t);
      EXPECT_EQ(bottom, b);
      QPDFObjectHandle::Rectangle box =
          pages[static_cast<std::size_t>(page - 1)].getCropBox(false, true).getArrayAsRectangle();
      EXPECT_LE(left, right);
      EXPECT_LE(bottom, top);
      EXPECT_GE(left, box.llx);
      EXPECT_LE(right, box.urx);
      EXPECT_GE(bottom, box.lly);
      EXPECT_LE(top, box.ury);
    }
    EXPECT_GT(onPages, 0u);
  }
}

TEST_F(LudoCheckReport, AnElementWhosePageCannotBeFoundIsListedWithoutALink) {
  // No /Pg on the element or its kid, and a /Pg that is not a page of the document; beside
  // them a Figure on the page.
  std::string report = dir_ + "/nopage.html";
  testenv::ProcessRun run =
      runLudo("check '" + fixture("struct_no_page.pdf") + "' --report '" + report + "'",
              testenv::Output::Apart);
  ASSERT_EQ(run.status, 3) << run.out << run.err;
  std::string html = testenv::slurp(report);
  const std::string unlinked = "        <LI>A figure whose page cannot be found has no alternate "
                               "text</LI>\n";
  std::size_t first = html.find(unlinked);
  ASSERT_NE(first, std::string::npos) << html;
  EXPECT_NE(html.find(unlinked, first + 1), std::string::npos) << html;
  EXPECT_EQ(html.find("#page=0"), std::string::npos) << html;
  EXPECT_EQ(html.find("page 0"), std::string::npos) << html;

  testenv::ProcessRun opened = runLudo("report '" + report + "'", testenv::Output::Apart);
  ASSERT_EQ(opened.status, 0) << opened.out << opened.err;
  std::vector<std::string> links = listedLinks(opened.out);
  ASSERT_EQ(links.size(), 1u) << opened.out;
  EXPECT_EQ(pageOfLink(links[0]), 1);
}

} // namespace
