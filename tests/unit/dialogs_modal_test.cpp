// Dialog and item objects on the host's callbacks, and modal runs of the host dialog class:
// the order of the hooks, what ends a run, the open-dialog rule and what a raise leaves behind.
#include "dialog_env.h"

#include "host/commands/commands.h"
#include "host/core/error.h"
#include "host/view/windows.h"
#include "plugin/shell/plugin.h"

#include <gtest/gtest.h>

namespace {

using namespace dialogtest;

// Each test installs a layout, usually queues the user's steps for its id, runs the dialog, and
// then compares the answer with the hook log and with what the host recorded: events, runs,
// windows, help requests and cursors. The steps must be queued before the run, because Modal
// returns only once the dialog has ended, so anything true only while it is open is captured from
// an inspect step or from InitSelf. The later tests leave Modal out and drive the base classes on
// dialogs built directly by the conversion suite, tying object and host dialog together by hand
// through the user data and fDialog.
const char* kFive = "dialog(name: 'Five') { check_box(item_id: 3000, name: 'Box'); "
                    "ok_cancel_help(); }";
const char* kSix = "dialog(name: 'Six') { button(item_id: 2500, name: 'Go') }";

class ModalTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    dm::setLayout(5, kFive);
    dm::setLayout(6, kSix);
    // Id 0 needs a layout because one test opens it from inside another dialog. With an OK button
    // and no queued steps, such a run ends by itself with 1.
    dm::setLayout(0, "dialog(name: 'Zero') { ok() }");
  }
  void TearDown() override {
    // The tick source is global, so the fake clock is taken off here, where it happens even if the
    // test that installed it stopped early.
    SetLSTicksSource(nullptr);
    DialogTest::TearDown();
  }
};

bool hasEvent(const std::string& e) {
  for (auto& x : dm::events())
    if (x == e) return true;
  return false;
}

// Gives the position of the first match. An event that never happened gives the list's size, so it
// compares as later than every recorded one.
std::size_t eventIndex(const std::string& e) {
  auto& v = dm::events();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] == e) return i;
  return v.size();
}

// Follows one refused and one accepted OK through the same run. Validate answers 0, the dialog
// stays open, the inspect step switches the answer to 1, and the second click passes. That is why
// the log holds Validate twice but Save once, and why Save comes before DestroySelf.
TEST_F(ModalTest, OKIsRefusedWhileValidateAnswersFalseThenTheRunEndsWithIt) {
  HookDialog d;
  d.valid = 0;
  dm::queueRun(5, {dm::Step::click(1), dm::Step::inspectWith([&](dm::DialogView& v) {
                     EXPECT_TRUE(v.visible()) << "still open after the refused OK";
                     d.valid = 1;
                   }),
                   dm::Step::click(1)});
  EXPECT_EQ(runModal(d, BaseQDMDialog::kConversionDialog, 5), 1);
  EXPECT_EQ(d.log,
            (std::vector<std::string>{"InitSelf", "Validate", "Validate", "Save", "DestroySelf"}));
  // The host counts both OK clicks here, the refused one included.
  EXPECT_EQ(dm::beforeValidationCount(), 2);
  ASSERT_EQ(dm::runs().size(), 1u);
  EXPECT_TRUE(dm::runs()[0].conversion);
  EXPECT_TRUE(dm::runs()[0].problems.empty());
  // The host's order: init first, the user's notifications, then the dialog's destroy callback
  // before its items go.
  EXPECT_LT(eventIndex("dialog 5 init"), eventIndex("item 1 notify QDM User Changed Notifier"));
  EXPECT_LT(eventIndex("item 1 notify QDM User Changed Notifier"), eventIndex("dialog 5 destroy"));
  EXPECT_LT(eventIndex("dialog 5 destroy"), eventIndex("dialog 5 gone"));
  // The object outlives the run, detached from everything of the host's.
  EXPECT_EQ(d.fDialog, nullptr);
  // The dialog object is the test's own local and is still alive, so a pointer left in it would
  // refer to a window or item the host has already destroyed.
  EXPECT_EQ(d.fWindow, nullptr);
  EXPECT_EQ(d.fOKButton, nullptr);
  EXPECT_EQ(d.fHelpButton, nullptr);
  EXPECT_EQ(host::view::liveWindows(), 0);
  EXPECT_EQ(dm::liveDialogs(), 0);
}

