// `ludo reduce` with the real library, checked against qpdf: the output passes `qpdf --check`,
// every remaining link and bookmark leads to a page of the page tree, the named destinations
// left are exactly those still used, pages and their contents are unchanged, the file is no
// larger, and the printed counts are the differences between input and output.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using OH = QPDFObjectHandle;

using LudoRun = testenv::ProcessRun;
using testenv::fixture;
using testenv::qpdfCheck;
using testenv::slurp;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class ReduceTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/ludo-reduce-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Runs ludo with preferences of its own in the test's folder; stderr kept apart.
  LudoRun ludo(const std::string& args) {
    return testenv::runLudo(args, testenv::Output::Apart, dir + "/config");
  }
  std::string out(const char* name) { return dir + "/" + name; }
};

// The counts ludo printed, by label.
std::map<std::string, long> printed(const std::string& out) {
  std::map<std::string, long> m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    char* end = nullptr;
    long n = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() + blank) m[line.substr(blank + 1)] = n;
  }
  return m;
}

// A named destination: the kind (name or string) and the bytes.
using Name = std::pair<char, std::string>;

// What a document holds, read with qpdf alone.
struct Facts {
  std::unique_ptr<QPDF> q = std::make_unique<QPDF>();
  std::set<QPDFObjGen> pages;
  std::vector<std::string> contents; // each page's decoded content
  std::map<Name, OH> names;          // the /Dests dictionary's and the name tree's
  int links = 0, bookmarks = 0;
  std::set<Name> used;                 // names referred to by links, bookmarks and GoTo actions
  std::vector<std::string> unresolved; // links and bookmarks whose destination leads nowhere
  std::vector<std::string> namedRefs;  // references that are still names or strings
  std::string outlines;                // the outline items' titles in order, with their depth

