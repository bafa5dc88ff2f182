// How the tools fail, as the user sees it: each failure is one line on stderr that names the
// tool and the cause (not the library's command or the host's step), damaged files the tools
// must take get a clear answer, nothing is written after a failure and no results are printed
// as if it had worked.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using LudoRun = testenv::ProcessRun;
using testenv::fixture;
using testenv::slurp;

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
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
    return testenv::runLudo(args, testenv::Output::Apart, dir + "/config");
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

// A document of many small objects: its walk takes a while.
void writeLongDocument(const std::string& file) {
  QPDF q;
  q.emptyPDF();
  QPDFObjectHandle page = q.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
  QPDFObjectHandle annots = QPDFObjectHandle::newArray();
  for (int i = 0; i < 4000; ++i)
    annots.appendItem(q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note " + std::to_string(i) +
        ") >>")));
  page.replaceKey("/Annots", annots);
  QPDFPageDocumentHelper(q).addPage(page, false);
  QPDFWriter w(q, file.c_str());
  w.setStaticID(true);
  w.write();
}

// Whether the process has signal `sig` pending (Linux: its /proc status).
bool signalPending(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  unsigned long long bit = 1ull << (sig - 1);
  while (std::getline(in, line))
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if (std::strtoull(line.c_str() + 7, nullptr, 16) & bit) return true;
  return false;
}

// Runs ludo with stderr on a terminal (so that it shows progress); once the command has shown
// progress, sends SIGINT `times` times. Answers the exit status (-1 for a failure, 1000 + the
// signal for an end by a signal) and stderr's text.
std::pair<int, std::string> interruptedRun(const std::vector<std::string>& args,
                                           const std::string& config, int times = 1) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {-1, "no pty"};
  std::string slave = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    int null = ::open("/dev/null", O_RDWR);
    if (fd < 0 || null < 0) ::_exit(127);
    ::dup2(fd, 2);
    ::dup2(null, 1);
    ::dup2(null, 0);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VETTLERS_LUDO_PATH)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VETTLERS_LUDO_PATH, argv.data());
    ::_exit(127);
  }
  std::string err;
  bool sent = false;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break; // the child closed the terminal (EIO)
    err.append(buf, static_cast<size_t>(n));
    if (!sent && err.find('%') != std::string::npos) {
      ::kill(pid, SIGINT);
      // Signals of one kind do not queue: the next goes once the first was taken.
      for (int i = 1; i < times; ++i) {
        while (signalPending(pid, SIGINT))
          ::usleep(100);
        ::kill(pid, SIGINT);
      }
      sent = true;
    }
  }
  ::close(master);
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (!sent) err += "\n(no progress was shown; no interrupt was sent)";
  return {WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : -1, err};
}

// An interrupt from the terminal cancels the running command: nothing is written, the input
// is untouched, and ludo exits with 130.
TEST_F(LudoFailures, AnInterruptCancelsTheRunningCommand) {
  std::string in = out("long.pdf");
  writeLongDocument(in);
  std::string original = slurp(in);
  struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"audit", in}, "cancelled"},
      {{"reduce", in, "-o", out("reduced.pdf")}, "nothing was written"},
      {{"detect", in, "--remove", "comments", "-o", out("clean.pdf")}, "nothing was written"},
      {{"run", "SpaceAuditAgent", in}, "cancelled"},
  };
  for (auto& c : cases) {
    auto [status, err] = interruptedRun(c.args, dir + "/config");
    EXPECT_EQ(status, 130) << c.args[0] << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args[0] << ": " << err;
  }
  EXPECT_FALSE(exists(out("reduced.pdf")));
  EXPECT_FALSE(exists(out("clean.pdf")));
  EXPECT_EQ(slurp(in), original);

  // A second interrupt ends ludo at once, by the signal.
  auto [status, err] = interruptedRun({"reduce", in, "-o", out("twice.pdf")}, dir + "/config", 2);
  EXPECT_EQ(status, 1000 + SIGINT) << err;
  EXPECT_FALSE(exists(out("twice.pdf")));
  EXPECT_EQ(slurp(in), original);
}

} // namespace
