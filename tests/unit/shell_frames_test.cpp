// The raise rule across the library and the host: guarded blocks, nested frames, raises inside
// host callbacks, unfilled selectors, and the raise-aware page holder.
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/table.h"
#include "host/core/thunk.h"
#include "host/pdmodel/pages.h"
#include "plugin/shell/miFrame.h"
#include "plugin/util/miPage.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using testenv::LibraryTest;

LSErrorCode raiseInGuardedBlock(LSErrorCode code) {
  // Volatile because the value is written inside the guarded block and read after control has come
  // back through the handler; an ordinary local could lose it there.
  volatile LSErrorCode seen = 0;
  MI_DURING
  Core_Raise(code);
  seen = 1; // never reached
  MI_HANDLER
  seen = MI_ERRORCODE;
  MI_END_HANDLER
  return seen;
}

TEST_F(LibraryTest, ARaiseReachesItsHandlerWithItsCode) {
  EXPECT_EQ(raiseInGuardedBlock(LSErrBadParameter), LSErrBadParameter);
  // Depth 0 shows that the frame is also gone after the handler path, so a later raise cannot land
  // in a function that has returned.
  EXPECT_EQ(host::frameDepth(), 0u);
}

int returnFromInsideTheBody() {
  // Three results tell the paths apart: 42 from the body, -1 from the handler, 0 from running past
  // the block. MI_RETURN replaces a plain return because the frame must be popped before the
  // function leaves.
  MI_DURING
  MI_RETURN(42);
  MI_HANDLER
  return -1;
  MI_END_HANDLER
  return 0;
}

TEST_F(LibraryTest, ReturningFromTheBodyPopsItsFrame) {
  EXPECT_EQ(returnFromInsideTheBody(), 42);
  EXPECT_EQ(host::frameDepth(), 0u);
}

TEST_F(LibraryTest, NestedFramesHandTheRaiseOutwards) {
  volatile int innerSaw = 0;
  volatile LSErrorCode outerSaw = 0;
  MI_DURING
  MI_DURING
  Core_Raise(LSErrGeneral);
  MI_HANDLER
  innerSaw = 1;
  // Passes the caught code to the outer frame. Without it the inner handler would end the raise
  // and outerSaw would stay 0.
  MI_RERAISE();
  MI_END_HANDLER
  MI_HANDLER
  outerSaw = MI_ERRORCODE;
  MI_END_HANDLER
  EXPECT_EQ(innerSaw, 1);
  EXPECT_EQ(outerSaw, LSErrGeneral);
}

// A host slot whose implementation holds C++ objects while it calls back into the library.
int gDestroyed = 0;
// Counts destructions, so the test can tell unwinding (1) from a jump straight over the host's
// frame (0).
struct Tracker {
  std::string name = "held across the callback";
  ~Tracker() { ++gDestroyed; }
};
typedef void (*LibraryProc)(void);
void slotCallingBack(LibraryProc proc) {
  Tracker t;
  host::guarded([&] { proc(); }); // a raise in proc comes back here as HostError
}
void libraryProcThatRaises() {
  Core_Raise(LSErrDocNoModify);
}

TEST_F(LibraryTest, ARaiseInsideAHostCallbackUnwindsHostFramesNormally) {
  host::HostTable table("TestCallbacks", 1, 2);
  // The slot holds the thunk, not slotCallingBack itself: the HostError leaving that function must
  // become a raise again before it reaches the library's handler below.
  table.set(1, reinterpret_cast<HFTEntry>(&host::Thunk<&slotCallingBack>::call));
  auto slot = reinterpret_cast<void (*)(LibraryProc)>(table.get(1));
  gDestroyed = 0;
  volatile LSErrorCode seen = 0;
  MI_DURING
  slot(&libraryProcThatRaises);
  MI_HANDLER
  seen = MI_ERRORCODE;
  MI_END_HANDLER
  EXPECT_EQ(seen, LSErrDocNoModify);
  EXPECT_EQ(gDestroyed, 1) << "the host's object was destroyed by normal unwinding";
}

TEST_F(LibraryTest, AnUnfilledSelectorRaisesNotImplementedNamingIt) {
  // A fresh interface table has every slot unfilled.
  auto table = host::makeInterfaceTable("Kel");
  // Looking up an unfilled slot succeeds; it is the call that raises, so only the call is guarded.
  auto getNull = reinterpret_cast<Kel_GetNull_proto>(table->get(Kel_GetNull_sel));
  volatile LSErrorCode seen = 0;
  MI_DURING
  getNull();
  MI_HANDLER
  seen = MI_ERRORCODE;
  MI_END_HANDLER
  ASSERT_EQ(seen, LSErrNotImplemented);
  EXPECT_EQ(host::errorMessage(LSErrNotImplemented), "not implemented: Kel selector 6");
}

// ---- the page holder ----

void holdAndLeave(PDPage page) {
  CSmartPDPage holder(page);
}

TEST_F(LibraryTest, PageHolderLeftNormallyReleasesItsPageOnce) {
  PDPage page = host::pdmodel::makeDetachedPage();
  // The holder takes over this one reference without a net addition of its own: 1 before, 0 after.
  ASSERT_EQ(host::pdmodel::pageRefCount(page), 1);
  holdAndLeave(page);
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 0);
  EXPECT_EQ(host::frameDepth(), 0u);
}

void holdAndRaise(PDPage page, LSErrorCode code) {
  CSmartPDPage holder(page);
  Core_Raise(code);
}

TEST_F(LibraryTest, PageHolderLeftByARaiseReleasesAndPassesTheSameCodeOn) {
  PDPage page = host::pdmodel::makeDetachedPage();
  volatile LSErrorCode seen = 0;
  MI_DURING
  holdAndRaise(page, LSErrGeneral);
  MI_HANDLER
  seen = MI_ERRORCODE;
  MI_END_HANDLER
  EXPECT_EQ(seen, LSErrGeneral);
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 0);
  EXPECT_EQ(host::frameDepth(), 0u);
}

TEST_F(LibraryTest, PageHolderAbsorbsAFailedRelease) {
  PDPage page = host::pdmodel::makeDetachedPage();
  // Makes the release in the holder's destructor raise. No guarded block surrounds holdAndLeave,
  // so the holder itself has to stop that raise.
  host::pdmodel::failNextPageRelease(LSErrGeneral);
  holdAndLeave(page);
  EXPECT_EQ(host::frameDepth(), 0u);
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 1) << "the failed release kept the page";
  PDModel_PageRelease(page);
}

TEST_F(LibraryTest, AssigningAPageReleasesTheOneHeld) {
  PDPage first = host::pdmodel::makeDetachedPage();
  PDPage second = host::pdmodel::makeDetachedPage();
  {
    CSmartPDPage holder(first);
    holder = second;
    // Checked while the holder is still in scope, so this release comes from the assignment, not
    // from the destructor.
    EXPECT_EQ(host::pdmodel::pageRefCount(first), 0);
    EXPECT_EQ(holder.get(), second);
  }
  EXPECT_EQ(host::pdmodel::pageRefCount(second), 0);
}

} // namespace
