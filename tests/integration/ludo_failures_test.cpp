// How the tools fail, as the user sees it: each failure is one line on stderr that names the
// tool and the cause (not the library's command or the host's step), damaged files the tools
// must take get a clear answer, nothing is written after a failure and no results are printed
// as if it had worked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct LudoRun {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string fixture(const std::string& name) {
  return std::string(VETTLERS_FIXTURES) + "/" + name;
}

int lines(const std::string& text) {
  int n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

class LudoFailures : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ludo-failures-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  LudoRun ludo(const std::string& args) {
    std::string errFile = dir + "/stderr.txt";
    std::string cmd = "XDG_CONFIG_HOME='" + dir + "/config' " + VETTLERS_LUDO_PATH + " " + args +
                      " 2>'" + errFile + "'";
    LudoRun r{-1, "", ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = slurp(errFile);
    return r;
  }
  std::string out(const std::string& name) { return dir + "/" + name; }

  std::string dir;
};

// Each tool on each damaged file: the exit status, and for a failure one line that names the
// tool and holds the cause.
TEST_F(LudoFailures, DamagedFilesGetOneClearLine) {
  struct Case {
    const char* file;
    const char* verb; // with its arguments; OUT stands for the output file
    int status;
    const char* says; // on stderr, for a failure
  } cases[] = {
      {"bad_no_catalog.pdf", "reduce FILE -o OUT", 1,
       "ludo reduce: the space reduction failed: error 0x40040001"},
      {"bad_no_catalog.pdf", "audit FILE", 1,
       "ludo audit: The space audit could not be completed."},
      {"bad_no_catalog.pdf", "detect FILE", 1, "ludo detect: the content check failed: error"},
      {"bad_no_catalog.pdf", "run VirusCheck FILE", 1, "ludo run: VirusCheck failed: error"},
      {"bad_page_loop.pdf", "reduce FILE -o OUT", 1, "the page tree loops"},
      {"bad_negative_generation.pdf", "reduce FILE -o OUT", 0, nullptr},
      {"bad_negative_generation.pdf", "audit FILE", 0, nullptr},
      {"bad_negative_generation.pdf", "detect FILE", 0, nullptr},
      {"bad_huge_reference.pdf", "reduce FILE -o OUT", 0, nullptr},
      {"bad_huge_reference.pdf", "audit FILE", 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string args = c.verb, output = out("out.pdf");
    std::remove(output.c_str());
    args.replace(args.find("FILE"), 4, "'" + fixture(c.file) + "'");
    if (args.find("OUT") != std::string::npos)
      args.replace(args.find("OUT"), 3, "'" + output + "'");
    LudoRun r = ludo(args);
    std::string what = std::string(c.file) + ": ludo " + args + "\n" + r.err;
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what;
    if (!c.says) {
      if (args.find("-o") != std::string::npos) {
        EXPECT_TRUE(exists(output)) << what;
      }
      continue;
    }
    EXPECT_EQ(lines(r.err), 1) << what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what;
    for (const char* internal :
         {"(work)", "SpaceReductionAgent", "SpaceAuditAgent", "out of memory"})
      EXPECT_EQ(r.err.find(internal), std::string::npos) << internal << " in " << what;
    if (std::string(c.verb).rfind("run", 0) != 0) {
      EXPECT_EQ(r.err.find("VirusCheck"), std::string::npos) << what;
    }
    EXPECT_FALSE(exists(output)) << what;
  }
}

// A run that worked but could not be saved says so once, and prints no results.
TEST_F(LudoFailures, ASaveThatFailsWritesNothingAndPrintsNoResults) {
  std::string nowhere = out("no-such-folder") + "/out.pdf";
  for (std::string args :
       {"reduce '" + fixture("reduce_mixed.pdf") + "' -o '" + nowhere + "'",
        "detect '" + fixture("detect_all.pdf") + "' --remove all -o '" + nowhere + "'",
        "run SpaceAuditAgent '" + fixture("one_page.pdf") + "' -o '" + nowhere + "'"}) {
    LudoRun r = ludo(args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(lines(r.err), 1) << args << "\n" << r.err;
    EXPECT_NE(r.err.find("could not save"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  }
}

// ludo info names the file once, whatever fails.
TEST_F(LudoFailures, InfoNamesTheFileOnce) {
  for (const char* name : {"bad_no_catalog.pdf", "bad_page_loop.pdf", "not_pdf.pdf"}) {
    std::string file = fixture(name);
    LudoRun r = ludo("info '" + file + "'");
    EXPECT_EQ(r.status, 1) << name;
    std::size_t first = r.err.find(name);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(name, first + 1), std::string::npos) << r.err;
  }
}

} // namespace
