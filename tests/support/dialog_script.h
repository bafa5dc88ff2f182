// For tests that run dialogs in the host's dialog manager: a scripted step no dialog took, or
// one a dialog could not carry out, is only recorded by the manager, so the fixtures check
// for both when a test ends.
#ifndef TESTS_SUPPORT_DIALOG_SCRIPT_H
#define TESTS_SUPPORT_DIALOG_SCRIPT_H

#include "host/dialogs/dialogs.h"

#include <gtest/gtest.h>

namespace testenv {

// Fails the running test when dialog runs it queued are still waiting, or when a run met a
// step it could not carry out; then forgets both. A test that means to cause problems reads
// them and calls host::dialogs::clearRuns() before it ends.
inline void expectDialogScriptUsedUp() {
  namespace dm = host::dialogs;
  EXPECT_EQ(dm::queuedRuns(), 0u) << "the test queued dialog runs that no dialog took";
  for (const dm::RunRecord& r : dm::runs())
    for (const std::string& p : r.problems)
      ADD_FAILURE() << "dialog " << r.resID << " could not carry out a step: " << p;
  dm::clearScript();
  dm::clearRuns();
}

} // namespace testenv

#endif