// Three ways out give the same answer, 2, and the log shows that neither Validate nor Save was
// reached. Each case takes a new dialog because the log only grows.
TEST_F(ModalTest, CancelCloseAndEscapeEndTheRunWithoutValidation) {
  std::vector<std::vector<dm::Step>> cases = {
      {dm::Step::click(2)}, {dm::Step::close()}, {dm::Step::escape()}};
  for (auto& steps : cases) {
    HookDialog d;
    dm::queueRun(5, steps);
    EXPECT_EQ(runModal(d, BaseQDMDialog::kConversionDialog, 5), 2);
    EXPECT_EQ(d.log, (std::vector<std::string>{"InitSelf", "DestroySelf"}));
  }
}

TEST_F(ModalTest, ADialogWhoseIdIsOpenAnswersTwoWithoutTheHost) {
  HookDialog outer;
  // Neither call can answer -1 here, so a value still at -1 would show that the hook never ran.
  int sameId = -1, idZero = -1;
  std::size_t runsBefore = 0, runsAfterSame = 0;
  // The nested calls are made from InitSelf because id 5 is on the open list only while the outer
  // dialog runs. They call Modal directly, as the outer runModal already supplies the host frame.
  outer.onInitSelf = [&](HookDialog&) {
    runsBefore = dm::runs().size();
    HookDialog again;
    sameId = again.Modal(BaseQDMDialog::kConversionDialog, nullptr, LVDoc(nullptr), "t", 5, 0, 0);
    runsAfterSame = dm::runs().size();
    HookDialog zero;
    idZero = zero.Modal(BaseQDMDialog::kConversionDialog, nullptr, LVDoc(nullptr), "t", 0, 0, 0);
  };
  // The queue belongs to id 5 and is used by the outer run; the nested run of id 0 has no steps
  // and ends through its OK button.
  dm::queueRun(5, {dm::Step::close()});
  runModal(outer, BaseQDMDialog::kConversionDialog, 5);
  EXPECT_EQ(sameId, 2);
  EXPECT_EQ(runsAfterSame, runsBefore) << "the second open made no host call";
  EXPECT_EQ(idZero, 1) << "an id of 0 is never refused";
  // The two runs are the outer dialog and the one with id 0. The refused dialog adds none.
  EXPECT_EQ(dm::runs().size(), 2u);
}

TEST_F(ModalTest, ARaiseInsideAModalRunLeavesNoIdBehind) {
  // Both kinds of dialog are tried because only the older one changes the parent window, and each
  // has to undo its own state when the raise passes through.
  for (auto type : {BaseQDMDialog::kConversionDialog, BaseQDMDialog::kOlderDialog}) {
    dm::setLayout(7, "dialog(name: 'Broken') {\n  frob()\n}");
    openFrontDocument();
    HookDialog broken;
    try {
      runModal(broken, type, 7, 0, CLudoQDMDialog::DefaultParent());
      ADD_FAILURE() << "a layout that does not parse must fail the run";
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), LSErrDialogLayout);
      EXPECT_NE(std::string(e.what()).find("(EXVW 7), line 2"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dialog_id_list.empty());
    EXPECT_EQ(dm::parentWindow(), nullptr) << "the older path's parent window is put back";
    dm::setLayout(7, "dialog(name: 'Fixed') { ok() }");
    // A leftover id 7 would make this second run answer 2 at once. The answer 1 shows that the id
    // was taken off although the first run never returned normally.
    HookDialog fixed;
    EXPECT_EQ(runModal(fixed, type, 7), 1) << "the same dialog opens again afterwards";
  }
}

