// `ludo report` over a hand-written report (tests/fixtures/report_annots.html): the report
// opens as the panel's menu item opens it, its findings are listed, and a followed link lands
// on its page with its rectangle. Usage errors and a file that is no report.
#include "host/files/paths.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testenv::fixture;
using testenv::runLudo;

class LudoReport : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/ludo-report-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The fixture report, naming `pdf` as its document (with its third link's highlight as
  // given).
  std::string report(const std::string& pdf, const std::string& third = "10,200,700,650") {
    std::string text = testenv::slurp(fixture("report_annots.html"));
    std::size_t link = text.find("highlight=10,200,700,650");
    if (link != std::string::npos) text.replace(link + 10, 14, third);
    const std::string address = host::files::fileAddress(pdf);
    for (std::size_t at = 0; (at = text.find("@PDF@", at)) != std::string::npos;
         at += address.size())
      text.replace(at, 5, address);
    std::string path = dir_ + "/report.html";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

// Until the checker registers its menu item, the library cannot open reports.
#define SKIP_WITHOUT_MENU_ITEM(run)                                                                \
  if ((run).out.find("has no menu item \"AccCheck:OpenAccReport\"") != std::string::npos)          \
  GTEST_SKIP() << "the library has no \"Open Accessibility Report\" menu item yet"

TEST_F(LudoReport, ListsTheFindingsAndFollowsOne) {
  std::string r = report(fixture("annots_links.pdf"));
  testenv::ProcessRun run = runLudo("report '" + r + "' --follow 3");
  SKIP_WITHOUT_MENU_ITEM(run);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Findings: 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("#page=1&highlight=72,200,720,700"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Link 3: page 3, highlight left 10, right 200, top 700, bottom 650"),
            std::string::npos)
      << run.out;

  run = runLudo("report '" + r + "' --follow 4");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("there is no link 4"), std::string::npos) << run.out;
}

TEST_F(LudoReport, AHighlightPastTheLargestEdgeIsHeldThere) {
  std::string r = report(fixture("annots_links.pdf"), "-40000,40000,700,650");
  testenv::ProcessRun run = runLudo("report '" + r + "' --follow 3");
  SKIP_WITHOUT_MENU_ITEM(run);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Link 3: page 3, highlight left -32768, right 32768, top 700, bottom 650"),
            std::string::npos)
      << run.out;
}

TEST_F(LudoReport, AReportWhoseDocumentIsGoneSaysSo) {
  std::string r = report(dir_ + "/gone.pdf");
  testenv::ProcessRun run = runLudo("report '" + r + "'");
  SKIP_WITHOUT_MENU_ITEM(run);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("could not be opened"), std::string::npos) << run.out;
}

// A FIFO named as the report, as its document or in one of its links never holds ludo up, and
// an address that decodes to a zero byte opens nothing: ".../t.pdf%00x" is not t.pdf.
TEST_F(LudoReport, SpecialFilesAndZeroBytesOpenNothing) {
  std::string fifo = dir_ + "/fifo.pdf", fifoReport = dir_ + "/fifo.html", pdf = dir_ + "/t.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoReport.c_str(), 0600), 0);
  std::system(("cp '" + fixture("annots_links.pdf") + "' '" + pdf + "'").c_str());
  auto ludo = [](const std::string& args) {
    return testenv::runShell("timeout 60 '" VETTLERS_LUDO_PATH "' report " + args);
  };
  testenv::ProcessRun run = ludo("'" + fifoReport + "'");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("could not be opened as a report"), std::string::npos) << run.out;

  run = ludo("'" + report(fifo) + "'");
  SKIP_WITHOUT_MENU_ITEM(run);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("could not be opened"), std::string::npos) << run.out;

  run = ludo("'" + report(pdf + "%00x") + "'");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.find("Document: " + pdf), std::string::npos) << run.out;

  // The document is the report's own, the third link leads to the FIFO.
  std::string r = report(pdf), text = testenv::slurp(r);
  std::string address = host::files::fileAddress(pdf);
  text.replace(text.rfind(address), address.size(), host::files::fileAddress(fifo));
  std::ofstream(r, std::ios::binary) << text;
  run = ludo("'" + r + "' --follow 3");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Findings: 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("link 3 highlighted nothing"), std::string::npos) << run.out;
}

TEST_F(LudoReport, BadUsage) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"report", 2, "no report given"},
      {"report x.html --follow 0", 2, "--follow needs a link number"},
      {"report x.html --follow", 2, "--follow needs a value"},
      {"report x.html --frob", 2, "unknown argument"},
      {"report --help", 0, "usage: ludo report"},
      {"report '" + dir_ + "/none.html'", 1, "cannot find the report"},
  };
  for (const Case& c : cases) {
    testenv::ProcessRun run = runLudo(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
  }
}

} // namespace