  explicit Facts(const std::string& file) {
    q->processFile(file.c_str());
    for (OH p : q->getAllPages()) {
      pages.insert(p.getObjGen());
      Pl_Buffer b("contents");
      QPDFPageObjectHelper(p).pipeContents(&b);
      std::unique_ptr<Buffer> buf(b.getBuffer());
      contents.emplace_back(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
    }
    OH root = q->getRoot();
    OH dests = root.getKey("/Dests");
    if (dests.isDictionary())
      for (auto& k : dests.getKeys())
        names[{'n', k.substr(1)}] = dests.getKey(k);
    OH tree = root.getKey("/Names").isDictionary() ? root.getKey("/Names").getKey("/Dests")
                                                   : OH::newNull();
    if (tree.isDictionary())
      for (auto& [k, v] : QPDFNameTreeObjectHelper(tree, *q, false))
        names[{'s', k}] = v;
    int pageNo = 0;
    for (OH p : q->getAllPages()) {
      ++pageNo;
      OH annots = p.getKey("/Annots");
      if (!annots.isArray()) continue;
      for (OH a : annots.aitems()) {
        if (!a.getKey("/Subtype").isNameAndEquals("/Link")) continue;
        ++links;
        judge(a, "link on page " + std::to_string(pageNo), false);
      }
    }
    walkOutline(root.getKey("/Outlines"), 0);
  }

  // The destination of a link or bookmark, and whether it had one to look at.
  bool destOf(OH o, OH& dest) {
    if (o.hasKey("/Dest")) {
      dest = o.getKey("/Dest");
      return true;
    }
    OH a = o.getKey("/A");
    if (!a.isDictionary()) return !o.hasKey("/A") ? (dest = OH::newNull(), true) : false;
    if (!a.getKey("/S").isNameAndEquals("/GoTo")) return false;
    dest = a.getKey("/D");
    return true;
  }

  bool leadsToPage(OH dest) {
    if (dest.isName() || dest.isString()) {
      auto it = names.find(dest.isName() ? Name{'n', dest.getName().substr(1)}
                                         : Name{'s', dest.getStringValue()});
      if (it == names.end()) return false;
      dest = it->second;
    }
    if (dest.isDictionary()) dest = dest.getKey("/D");
    return dest.isArray() && dest.getArrayNItems() > 0 && dest.getArrayItem(0).isIndirect() &&
           pages.count(dest.getArrayItem(0).getObjGen());
  }

  void judge(OH o, const std::string& what, bool hasChildren) {
    OH dest;
    if (!destOf(o, dest)) return; // another kind of action
    if (dest.isName()) used.insert({'n', dest.getName().substr(1)});
    if (dest.isString()) used.insert({'s', dest.getStringValue()});
    if (dest.isName() || dest.isString()) namedRefs.push_back(what);
    // Only what is no destination at all is left alone; a parent stays for its children.
    bool malformed = !(dest.isNull() || dest.isName() || dest.isString() || dest.isArray());
    if (!malformed && !hasChildren && !leadsToPage(dest)) unresolved.push_back(what);
  }

  void walkOutline(OH parent, int depth) {
    if (!parent.isDictionary() || depth > 50) return;
    for (OH i = parent.getKey("/First"); i.isDictionary(); i = i.getKey("/Next")) {
      ++bookmarks;
      std::string title = i.getKey("/Title").getUTF8Value();
      outlines += std::string(static_cast<size_t>(depth), ' ') + title + "\n";
      judge(i, "bookmark \"" + title + "\"", i.getKey("/First").isDictionary());
      walkOutline(i, depth + 1);
    }
  }

  std::set<Name> nameSet() const {
    std::set<Name> s;
    for (auto& [k, v] : names)
      s.insert(k);
    return s;
  }
};

// The checks every run that ends well must pass.
void expectSound(const std::string& in, const std::string& outFile, const LudoRun& r) {
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(qpdfCheck(outFile), 0) << outFile;
  Facts before(in), after(outFile);
  EXPECT_TRUE(after.unresolved.empty()) << ::testing::PrintToString(after.unresolved);
  EXPECT_EQ(after.nameSet(), after.used) << "the names left are exactly the used ones";
  EXPECT_EQ(after.contents, before.contents) << "pages and their contents are unchanged";
  EXPECT_LE(slurp(outFile).size(), slurp(in).size());

  std::map<std::string, long> n = printed(r.out);
  EXPECT_EQ(n["Total link annotations were found"], before.links);
  EXPECT_EQ(n["Link annotations were removed"], before.links - after.links);
  EXPECT_EQ(n["Total bookmarks were found"], before.bookmarks);
  EXPECT_EQ(n["Bookmarks were removed"], before.bookmarks - after.bookmarks);
  EXPECT_EQ(n["Total named destinations were found"], static_cast<long>(before.names.size()));
  EXPECT_EQ(n["Destinations were removed"],
            static_cast<long>(before.names.size() - after.names.size()));
}

TEST_F(ReduceTest, ADefaultRunLeavesASoundSmallerFileAndTellsWhatItDid) {
  std::string in = fixture("reduce_mixed.pdf"), o = out("out.pdf");
  std::string original = slurp(in);
  LudoRun r = ludo("reduce '" + in + "' -o '" + o + "'");
  expectSound(in, o, r);
  EXPECT_EQ(slurp(in), original) << "the input is never touched";
  EXPECT_NE(r.out.find("Resolve Unused Links results:"), std::string::npos);
  Facts after(o);
  EXPECT_EQ(after.nameSet(),
            (std::set<Name>{
                {'n', "Ch1"}, {'n', "Ch10"}, {'n', "Dict"}, {'n', "NoType"}, {'s', "intro"}}));
  EXPECT_EQ(after.outlines, "A valid\nC gone, with a valid child\n C1 valid\nE GoTo to a "
                            "dictionary\nF URI\nH a number\nI no /Type\n");
  EXPECT_EQ(printed(r.out)["Destinations were used"], 5);
}

TEST_F(ReduceTest, ConversionsLeaveEveryLinkAndBookmarkSound) {
  std::string in = fixture("reduce_mixed.pdf");
  for (const char* how : {"--convert-if-smaller", "--flna"}) {
    std::string o = out(how + 2);
    LudoRun r = ludo("reduce '" + in + "' -o '" + o + "' " + how);
    expectSound(in, o, r);
    if (std::string(how) == "--flna") {
      Facts after(o);
      EXPECT_TRUE(after.names.empty());
      EXPECT_TRUE(after.namedRefs.empty()) << ::testing::PrintToString(after.namedRefs);
    }
  }
}

TEST_F(ReduceTest, OptionsOnTheCommandLineAndFromTheDialogArePreferred) {
  std::string in = fixture("reduce_mixed.pdf");
  // --no-bookmarks: the outline is left as it is.
  LudoRun r = ludo("reduce '" + in + "' -o '" + out("a.pdf") + "' --no-bookmarks");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Facts(out("a.pdf")).bookmarks, 10);
  EXPECT_NE(r.out.find("Unknown Total bookmarks were found"), std::string::npos);