TEST_F(ModalTest, AWindowThatCannotBeMadeEndsInitWithItsCode) {
  // The failure is set up before the run because the window is made during the dialog's init. The
  // same code has to arrive in the HostError unchanged.
  host::view::failNextWindow(0x40000077u);
  HookDialog d;
  try {
    runModal(d, BaseQDMDialog::kConversionDialog, 5);
    ADD_FAILURE();
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.code(), 0x40000077u);
  }
  // No wrappers and no InitSelf; the host still destroys the dialog through its callback.
  EXPECT_EQ(d.log, (std::vector<std::string>{"DestroySelf"}));
  EXPECT_EQ(d.fOKButton, nullptr);
  EXPECT_TRUE(host::view::windowsMade().empty());
  EXPECT_TRUE(dialog_id_list.empty());
}

TEST_F(ModalTest, TheStyleChoosesTheWindowsLayerAndFlags) {
  struct Case {
    QDMDialogStyle style;
    int32_t layer;
    uint32_t flags;
  };
  // Styles do not map to layers in ranges: 6 gives layer 3 while 7 gives layer 2. Different styles
  // may also share a whole result, as 0 and 10 do, and 6 and 11.
  const Case cases[] = {{0, 3, 0x8A000000u}, {2, 2, 0x5A000000u}, {4, 2, 0xDA000000u},
                        {6, 3, 0x08000000u}, {7, 2, 0x1A000000u}, {10, 3, 0x8A000000u},
                        {11, 3, 0x08000000u}};
  for (const Case& c : cases) {
    HookDialog d;
    // The host's count runs on over all cases, so each case compares the difference: 1 for a layer
    // 3 window and 0 for a layer 2 window.
    const int32_t endsBefore = host::view::dialogWindowEnds();
    runModal(d, BaseQDMDialog::kConversionDialog, 5, c.style);
    const host::view::WindowSeen& w = host::view::windowsMade().back();
    EXPECT_EQ(w.layer, c.layer) << c.style;
    EXPECT_EQ(w.flags, c.flags) << c.style;
    // In this table a window is made for the document exactly when its layer is 3, so the check is
    // derived from the layer and needs no column of its own.
    EXPECT_EQ(w.madeForDocument, c.layer == 3) << c.style;
    EXPECT_EQ(host::view::dialogWindowEnds() - endsBefore, c.layer == 3 ? 1 : 0) << c.style;
    EXPECT_TRUE(w.destroyed);
  }
}

