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
#include <filesystem>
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

// The names of the temporaries ludo makes on the way to a file, left in a folder.
int temporariesIn(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += e.path().filename().string().rfind(".ludo-", 0) == 0;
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
      {"bad_no_catalog.pdf", "reduce FILE -o OUT", 1, "ludo reduce: the space reduction failed: "},
      {"bad_no_catalog.pdf", "audit FILE", 1,
       "ludo audit: The space audit could not be completed."},
      {"bad_no_catalog.pdf", "detect FILE", 1, "ludo detect: the content check failed: "},
      {"bad_no_catalog.pdf", "run VirusCheck FILE", 1, "ludo run: VirusCheck failed: "},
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

// Each failure is one line in words that names the file the user named: no host code, no
// text of the PDF library, and words that fit the case (a wrong password is not a missing one).
TEST_F(LudoFailures, FailuresAreOneLineInTheUsersWords) {
  std::string restricted = "'" + fixture("restricted.pdf") + "'",
              truncated = "'" + fixture("truncated.pdf") + "'",
              encrypted = "'" + fixture("encrypted.pdf") + "'", output = "'" + out("o.pdf") + "'";
  struct Case {
    std::string args;
    const char* says;
  } cases[] = {
      {"reduce " + restricted + " -o " + output,
       "restricted.pdf: the space reduction failed: the document cannot be modified; nothing was "
       "written"},
      {"detect " + restricted + " --remove all -o " + output,
       "restricted.pdf: the content removal failed: the document cannot be modified"},
      {"check " + truncated + " --no-report", "truncated.pdf: the file is damaged beyond repair"},
      {"audit " + truncated, "truncated.pdf: the file is damaged beyond repair"},
      {"reduce " + truncated + " -o " + output, "truncated.pdf: the file is damaged beyond repair"},
      {"check " + encrypted + " --password wrong --no-report",
       "encrypted.pdf: the password is not right"},
      {"check " + encrypted + " --no-report", "encrypted.pdf: the document needs a password"},
  };
  for (const Case& c : cases) {
    LudoRun r = ludo(c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
    EXPECT_EQ(lines(r.err), 1) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    for (const char* raw : {"0x", "unable to find", "attempted on object"})
      EXPECT_EQ(r.err.find(raw), std::string::npos) << raw << " in " << r.err;
    EXPECT_FALSE(exists(out("o.pdf"))) << c.args;
  }

  // Bad usage says what is wrong on its first line.
  struct Usage {
    std::string args;
    const char* first;
  } usages[] = {
      {"check '" + fixture("one_page.pdf") + "' --pages 1-2",
       "ludo check: --pages: the document has 1 page\n"},
      {"check '" + fixture("one_page.pdf") + "' --comments",
       "ludo check: --comments needs -o OUT.pdf, the document that keeps them\n"},
      {"audit a.pdf b.pdf", "ludo audit: unknown argument 'b.pdf'\n"},
  };
  for (const Usage& u : usages) {
    LudoRun r = ludo(u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), u.first) << u.args;
  }

  // After "--" a file may begin with "-".
  std::system(("cp '" + fixture("one_page.pdf") + "' '" + out("-x.pdf") + "'").c_str());
  EXPECT_EQ(ludo("audit -- '" + out("-x.pdf") + "'").status, 0);
  LudoRun checked = ludo("check --no-report -- '" + out("-x.pdf") + "'");
  EXPECT_TRUE(checked.status == 0 || checked.status == 3) << checked.err;

  // A trailer whose identifier is a pair of nulls does not stop a save: the output gets a new
  // one.
  LudoRun reduced = ludo("reduce '" + fixture("bad_id.pdf") + "' -o " + output);
  EXPECT_EQ(reduced.status, 0) << reduced.err;
  EXPECT_EQ(testenv::qpdfCheck(out("o.pdf")), 0);
}

// A run that worked but could not be saved says so once, and prints no results.
TEST_F(LudoFailures, ASaveThatFailsWritesNothingAndPrintsNoResults) {
  std::string nowhere = out("no-such-folder") + "/out.pdf";
  // A FIFO named as the output is left as it is (a device would be too).
  std::string fifo = out("fifo.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (std::string args :
       {"reduce '" + fixture("reduce_mixed.pdf") + "' -o '" + nowhere + "'",
        "detect '" + fixture("detect_all.pdf") + "' --remove all -o '" + nowhere + "'",
        "run SpaceAuditAgent '" + fixture("one_page.pdf") + "' -o '" + nowhere + "'",
        "reduce '" + fixture("reduce_mixed.pdf") + "' -o '" + fifo + "'"}) {
    LudoRun r = ludo(args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(lines(r.err), 1) << args << "\n" << r.err;
    EXPECT_NE(r.err.find("could not save"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
  }
  struct stat st;
  EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_EQ(temporariesIn(dir), 0);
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
    EXPECT_EQ(r.err.find("unable to find"), std::string::npos) << "the library's words: " << r.err;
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

// A tagged one-page document whose structure tree holds n paragraphs: its structure pass takes
// a while.
void writeTaggedDocument(const std::string& file, int n) {
  QPDF q;
  q.emptyPDF();
  QPDFObjectHandle page = q.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
      "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"));
  QPDFPageDocumentHelper(q).addPage(page, false);
  QPDFObjectHandle root =
      q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (int i = 0; i < n; ++i)
    kids.appendItem(QPDFObjectHandle::parse("<< /Type /StructElem /S /P >>"));
  root.replaceKey("/K", kids);
  q.getRoot().replaceKey("/StructTreeRoot", root);
  q.getRoot().replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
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
  EXPECT_EQ(temporariesIn(dir), 0) << "nothing half written is left beside it";
  EXPECT_EQ(slurp(in), original);
}

// An interrupt while the check walks the structure tree is taken there: the check is
// cancelled, says so, and leaves no report; a second interrupt, which ends ludo at once, leaves
// no part of one either.
TEST_F(LudoFailures, AnInterruptDuringTheStructurePassLeavesNoReport) {
  std::string in = out("tree.pdf"), report = out("tree.html");
  writeTaggedDocument(in, 8000);
  auto [status, err] = interruptedRun({"check", in, "--report", report}, dir + "/config");
  EXPECT_EQ(status, 130) << err;
  EXPECT_NE(err.find("ludo check: the check was cancelled; no report was written"),
            std::string::npos)
      << err;
  EXPECT_FALSE(exists(report));
  EXPECT_EQ(temporariesIn(dir), 0);

  auto [twice, said] = interruptedRun({"check", in, "--report", report}, dir + "/config", 2);
  // The first interrupt may already have ended the check when the second comes.
  EXPECT_TRUE(twice == 1000 + SIGINT || twice == 130) << twice << ": " << said;
  EXPECT_FALSE(exists(report));
  EXPECT_EQ(temporariesIn(dir), 0);
}

} // namespace
