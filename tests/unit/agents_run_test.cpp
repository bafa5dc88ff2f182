// What the tools' work procedures share: the progress text (which procedure of the monitor each
// tool uses, a monitor or a procedure that is missing) and the walk's cancel checks.
#include "host/text/text.h"
#include "plugin/agents/agentrun.h"
#include "plugin/framework/objtypes.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"
#include "traversal_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;
using testenv::raisedBy;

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

int gAsked = 0;
LSBool SaysTwo(void*) {
  ++gAsked;
  return 2;
}
std::vector<int32_t> gValues;
void Value(int32_t v, void*) {
  gValues.push_back(v);
}

class AgentWalkTest : public walktest::TraversalTest {};

// A cancel procedure that answers 2 cancels the space reduction's walk, not the space audit's;
// each check sets the value to the objects visited and the work before.
TEST_F(AgentWalkTest, WhichAnswerCancelsTheWalk) {
  walktest::Doc doc("sample.pdf");
  for (AgentCancelAnswer answer : {kAgentCancelOnOne, kAgentCancelOnTrue}) {
    gAsked = 0;
    gValues.clear();
    LSProgressMonitorRec m{};
    m.setCurrValue = &Value;
    bool ended = false;
    tagVantorin* t = ready(doc.root(), kPDFType_Catalog, {});
    ASSERT_EQ(
        raisedBy([&] { ended = AgentWalk(t, nullptr, &SaysTwo, answer, &m, nullptr, 1, 1000); }),
        0u);
    if (answer == kAgentCancelOnOne) {
      EXPECT_TRUE(ended);
      EXPECT_GT(gAsked, 1);
      ASSERT_FALSE(gValues.empty());
      EXPECT_GT(gValues.back(), 1000);
    } else {
      EXPECT_FALSE(ended);
      EXPECT_EQ(gAsked, 1);
      EXPECT_TRUE(gValues.empty());
    }
  }
}

// Without a monitor the countdown does not start again: the cancel procedure is asked once.
TEST_F(AgentWalkTest, WithoutAMonitorTheCancelProcedureIsAskedOnce) {
  walktest::Doc doc("sample.pdf");
  gAsked = 0;
  bool ended = false;
  tagVantorin* t = ready(doc.root(), kPDFType_Catalog, {});
  ASSERT_EQ(raisedBy([&] {
              ended = AgentWalk(t, nullptr, &SaysTwo, kAgentCancelOnOne, nullptr, nullptr, 1, 0);
            }),
            0u);
  EXPECT_TRUE(ended);
  EXPECT_EQ(gAsked, 1);
}

} // namespace
