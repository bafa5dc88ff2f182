// The command "SpaceReductionAgent" run through the host's command protocol.
#include "spacereduction_env.h"

#include <gtest/gtest.h>

namespace {

using namespace srtest;

TEST_F(SRTest, RunsOnADocumentAndReports) {
  LVDoc doc = open("bookmarks.pdf");
  LVCommand cmd = command();
  ASSERT_NE(cmd, nullptr);
  host::commands::setDocument(cmd, doc, pdDoc(doc));
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusDone);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
}

} // namespace
