// The host's command protocol as a library command sees it.
#include "host/cabinet/cabinet.h"
#include "host/commands/commands.h"
#include "host/core/callbacks.h"
#include "host/text/text.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

namespace {

using testenv::LibraryTest;

// The command procedures below are plain functions with no state of their own, so a test sets
// their behaviour and reads their calls in this one global. SetUp replaces it before each test.
struct Seen {
  int workCalls = 0;
  int dialogs = 0;
  int workUntil = 1; // Work answers 1 until this many calls
  int32_t dialogAnswer = 0;
  bool raiseInWork = false;
  int32_t policyInWork = -1;
  int created = 0;
} gSeen;

LSBool cmdInit(uint16_t) {
  return 1;
}
void cmdCreated(LVCommand) {
  ++gSeen.created;
}
int32_t cmdSetParams(LVCommand cmd, LSCab given) {
  // The caller destroys given after the call, so the command gets its own copy, with Level 3
  // beside the keys given. defaults is only a source and goes at once; copy passes to the command.
  LSCab copy = LSExtra_CabDup(given);
  LSCab defaults = LSExtra_CabNew();
  LSExtra_CabPutInt(defaults, "Level", 3);
  LSExtra_CabMerge(copy, defaults, 1);
  LSExtra_CabDestroy(defaults);
  LudoView_CommandPutCab(cmd, "Params", copy);
  return 0;
}
int32_t cmdShowDialog(LVCommand) {
  ++gSeen.dialogs;
  return gSeen.dialogAnswer;
}
int32_t cmdWork(LVCommand cmd) {
  gSeen.policyInWork = LudoView_CommandUIPolicy(cmd);
  // The policy is noted before this and the call is counted after it, so a raising run leaves
  // workCalls at 0.
  if (gSeen.raiseInWork) Core_Raise(LSErrDocNoModify);
  // With workUntil 3 the first two calls answer Again and the third goes on to report.
  if (++gSeen.workCalls < gSeen.workUntil) return LVCmdStatusAgain;
  LSCab lines = LSExtra_CabNew();
  // Put in out of order, so the report can list 10 first and 12 last only if the lines are sorted
  // by key.
  for (const char* k : {"12", "10", "11"}) {
    LSText t = LSExtra_TextFromEncoded(k, LSEncodingUTF8);
    LSExtra_CabPutText(lines, k, t);
  }
  LSCab details = LSExtra_CabNew();
  LSExtra_CabPutCab(details, "MoreText", lines);
  LudoView_CommandReportProc(cmd)(0, 0, LSExtra_TextFromEncoded("Summary:", LSEncodingUTF8),
                                  nullptr, details, cmd);
  return LVCmdStatusDone;
}
int32_t cmdCancel(LVCommand) {
  return LVCmdStatusCancelled;
}

void cmdExecute(void*) {
  // Finds the command by name, which works only after SetUp has made it global.
  LVCommand cmd = LudoView_CommandFindGlobal(Core_Atom("TestCommand"));
  LudoView_CommandRun(cmd);
}

class CommandTest : public LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Cleared before the command is made, because making it runs cmdCreated and the first test
    // expects created to be 1.
    gSeen = Seen();
    LVCmdHandlerRec h{};
    h.size = sizeof h;
    h.init = cmdInit;
    h.created = cmdCreated;
    h.setParams = cmdSetParams;
    h.showDialog = cmdShowDialog;
    h.work = cmdWork;
    h.cancel = cmdCancel;
    LSAtom name = Core_Atom("TestCommand");
    LudoView_CommandRegisterHandler(name, &h);
    cmd = LudoView_CommandNew(name);
    LudoView_CommandRegisterGlobal(cmd);
  }
  LVCommand cmd = nullptr;
};