TEST_F(ModalTest, SavedBoundsPlaceMoveOrSetTheDialog) {
  struct Case {
    _t_LSRect pref;
    _t_LSRect expected;
    bool placed;
  };
  // The layout's own size is not written down anywhere in the test. A first run with default
  // bounds measures it, and the expected rectangles are built from that width and height.
  HookDialog probe;
  LSRect natural{};
  dm::queueRun(5, {dm::Step::inspectWith([&](dm::DialogView& v) { natural = v.bounds(); })});
  runModal(probe, BaseQDMDialog::kConversionDialog, 5);
  const int32_t w = natural.right - natural.left, h = natural.bottom - natural.top;
  // The three cases are: default bounds leave the placing to the host; a rectangle whose right
  // side, 40, is not beyond its left, 50, gives only the corner and keeps the natural size; and a
  // proper one is used as it is, here 290 wide and 180 high.
  const Case cases[] = {
      {kDefaultDialogLoc, natural, true},
      {{50, 60, 40, 70}, {50, 60, 50 + w, 60 + h}, false}, // right <= left: moved only
      {{10, 20, 300, 200}, {10, 20, 300, 200}, false},
  };
  for (const Case& c : cases) {
    HookDialog d;
    d.prefBounds = c.pref;
    LSRect seen{};
    dm::queueRun(5, {dm::Step::inspectWith([&](dm::DialogView& v) { seen = v.bounds(); })});
    runModal(d, BaseQDMDialog::kConversionDialog, 5);
    // Comparing the sides as vectors makes a failure print all four numbers at once.
    EXPECT_EQ(std::vector<int32_t>({seen.left, seen.top, seen.right, seen.bottom}),
              std::vector<int32_t>(
                  {c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
    EXPECT_EQ(host::view::windowsMade().back().placed, c.placed);
    EXPECT_TRUE(host::view::windowsMade().back().afterBounds);
  }
}

TEST_F(ModalTest, HelpComesFromTheHelpButtonAndTheHelpKey) {
  HookDialog d;
  d.onInitSelf = [](HookDialog& self) { self.SetContextHelpID("vettlers.help"); };
  dm::queueRun(5, {dm::Step::click(4), dm::Step::key(QDM_KEY_HELP), dm::Step::close()});
  EXPECT_EQ(runModal(d, BaseQDMDialog::kConversionDialog, 5), 2) << "Help does not end the run";
  // One entry comes from the click on item 4 and one from the help key. The list keeps growing
  // through the test, so the later checks build on these two.
  EXPECT_EQ(host::view::helpShown(), (std::vector<std::string>{"vettlers.help", "vettlers.help"}));

  HookDialog cleared;
  // Setting an id and then null must drop the first one. The Help button still reaches the host,
  // which adds a third, empty entry.
  cleared.onInitSelf = [](HookDialog& self) {
    self.SetContextHelpID("x");
    self.SetContextHelpID(nullptr);
  };
  dm::queueRun(5, {dm::Step::click(4), dm::Step::close()});
  runModal(cleared, BaseQDMDialog::kConversionDialog, 5);
  EXPECT_EQ(host::view::helpShown().back(), "") << "no id: the host is asked with none";
  EXPECT_EQ(cleared.fContextHelpID, nullptr);

  // Layout 6 has no item 4, so the key adds nothing and the count stays at 3. It has no item 1
  // either, which leaves fOKButton null.
  HookDialog noHelp;
  dm::queueRun(6, {dm::Step::key(QDM_KEY_HELP), dm::Step::close()});
  runModal(noHelp, BaseQDMDialog::kConversionDialog, 6);
  EXPECT_EQ(host::view::helpShown().size(), 3u) << "without item 4 the help key does nothing";
  EXPECT_EQ(noHelp.fOKButton, nullptr);
}

TEST_F(ModalTest, DraggingTheDialogSavesItsBounds) {
  HookDialog d;
  LSRect natural{};
  dm::queueRun(5, {dm::Step::inspectWith([&](dm::DialogView& v) { natural = v.bounds(); }),
                   dm::Step::moveTo(40, 30), dm::Step::close()});
  runModal(d, BaseQDMDialog::kConversionDialog, 5);
  // One call in total: the move saves the bounds, and closing afterwards does not save them again.
  EXPECT_EQ(d.savedBoundsCalls, 1);
  EXPECT_EQ(d.savedBounds.left, 40);
  EXPECT_EQ(d.savedBounds.top, 30);
  // A move keeps the width, so the right side is the new left, 40, plus the width measured before
  // the drag.
  EXPECT_EQ(d.savedBounds.right, 40 + natural.right - natural.left);
}

TEST_F(ModalTest, ButtonWrappersAreFreedOnceWhateverTheDestroyOrder) {
  // The wrappers can lose their host items before or after the dialog's own destroy callback runs.
  // Both orders must end with null pointers and with DestroySelf as the last hook.
  for (bool itemsFirst : {false, true}) {
    dm::setDestroyItemsFirst(itemsFirst);
    HookDialog d;
    dm::queueRun(5, {dm::Step::click(1)});
    EXPECT_EQ(runModal(d, BaseQDMDialog::kConversionDialog, 5), 1);
    EXPECT_EQ(d.fOKButton, nullptr);
    EXPECT_EQ(d.fHelpButton, nullptr);
    EXPECT_EQ(d.log.back(), "DestroySelf");
  }
}

TEST_F(ModalTest, TheOlderPathRunsThroughTheDialogSuiteWithTheParentWindowSet) {
  LVDoc front = openFrontDocument();
  LSPlatformWindow during = nullptr;
  HookDialog d;
  // The parent window is read from inside the run because it is put back before Modal returns;
  // afterwards only null could be seen.
  dm::queueRun(5, {dm::Step::inspectWith([&](dm::DialogView&) { during = dm::parentWindow(); }),
                   dm::Step::click(1)});
  EXPECT_EQ(runModal(d, BaseQDMDialog::kOlderDialog, 5, 0, CLudoQDMDialog::DefaultParent()), 1);
  EXPECT_EQ(during, host::view::mainWidget());
  EXPECT_EQ(dm::runs()[0].parent, host::view::mainWidget());
  EXPECT_FALSE(dm::runs()[0].conversion);
  EXPECT_EQ(dm::parentWindow(), nullptr) << "the saved parent is back";
  EXPECT_EQ(d.fConversion, 0);
  EXPECT_EQ(d.fDoc, front) << "no document given: the active one";
  // The wait cursor while constructing, the default one after Init.
  EXPECT_EQ(host::commands::currentCursor(), LV_CURSOR_DEFAULT);
  EXPECT_EQ(host::commands::cursorsSet().front(), LV_CURSOR_WAIT);
}

TEST_F(ModalTest, AnOpenerRunsALayoutOfTheLibraryInItsOwnResourceContext) {
  for (auto type : {BaseQDMDialog::kConversionDialog, BaseQDMDialog::kOlderDialog}) {
    HookDialog d;
    std::string title;
    dm::queueRun(2, {dm::Step::inspectWith([&](dm::DialogView& v) { title = v.title(); })});
    // As every opener does: the library's resources for the length of the call, the plug-in
    // reference and the default parent.
    int answer = host::guarded([&] {
      // The context has to be a named object so that it lives until Modal has returned; an unnamed
      // one would end with its own statement. The cast keeps the zero an integer, where a bare 0
      // could also be taken as a null pointer.
      StQDMResourceContext context(static_cast<uintptr_t>(0));
      return d.Modal(type, LudoViewLarkwort_PluginRef(), CLudoQDMDialog::DefaultParent(),
                     "qdmVirusCheckOptions", 2, 0, 0);
    });
    EXPECT_EQ(answer, 2) << "a layout without OK closes when the steps run out";
    EXPECT_EQ(title, "Detect and Remove") << "the title key read from the library's dictionary";
    EXPECT_EQ(dm::runs().back().name, "qdmVirusCheckOptions");
  }
}

// The tick source is a plain function pointer, which cannot carry captured variables, so the time
// is kept in a global.
int32_t gTicks = 0;
int32_t fakeTicks() {
  return gTicks;
}

TEST_F(ModalTest, TheEventPumpRunsAtMostOnceInFiveTicksAndNeverFirst) {
  SetLSTicksSource(&fakeTicks);
  HookDialog d;
  std::vector<int32_t> pumps;
  bool cancelled = false;
  d.onInitSelf = [&](HookDialog& self) {
    // The first call, at 100, pumps nothing and only gives a start. At 105 exactly five ticks have
    // passed, which is not enough; at 106 the first pump runs. 110 is four ticks after that and is
    // skipped, and 112 is six after it and pumps again.
    for (int32_t t : {100, 103, 105, 106, 110, 112}) {
      gTicks = t;
      self.ProcessEvent();
      pumps.push_back(host::view::eventPumps());
    }
    host::view::setCancel(true);
    // At 200 a pump is long overdue, so an unchanged count of 2 can only come from the cancel, not
    // from the clock.
    gTicks = 200;
    self.ProcessEventOrCancelKeystroke(cancelled);
  };
  dm::queueRun(5, {dm::Step::close()});
  runModal(d, BaseQDMDialog::kConversionDialog, 5);
  EXPECT_EQ(pumps, (std::vector<int32_t>{0, 0, 0, 1, 1, 2}));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(host::view::eventPumps(), 2) << "a cancel asks for no pump";
  EXPECT_EQ(host::view::cancelAsked(), 1);
}

// Counts through a pointer to the test's variable because the object no longer exists when the
// count is read.
struct DeletedDialog : HookDialog {
  int* deleted;
  explicit DeletedDialog(int* d) : deleted(d) {}
  ~DeletedDialog() override { ++*deleted; }
};

TEST_F(ModalTest, AnObjectRegisteredForDestructionGoesAtTheNextIdle) {
  int deleted = 0;
  // The object must come from new, since the idle procedure deletes it. After runIdle the pointer
  // may not be used.
  auto* d = host::guarded([&] { return new DeletedDialog(&deleted); });
  host::guarded([&] { d->RegisterForDestruction(); });
  EXPECT_EQ(host::view::idleProcs(), 1);
  host::view::runIdle();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(host::view::idleProcs(), 0) << "the idle procedure takes itself off";
}

// ---- the base classes on their own ----

QDMDialog buildDialog(int32_t id) {
  // Builds a host dialog with no object of ours attached. Until a test sets the user data, the
  // callbacks find nothing there.
  return host::guarded([&] {
    return QDMUITConversionSuite_BuildDialog(nullptr, "t", id, 0, nullptr, nullptr, 0, 0);
  });
}

// Init leaves by a raise, so InitProc has to turn that raise into a failure result for the host;
// the return only satisfies the signature.
struct RaisingDialog : BaseQDMDialog {
  LSErrorCode Init() override {
    Core_Raise(0x40000099u);
    return 0;
  }
};

// Kept outside the class because it is read after the object is gone. Tests that use it set it to
// 0 first.
int gDeleted = 0;
struct CountingDialog : BaseQDMDialog {
  ~CountingDialog() override { ++gDeleted; }
};

struct DrawItem : BaseQDMItem {
  using BaseQDMItem::BaseQDMItem;
  int draws = 0;
  void Draw(IQDMDrawer) override { ++draws; }
};
// Replaces BaseDraw without calling Draw, so a count in draws would mean that the callback had
// gone past BaseDraw.
struct FramedItem : DrawItem {
  using DrawItem::DrawItem;
  int frames = 0;
  void BaseDraw(IQDMDrawer) override { ++frames; }
};

using BaseCallbacksTest = ModalTest;

TEST_F(BaseCallbacksTest, DialogCallbacksServeOnlyTheirOwnInitialisedObject) {
  QDMDialog dialog = buildDialog(5);
  EXPECT_EQ(host::guarded([&] { return BaseQDMDialog::InitProc(dialog); }), kQDMInitFailed)
      << "no object in the user data";

  RaisingDialog raising;
  // The user data is the callbacks' only way from a host dialog to its object.
  host::guarded([&] { QDMDialog_SetUserData(dialog, &raising); });
  EXPECT_EQ(host::guarded([&] { return BaseQDMDialog::InitProc(dialog); }), kQDMInitFailed);
  EXPECT_EQ(raising.fInitialised, 0);
  // The failed Init leaves the object bound but not initialised, so the dialog is stored before
  // Init is called.
  EXPECT_EQ(raising.fDialog, dialog);
  dm::clearEvents();
  EXPECT_EQ(host::guarded([&] { return BaseQDMDialog::TrackProc(dialog, nullptr); }), 0);
  EXPECT_TRUE(hasEvent("dialog 5 default track")) << "not initialised: the host's tracking";

  // The user data of dialog 5 still names this object, but the object now names dialog 6. The
  // callback notices the mismatch and does not even ask for the default tracking.
  raising.fDialog = buildDialog(6);
  dm::clearEvents();
  EXPECT_EQ(host::guarded([&] { return BaseQDMDialog::TrackProc(dialog, nullptr); }), 0);
  EXPECT_TRUE(dm::events().empty()) << "an object of another dialog gets nothing";

  // A modal object is only detached by the destroy callback; deleting it destroys nothing.
  raising.fDialog = dialog;
  // The object is a local variable, so deleting it from the callback would be invalid. fModal is
  // what makes the callback stop at detaching it.
  raising.fModal = 1;
  const int32_t live = dm::liveDialogs();
  host::guarded([&] { BaseQDMDialog::DestroyProc(dialog); });
  EXPECT_EQ(raising.fDialog, nullptr);
  EXPECT_EQ(dm::liveDialogs(), live);
  // The host dialog is still alive here, and its user data must not go on pointing at a local that
  // is about to end.
  host::guarded([&] { QDMDialog_SetUserData(dialog, nullptr); });
}

TEST_F(BaseCallbacksTest, TheDestroyCallbackDeletesANonModalObjectOnce) {
  QDMDialog dialog = buildDialog(5);
  gDeleted = 0;
  auto* object = new CountingDialog;
  // The link is made in both directions, fDialog here and the user data below, before Init runs.
  object->fDialog = dialog;
  host::guarded([&] {
    QDMDialog_SetUserData(dialog, object);
    object->Init();
  });
  const int32_t live = dm::liveDialogs();
  host::guarded([&] { QDMDialog_Destroy(dialog); });
  EXPECT_EQ(gDeleted, 1);
  // Exactly one dialog less: the object's destructor runs inside the destroy and must not destroy
  // the same dialog a second time.
  EXPECT_EQ(dm::liveDialogs(), live - 1);
}

TEST_F(BaseCallbacksTest, ItemsDrawThroughBaseDrawAndANullItemIsOnlyStored) {
  QDMDialog dialog = buildDialog(5);
  QDMItem box = host::guarded([&] { return QDMDialog_ItemByID(dialog, 3000); });
  QDMItem ok = host::guarded([&] { return QDMDialog_ItemByID(dialog, 1); });
  // The test never deletes these two. From here on they belong to their host items and end with
  // the dialog.
  auto* plain = host::guarded([&] { return new DrawItem(IQDMItem(box), nullptr); });
  auto* framed = host::guarded([&] { return new FramedItem(IQDMItem(ok), nullptr); });
  dm::DialogView view = *dm::findDialog(5);
  view.item(3000).draw();
  view.item(1).draw();
  EXPECT_EQ(plain->draws, 1);
  EXPECT_EQ(framed->frames, 1);
  EXPECT_EQ(framed->draws, 0) << "a replaced BaseDraw decides itself whether Draw runs";

  BaseQDMItem nothing{IQDMItem(), nullptr};
  EXPECT_EQ(nothing.fItem, nullptr);

  // Destroying the dialog deletes the item objects through their destroy callbacks.
  host::guarded([&] { QDMDialog_Destroy(dialog); });
}

TEST_F(BaseCallbacksTest, ACreatedItemIsBoundAndInitialisedByTheHost) {
  QDMDialog dialog = buildDialog(6);
  struct Created : BaseQDMItem {
    int inits = 0;
    LSErrorCode Init() override {
      ++inits;
      return 0;
    }
  };
  auto* item = new Created;
  IQDMRect r{10, 10, 50, 30};
  QDMItem made =
      host::guarded([&] { return item->Create(dialog, r, "QDM Push Button Type", 900); });
  ASSERT_NE(made, nullptr);
  // The test never calls Init itself; the single call happens inside Create.
  EXPECT_EQ(item->inits, 1);
  EXPECT_EQ(item->fItem, made);
  EXPECT_EQ(dm::findDialog(6)->item(900).type(), "QDM Push Button Type");
  // Must come before the dialog is destroyed. That would delete the object through its item's
  // callback, and this delete would then be a second one.
  delete item; // its owner deletes it: the host item goes with it
  EXPECT_FALSE(dm::findDialog(6)->has(900));
  host::guarded([&] { QDMDialog_Destroy(dialog); });
}

} // namespace
