// For every test binary: runs a program to its end and keeps what it wrote (and, through
// tests/support/files.h, finds and reads the files it works on).
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include "tests/support/files.h"

#include <string>

namespace testenv {

// What a finished command did: its exit status (-1 when it did not exit normally) and what it
// wrote.
struct ProcessRun {
  int status = -1;
  std::string out; // stdout, and stderr too when they were merged
  std::string err; // stderr when it was kept apart
};

enum class Output { Merged, Apart };

// Runs a command line through /bin/sh and waits for it. Merged: stderr joins stdout in the
// order written; Apart: it is kept in err.
ProcessRun runShell(const std::string& commandLine, Output output = Output::Merged);

// Runs ludo with these arguments, which are already quoted for the shell. A config folder, when
// given, holds its preferences in place of the tests' shared one.
ProcessRun runLudo(const std::string& args, Output output = Output::Merged,
                   const std::string& configFolder = "");

// qpdf --check's exit status for the file: 0 when it finds nothing wrong, 3 for warnings only,
// 2 for errors; -1 when it did not run to its end.
int qpdfCheck(const std::string& path);

} // namespace testenv

#endif
