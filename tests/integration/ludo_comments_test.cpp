// `ludo check --comments -o OUT.pdf` with the real library, read back with qpdf: the checker's
// comments carry its marker, sit on the finding's page and box, an element without content
// gets none, and a second run over its own output replaces them instead of adding a set.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <tuple>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OH = QPDFObjectHandle;
using testenv::fixture;

// One of the checker's comments, its pop-up left out.
struct Comment {
  int page;
  std::string kind, subtype, title;
  std::vector<double> rect;
  bool operator<(const Comment& o) const {
    return std::tie(page, kind, subtype, title, rect) <
           std::tie(o.page, o.kind, o.subtype, o.title, o.rect);
  }
  bool operator==(const Comment& o) const { return !(*this < o) && !(o < *this); }
};

void PrintTo(const Comment& c, std::ostream* os) {
  *os << "page " << c.page << " " << c.kind << " " << c.subtype << " \"" << c.title << "\" [";
  for (double v : c.rect)
    *os << " " << v;
  *os << " ]";
}

struct Read {
  std::vector<Comment> own;
  int others = 0; // annotations that are not the checker's
};

Read readComments(const std::string& path) {
  QPDF q;
  q.processFile(path.c_str());
  Read r;
  int index = 0;
  for (OH page : q.getAllPages()) {
    OH annots = page.getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
      OH a = annots.getArrayItem(i);
      if (!a.hasKey("/VettlersAccCheck")) {
        ++r.others;
        continue;
      }
      if (a.getKey("/Subtype").getName() == "/Popup") continue;
      Comment c{index,
                a.getKey("/VettlersAccCheck").getName(),
                a.getKey("/Subtype").getName(),
                a.getKey("/T").getUTF8Value(),
                {}};
      OH rect = a.getKey("/Rect");
      for (int k = 0; k < rect.getArrayNItems(); ++k)
        c.rect.push_back(rect.getArrayItem(k).getNumericValue());
      r.own.push_back(c);
    }
    ++index;
  }
  std::sort(r.own.begin(), r.own.end());
  return r;
}

class LudoCommentsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ludo-comments-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // ludo check with comments from in to out (in the test's folder).
  testenv::ProcessRun check(const std::string& in, const std::string& out,
                            const std::string& options = "") {
    return testenv::runShell("cd '" + dir_.string() + "' && '" VETTLERS_LUDO_PATH "' check '" + in +
                                 "' --no-report --comments -o " + out + " " + options +
                                 " 2>err.txt",
                             testenv::Output::Apart);
  }
  std::string at(const std::string& rel) { return (dir_ / rel).string(); }
  fs::path dir_;
};

TEST_F(LudoCommentsTest, StructureFindingsBecomeSquaresOnTheirElements) {
  testenv::ProcessRun run = check(fixture("struct_checks.pdf"), "out.pdf");
  ASSERT_EQ(run.status, 3) << run.out << testenv::slurp(at("err.txt"));
  Read r = readComments(at("out.pdf"));
  std::vector<Comment> structure;
  for (const Comment& c : r.own)
    if (c.kind == "/Structure") structure.push_back(c);
  // Only elements with content get one: the misplaced table and list elements and the empty
  // Figure have none, and are reported without a comment.
  std::vector<Comment> want = {
      {0, "/Structure", "/Square", "Alternate text not specified", {140, 100, 170, 130}},
      // The elements whose alternate text hides comments: Div (its Span and its link's
      // rectangle) and Form (its two comments' rectangles).
      {0, "/Structure", "/Square", "Hidden annotation", {60, 100, 200, 612}},
      {0, "/Structure", "/Square", "Hidden annotation", {72, 600, 200, 612}},
      {0, "/Structure", "/Square", "Nested alternate text", {20, 100, 50, 130}},
      {0, "/Structure", "/Square", "Nested alternate text", {60, 100, 90, 130}},
  };
  std::sort(want.begin(), want.end());
  EXPECT_EQ(structure, want);
  EXPECT_EQ(r.others, 4) << "the document's own comments stay";
}

TEST_F(LudoCommentsTest, ASecondRunReplacesTheCheckersComments) {
  for (const char* name : {"check_findings.pdf", "struct_checks.pdf"}) {
    SCOPED_TRACE(name);
    testenv::ProcessRun first = check(fixture(name), "one.pdf");
    ASSERT_EQ(first.status, 3) << first.out;
    testenv::ProcessRun second = check(at("one.pdf"), "two.pdf");
    ASSERT_EQ(second.status, 3) << second.out;
    // The checker's comments are no findings of the second run.
    EXPECT_EQ(second.out, first.out);
    Read one = readComments(at("one.pdf")), two = readComments(at("two.pdf"));
    EXPECT_FALSE(one.own.empty());
    EXPECT_EQ(two.own, one.own);
    EXPECT_EQ(two.others, one.others);
  }
}

// A page on which the later run finds nothing keeps none of the earlier run's comments.
TEST_F(LudoCommentsTest, APageWithNothingFoundLosesTheEarlierComments) {
  testenv::ProcessRun first = check(fixture("check_findings.pdf"), "one.pdf");
  ASSERT_EQ(first.status, 3) << first.out;
  Read one = readComments(at("one.pdf"));
  ASSERT_FALSE(one.own.empty());
  testenv::ProcessRun second = check(at("one.pdf"), "two.pdf", "--only tables");
  ASSERT_NE(second.status, 1) << second.out << testenv::slurp(at("err.txt"));
  Read two = readComments(at("two.pdf"));
  for (const Comment& c : two.own)
    EXPECT_NE(c.kind, "/Page") << "page " << c.page;
  EXPECT_EQ(two.others, one.others);
}

} // namespace
