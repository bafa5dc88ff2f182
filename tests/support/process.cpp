/*
 * Runs a shell command in a child, collects its output through one or two pipes and then reaps it
 * for its exit status. The parent gives up its copies of the write ends before it drains, because
 * a pipe ends only when its last writer is gone. It waits only after draining, since a child
 * blocked on a full pipe would not exit.
 */
#include "process.h"

#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

namespace {

// Reads both pipes until the child has closed them, so neither fills while the other is read.
void drain(int outFd, int errFd, ProcessRun& run) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open = errFd >= 0 ? 2 : 1;
  char buf[4096];
  while (open > 0) {
    if (poll(fds, errFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed or unused pipe has fd -1, which poll passes over. POLLHUP can come without
      // POLLIN, and the read of 0 bytes it leads to is what closes the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

} // namespace

ProcessRun runShell(const std::string& commandLine, Output output) {
  ProcessRun run;
  int outPipe[2], errPipe[2] = {-1, -1};
  if (pipe(outPipe) != 0) return run;
  if (output == Output::Apart && pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(output == Output::Apart ? errPipe[1] : outPipe[1], 2);
    // Descriptors 1 and 2 now carry the output; the test on fd also skips the -1 of an unused
    // pipe.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      if (fd > 2) close(fd);
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(outPipe[1]);
  if (errPipe[1] >= 0) close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    if (errPipe[0] >= 0) close(errPipe[0]);
    return run;
  }
  drain(outPipe[0], errPipe[0], run);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1; 127 also means that sh could not be started.
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

ProcessRun runLudo(const std::string& args, Output output, const std::string& configFolder) {
  std::string line;
  if (!configFolder.empty()) line = "XDG_CONFIG_HOME='" + configFolder + "' ";
  return runShell(line + VETTLERS_LUDO_PATH + " " + args, output);
}

int qpdfCheck(const std::string& path) {
  return runShell("qpdf --check '" + path + "'").status;
}

} // namespace testenv