TEST_F(CommandTest, ARunByNameWorksUntilDoneWithoutDialogsAndReportsInKeyOrder) {
  EXPECT_EQ(gSeen.created, 1);
  LSCab given = LSExtra_CabNew();
  LSExtra_CabPutInt(given, "Other", 1);
  LudoView_CommandSetParams(cmd, given);
  LSExtra_CabDestroy(given);
  LSCab params = LudoView_CommandGetCab(cmd, "Params", 0);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(LSExtra_CabGetInt(params, "Level", 0), 3);
  EXPECT_EQ(LSExtra_CabGetInt(params, "Other", 0), 1);

  gSeen.workUntil = 3;
  EXPECT_EQ(host::commands::run(host::commands::findGlobal("TestCommand"), LVCmdUINone),
            LVCmdStatusDone);
  EXPECT_EQ(gSeen.workCalls, 3);
  EXPECT_EQ(gSeen.dialogs, 0) << "no dialog without the user";
  EXPECT_EQ(LudoView_CommandWorkCalls(cmd), 3);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
  const auto& r = host::commands::reports(cmd)[0];
  EXPECT_EQ(r.summary, "Summary:");
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0].first, "10");
  EXPECT_EQ(r.lines[2].first, "12");
}

TEST_F(CommandTest, StoringTheParamsCabinetBackIntoItselfIsSafe) {
  // The last argument 1 yields a cabinet to write in though this test set no parameters; with 0 a
  // missing one is null.
  LSCab params = LudoView_CommandGetCab(cmd, "Params", 1);
  LSExtra_CabPutInt(params, "Kept", 5);
  LudoView_CommandPutCab(cmd, "Params", params);
  EXPECT_EQ(LSExtra_CabGetInt(LudoView_CommandGetCab(cmd, "Params", 0), "Kept", 0), 5);
  // params already belongs to the command under Params, so storing it under a second key raises.
  EXPECT_NE(testenv::raisedBy([&] { LudoView_CommandPutCab(cmd, "State", params); }), 0u);
  LudoView_CommandPutCab(cmd, "Params", nullptr);
  EXPECT_EQ(LudoView_CommandGetCab(cmd, "Params", 0), nullptr);
}

TEST_F(CommandTest, InteractiveRunsShowTheDialogAndItsCancelStops) {
  gSeen.dialogAnswer = LVCmdStatusCancelled;
  EXPECT_EQ(host::commands::run(cmd, LVCmdUIFull), LVCmdStatusCancelled);
  EXPECT_EQ(gSeen.dialogs, 1);
  EXPECT_EQ(gSeen.workCalls, 0);
}

TEST_F(CommandTest, ARaiseInWorkFailsTheRunWithAnErrorReport) {
  gSeen.raiseInWork = true;
  EXPECT_EQ(host::commands::run(cmd, LVCmdUINone), LVCmdStatusFailed);
  ASSERT_EQ(host::commands::reports(cmd).size(), 1u);
  // cmdWork raised before making its own report, so this one comes from the host and carries the
  // code of the raise.
  EXPECT_EQ(host::commands::reports(cmd)[0].severity, LVReportError);
  EXPECT_EQ(host::commands::reports(cmd)[0].code, LSErrDocNoModify);
}

TEST_F(CommandTest, AMenuItemRunsItsCommandWithTheUser) {
  LVMenuItem item =
      LudoView_MenuItemNew("&Test", "Test:Item", nullptr, nullptr, nullptr, nullptr, nullptr, 77);
  LudoView_MenuItemSetExecute(item, Core_CallbackCreate(77, reinterpret_cast<LSProc>(&cmdExecute)),
                              nullptr);
  LudoView_MenuItemRelease(item);
  LVMenuItem found = host::commands::findMenuItem("Test:Item");
  ASSERT_EQ(found, item) << "the host keeps the item after the library lets go";
  host::commands::executeMenuItem(found);
  // The item's procedure runs the command by name; its dialog answers 0, so work follows and sees
  // the full policy.
  EXPECT_EQ(gSeen.dialogs, 1);
  EXPECT_EQ(gSeen.policyInWork, LVCmdUIFull);
}

TEST_F(CommandTest, TheCancelProcedureAnswersFromTheNthQuery) {
  host::commands::cancelAfterQueries(2);
  LVCancelProc cancel = LudoView_CommandCancelProc(cmd);
  EXPECT_EQ(cancel(cmd), 0);
  EXPECT_EQ(cancel(cmd), 1);
  // The setting names no command, so it is switched off again rather than left for later queries.
  host::commands::cancelAfterQueries(0);
}

} // namespace
