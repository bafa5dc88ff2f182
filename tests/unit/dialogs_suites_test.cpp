// Acquiring the dialog-manager suites all at once on first use, and releasing them when the
// application will terminate.
#include "dialog_env.h"

#include "host/core/suites.h"
#include "host/core/table.h"
#include "host/core/thunk.h"
#include "host/view/windows.h"

#include <gtest/gtest.h>

namespace {

using namespace dialogtest;

// Reads the names from the live table, so the expected order follows the rows as they stand. The
// Unix host suite has no row of its own here, which is why the tests append its name after these.
std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  for (const QDMSuiteInfo& row : g_SuitesInfoArray)
    names.push_back(row.name);
  return names;
}

const LSSuiteService* noService() {
  return nullptr;
}

using SuitesTest = DialogTest;

TEST_F(SuitesTest, TheFirstAccessorAcquiresEverySuiteInTableOrderOnce) {
  host::suites::clear();
  host::dialogs::startDialogManager(); // offers the suites again, with a clean log
  ASSERT_EQ(host::view::suitesToAcquireCalls(), 0);
  EXPECT_NE(getQDMTracker(), nullptr);
  std::vector<std::string> expected = tableNames();
  expected.push_back(QDM_UNIX_HOST_SUITE_NAME);
  EXPECT_EQ(host::suites::acquireOrder(), expected);
  EXPECT_EQ(host::suites::acquireOrder()[14], "UIT Event Suite")
      << "the row's name is what is asked, whatever its accessor is called";
  EXPECT_EQ(host::view::suitesToAcquireCalls(), 1);
  EXPECT_EQ(host::view::suitesAcquiredCalls(), 1);
  EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_APP_WILL_TERMINATE), 1);
  for (const QDMSuiteInfo& row : g_SuitesInfoArray) {
    EXPECT_TRUE(row.acquired) << row.name;
    EXPECT_NE(*row.suite, nullptr) << row.name;
  }
  EXPECT_NE(getUnixHostSuite(), nullptr);

  // Later accessors and creations make no host call.
  const std::size_t asked = host::suites::acquireOrder().size();
  EXPECT_NE(getQDMDialog(), nullptr);
  CLudoQDMDialog::AcquireQDMSuites();
  EXPECT_EQ(host::suites::acquireOrder().size(), asked);
  EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_APP_WILL_TERMINATE), 1);
}

// The suite is withdrawn before the first accessor runs, so the single pass meets the refusal. The
// second call shows that a null pointer is not taken as "not asked yet": the request count stays
// at 1.
TEST_F(SuitesTest, ARefusedSuiteStaysNullAndIsNeverAskedForAgain) {
  host::suites::withdraw("UIT Slider Suite");
  EXPECT_EQ(getUITSliderSuite(), nullptr);
  EXPECT_EQ(getUITSliderSuite(), nullptr);
  EXPECT_EQ(host::suites::acquireCount("UIT Slider Suite"), 1);
  EXPECT_FALSE(g_SuitesInfoArray[29].acquired);
  EXPECT_NE(getUITTabSuite(), nullptr) << "a refusal does not stop the pass";
}

TEST_F(SuitesTest, WithoutASuiteServiceEveryAccessorAnswersNullAndCallsRaise) {
  // The slot must be replaced before the first accessor, because the pass runs only once. With no
  // service there is nothing to ask, yet the pass still sets gQDMSuitesAcquired.
  HOST_FILL(*host::registry().find("LudoViewLarkwort"), LudoViewLarkwort, SuiteService, noService);
  EXPECT_EQ(getQDMDialog(), nullptr);
  EXPECT_TRUE(CLudoQDMDialog::gQDMSuitesAcquired);
  EXPECT_EQ(getUnixHostSuite(), nullptr);
  // A dialog call through the missing suite is a clear error, not a call through null.
  EXPECT_EQ(testenv::raisedBy([] { QDMDialog_Show(nullptr, 1); }), LSErrNoSuite);
}

TEST_F(SuitesTest, TerminationReleasesEachAcquiredSuiteOnceInOrder) {
  host::view::notify(LV_NOTIFY_APP_WILL_TERMINATE);
  EXPECT_TRUE(host::suites::releaseOrder().empty()) << "nothing to release before acquiring";

  // The icon suite is the last row of the table. That is what lets pop_back below take it out of
  // the expected release order.
  host::suites::withdraw("QDM Icon Suite");
  ASSERT_NE(getQDMItem(), nullptr);
  host::view::notify(LV_NOTIFY_APP_WILL_TERMINATE);
  std::vector<std::string> expected = tableNames();
  expected.pop_back(); // the icon suite was refused, so it is not released
  expected.push_back(QDM_UNIX_HOST_SUITE_NAME);
  EXPECT_EQ(host::suites::releaseOrder(), expected);
  for (const QDMSuiteInfo& row : g_SuitesInfoArray)
    EXPECT_EQ(host::suites::outstanding(row.name), 0) << row.name;
  EXPECT_EQ(getQDMItem(), nullptr);
  EXPECT_EQ(getUnixHostSuite(), nullptr);
  // With N rows, N + 1 suites were asked for, counting the refused one and the Unix host suite,
  // while N were released. The accessors called after termination answer null and add no further
  // request.
  EXPECT_EQ(host::suites::acquireOrder().size(), expected.size() + 1) << "no second acquisition";
}

} // namespace