  // Through the dialog, the user clears 'blan'; the options are saved and the next run without
  // options takes them.
  std::ofstream(out("answers.txt")) << "dialog 6\n  click 'blan'\n  click 1\n";
  r = ludo("reduce '" + in + "' -o '" + out("b.pdf") + "' --dialog --script '" +
           out("answers.txt") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Unknown Total links were found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 Bookmarks were removed"), std::string::npos) << r.out;
  EXPECT_EQ(Facts(out("b.pdf")).links, 13);
  r = ludo("reduce '" + in + "' -o '" + out("c.pdf") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Facts(out("c.pdf")).links, 13);
  EXPECT_NE(r.out.find("Unknown Total link annotations were found"), std::string::npos);
  r = ludo("reduce '" + in + "' -o '" + out("d.pdf") + "' --links");
  EXPECT_EQ(Facts(out("d.pdf")).links, 7);
}

TEST_F(ReduceTest, AFailedOrCancelledRunWritesNothing) {
  LudoRun r = ludo("reduce '" + fixture("reduce_looping_tree.pdf") + "' -o '" + out("x.pdf") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a name tree that loops"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(out("x.pdf")));

  std::ofstream(out("cancel.txt")) << "dialog 6\n  click 2\n";
  r = ludo("reduce '" + fixture("reduce_mixed.pdf") + "' -o '" + out("y.pdf") +
           "' --dialog --script '" + out("cancel.txt") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(out("y.pdf")));

  r = ludo("reduce '" + fixture("restricted.pdf") + "' -o '" + out("z.pdf") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the document cannot be modified"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(out("z.pdf")));
}

TEST_F(ReduceTest, TheInputChangesOnlyWhenItIsTheOutput) {
  std::string copy = out("same.pdf");
  std::system(("cp '" + fixture("reduce_mixed.pdf") + "' '" + copy + "'").c_str());
  LudoRun r = ludo("reduce '" + copy + "' -o '" + copy + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(slurp(copy).size(), slurp(fixture("reduce_mixed.pdf")).size());
  EXPECT_EQ(qpdfCheck(copy), 0);
}

// A space reduction never gives a larger file, on every fixture it takes, as written and
// rewritten with object streams; one that removes nothing gives back the input's bytes.
TEST_F(ReduceTest, TheOutputIsNeverLargerAndUnchangedWhenNothingGoes) {
  std::vector<std::string> inputs;
  for (const char* name :
       {"annots_links.pdf", "bookmarks.pdf", "broken_xref.pdf", "deep_nesting.pdf",
        "detect_all.pdf", "incremental.pdf", "linearized.pdf", "named_dests.pdf", "objstreams.pdf",
        "one_page.pdf", "reduce_mixed.pdf", "reduce_pages.pdf", "sa_basic.pdf", "sa_embedded.pdf",
        "sa_lin_incr.pdf", "sa_objstm.pdf", "sample.pdf", "self_dict.pdf"}) {
    inputs.push_back(fixture(name));
    std::string packed = out((std::string("objstm_") + name).c_str());
    ASSERT_EQ(std::system(("qpdf --object-streams=generate '" + fixture(name) + "' '" + packed +
                           "' >/dev/null 2>&1; test -s '" + packed + "'")
                              .c_str()),
              0)
        << name;
    inputs.push_back(packed);
  }
  for (const std::string& in : inputs) {
    std::string o = out("reduced.pdf");
    LudoRun r = ludo("reduce '" + in + "' -o '" + o + "'");
    ASSERT_EQ(r.status, 0) << in << "\n" << r.err;
    std::string before = slurp(in), after = slurp(o);
    EXPECT_LE(after.size(), before.size()) << in;
    std::map<std::string, long> n = printed(r.out);
    if (n["Destinations were removed"] == 0 && n["Bookmarks were removed"] == 0 &&
        n["Link annotations were removed"] == 0) {
      EXPECT_TRUE(after == before) << in << ": nothing was removed, yet the bytes changed";
    } else {
      EXPECT_EQ(qpdfCheck(o), 0) << in;
    }
  }
}

TEST_F(ReduceTest, BadUsage) {
  std::string in = "'" + fixture("reduce_mixed.pdf") + "'";
  for (std::string args :
       {in, in + " -o x.pdf --sideways", in + " -o x.pdf --dialog --no-links",
        in + " -o x.pdf --links --no-links", in + " -o x.pdf --convert-all --remove-unused",
        in + " -o x.pdf --script s.txt"}) {
    LudoRun r = ludo("reduce " + args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_NE(r.err.find("usage: ludo reduce"), std::string::npos) << args;
  }
  LudoRun help = ludo("reduce --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--convert-if-smaller"), std::string::npos);
}

} // namespace
