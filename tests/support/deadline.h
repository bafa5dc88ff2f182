// A bound on a part of a test that guards against a loop: when the scope has not ended after
// its seconds, the test program says which part ran past its deadline and ends at once with
// status 1, instead of hanging until the test runner's timeout. One deadline at a time.
#ifndef TESTS_SUPPORT_DEADLINE_H
#define TESTS_SUPPORT_DEADLINE_H

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace testenv {

class Deadline {
public:
  Deadline(unsigned seconds, const char* what) {
    sWhat = what;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &Deadline::expired;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &old_);
    alarm(seconds);
  }
  ~Deadline() {
    alarm(0);
    sigaction(SIGALRM, &old_, nullptr);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

private:
  static void expired(int) {
    static const char kLead[] = "\nA test ran past its deadline (it loops): ";
    ssize_t ignored = write(2, kLead, sizeof kLead - 1);
    ignored = write(2, sWhat, std::strlen(sWhat));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(1);
  }
  inline static const char* sWhat = "";
  struct sigaction old_;
};

} // namespace testenv

#endif
