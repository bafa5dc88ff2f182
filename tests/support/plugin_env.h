// For unit tests of the library's internals: starts the substitute host in this process and
// runs the library's set-up and handshake against it, as the loader does with the real
// library, so the library's table globals point at the host's tables.
#ifndef TESTS_SUPPORT_PLUGIN_ENV_H
#define TESTS_SUPPORT_PLUGIN_ENV_H

#include "hostapi/records.h"

#include <gtest/gtest.h>

namespace testenv {

// Puts every library global that points into a host (the tables imported or published, the
// suites acquired, the values read from them) back to its state before set-up. A host stopped
// by an earlier test freed what they point at; every fixture that starts a host calls this
// first, so no test leans on the one before it.
void forgetHost();

// Forgets the host as forgetHost does, starts it afresh and sets the library up (PISetupSDK and
// PIHandshake). The lifecycle callbacks are not run; the handshake record is kept for tests that
// want them.
void attachLibrary();
const LSHandshakeRec& handshakeRecord();

// Runs f inside a host frame; answers the code of a raise that reached it, or 0.
template <class F> LSErrorCode raisedBy(F&& f);

// A fixture that attaches the library before each test and checks that the test left no
// exception frame behind.
class LibraryTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace testenv

#include "host/core/frames.h"

template <class F> LSErrorCode testenv::raisedBy(F&& f) {
  try {
    host::guarded([&] { f(); });
  } catch (const host::HostError& e) {
    return e.code() ? e.code() : 0xFFFFFFFFu;
  }
  return 0;
}

#endif
