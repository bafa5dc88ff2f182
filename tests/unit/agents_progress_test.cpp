// The tools' progress text: which procedure of the monitor each tool uses, and a monitor or a
// procedure that is missing.
#include "host/text/text.h"
#include "plugin/agents/progress.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;
using testenv::raisedBy;

// Checks which text procedure of a progress monitor AgentMonitorText calls in its two selection
// modes. Slot5 and Slot7 append the text they get to gShown with their number in front, so one
// list shows both which procedure ran and what it was given. The list is global, so SetUp empties
// it before each test.
std::vector<std::string> gShown;

void Slot5(LSText text, void*) {
  gShown.push_back("5:" + host::text::toUtf8(text));
}
void Slot7(LSText text, void*) {
  gShown.push_back("7:" + host::text::toUtf8(text));
}

class AgentProgress : public LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    gShown.clear();
  }
};

TEST_F(AgentProgress, TheSeventhProcedureComesFirst) {
  LSProgressMonitorRec m{};
  m.setText = &Slot5;
  m.setText7 = &Slot7;
  ASSERT_EQ(raisedBy([&] {
              AgentMonitorText(&m, nullptr, IDS_SCANNING, kAgentTextSlot7);
              AgentMonitorText(&m, nullptr, IDS_CANCELING, kAgentTextSlot7ElseSlot5);
            }),
            0u);
  EXPECT_EQ(gShown, (std::vector<std::string>{"7:Examining document", "7:Canceling"}));
}

TEST_F(AgentProgress, OnlyTheContentDetectorFallsBackToTheFifth) {
  // The braces zero the record, so setText7 is null. Of the three calls below, the first shows
  // nothing, the second falls back to setText, and the null monitor is passed over.
  LSProgressMonitorRec m{};
  m.setText = &Slot5;
  ASSERT_EQ(raisedBy([&] {
              AgentMonitorText(&m, nullptr, IDS_SCANNING, kAgentTextSlot7);
              AgentMonitorText(&m, nullptr, IDS_CANCELING, kAgentTextSlot7ElseSlot5);
              AgentMonitorText(nullptr, nullptr, IDS_CANCELING, kAgentTextSlot7ElseSlot5);
            }),
            0u);
  EXPECT_EQ(gShown, (std::vector<std::string>{"5:Canceling"}));
}

} // namespace
