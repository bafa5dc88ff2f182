// `ludo check` on pages that are small on disk and large to read: forms nested deeper than
// real files need but well within the host's bound, thousands of elements inside marked
// content nested a thousand deep, and thousands of links, each listed twice by the page: each
// element found and listed once.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testenv::fixture;
using testenv::slurp;

class LudoCheckContentTest : public ::testing::Test {
protected:
  // ludo check of a fixture with these arguments; its report is report.html in the test's
  // folder.
  testenv::ProcessRun check(const std::string& file, const std::string& args) {
    return testenv::runLudo("check '" + fixture(file) + "' --report '" +
                                (dir_ / "report.html").string() + "' " + args,
                            testenv::Output::Apart);
  }
  std::string report() { return slurp((dir_ / "report.html").string()); }
  static size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  testenv::ScratchFolder scratch_;
  fs::path dir_{scratch_.path()};
};

TEST_F(LudoCheckContentTest, AnImageThirtyThreeFormsDownIsChecked) {
  testenv::ProcessRun r = check("content_nested_forms.pdf", "--pages 1-1");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(report().find("#page=1&highlight=72,172,650,600\">An image on page 1 has no "
                          "alternate text"),
            std::string::npos)
      << report();
  // A chain of forms that draws itself is read once along each path, and checked.
  r = check("content_nested_forms.pdf", "--pages 3-3");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(LudoCheckContentTest, ElementsInsideAThousandNestedContainersAreEachListed) {
  testenv::ProcessRun r = check("content_deep_marks.pdf", "");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("No image in the document that needs alternate text has it."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(occurrences(report(), "An image on page 1 has no alternate text</A>"), 20000u);
}

TEST_F(LudoCheckContentTest, ThousandsOfLinksListedTwiceAreEachListedOnce) {
  testenv::ProcessRun r = check("check_many_links.pdf", "");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("5000 element(s) not in the structure tree"), std::string::npos) << r.out;
  EXPECT_EQ(occurrences(report(), "A link on page 1 is not in the structure tree</A>"), 5000u);
}

} // namespace
