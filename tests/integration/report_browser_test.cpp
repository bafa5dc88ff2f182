// A report in a real browser: headless Chromium (Debian's "chromium") renders the report to a
// screenshot, and in the page as the browser parsed it every link within the report ("#name")
// has its anchor. The report is written by a real `ludo check` of a document with findings.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testenv::fixture;
using testenv::runShell;
using testenv::slurp;

class ReportInBrowser : public ::testing::Test {
protected:
  void SetUp() override {
    if (runShell("command -v chromium >/dev/null").status != 0)
      GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    char dir[] = "/tmp/report-browser-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    report_ = dir_ + "/report.html";
    testenv::ProcessRun check = testenv::runLudo("check '" + fixture("check_findings.pdf") +
                                                 "' --report '" + report_ + "'");
    ASSERT_EQ(check.status, 3) << check.out;
    // The findings' links as written, to be found again in the browser's page.
    const std::string text = slurp(report_);
    for (std::size_t at = 0; (at = text.find("#page=", at)) != std::string::npos; ++at)
      ++findingsWritten_;
    ASSERT_GT(findingsWritten_, 0);
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Chromium without a display or a profile of the user's (a new empty one); bounded so that a
  // browser that hangs fails the test instead of stopping the run.
  testenv::ProcessRun chromium(const std::string& args) {
    // The sandbox cannot start as root; a user's run keeps it.
    std::string sandbox = ::geteuid() == 0 ? "--no-sandbox " : "";
    return runShell("timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
                    "--disable-background-networking --disable-component-update --disable-sync " +
                        sandbox + "--user-data-dir='" + dir_ + "/profile' " + args + " 2>/dev/null",
                    testenv::Output::Apart);
  }
  std::string dir_, report_;
  int findingsWritten_ = 0;
};

std::vector<std::string> attributeValues(const std::string& dom, const std::string& name) {
  std::vector<std::string> out;
  const std::string key = " " + name + "=\"";
  for (std::size_t at = 0; (at = dom.find(key, at)) != std::string::npos;) {
    std::size_t start = at + key.size();
    std::size_t end = dom.find('"', start);
    if (end == std::string::npos) break;
    out.push_back(dom.substr(start, end - start));
    at = end;
  }
  return out;
}

TEST_F(ReportInBrowser, RendersToAScreenshot) {
  std::string shot = dir_ + "/report.png", blank = dir_ + "/blank.png";
  std::ofstream(dir_ + "/blank.html") << "<HTML><BODY></BODY></HTML>\n";
  ASSERT_EQ(
      chromium("--window-size=800,600 --screenshot='" + shot + "' 'file://" + report_ + "'").status,
      0);
  ASSERT_EQ(chromium("--window-size=800,600 --screenshot='" + blank + "' 'file://" + dir_ +
                     "/blank.html'")
                .status,
            0);
  std::string png = slurp(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, at bytes 16 and 20.
  auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(word(16), 800u);
  EXPECT_EQ(word(20), 600u);
  // Text on the page makes the image far larger than an empty page's.
  EXPECT_GT(png.size(), 4 * slurp(blank).size());
}

TEST_F(ReportInBrowser, EveryLinkWithinTheReportHasItsAnchor) {
  testenv::ProcessRun run = chromium("--dump-dom 'file://" + report_ + "'");
  ASSERT_EQ(run.status, 0);
  const std::string& dom = run.out;
  ASSERT_NE(dom.find("<body>"), std::string::npos) << dom;
  std::set<std::string> anchors;
  for (const std::string& n : attributeValues(dom, "name"))
    anchors.insert(n);
  for (const std::string& n : attributeValues(dom, "id"))
    anchors.insert(n);
  int internal = 0, findings = 0;
  for (const std::string& href : attributeValues(dom, "href")) {
    if (!href.empty() && href[0] == '#') {
      ++internal;
      EXPECT_TRUE(anchors.count(href.substr(1))) << href << " has no anchor";
    } else if (href.find("#page=") != std::string::npos) {
      ++findings;
    }
  }
  EXPECT_GT(internal, 0);
  EXPECT_EQ(findings, findingsWritten_);
}

} // namespace
