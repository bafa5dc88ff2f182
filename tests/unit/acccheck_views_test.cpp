// The host view wrappers over the host's headless views.
#include "tests/support/plugin_env.h"

#include "host/view/panels.h"
#include "plugin/acccheck/CLVBaseView.h"
#include "plugin/shell/miHFT.h"

namespace {

// Drives the view wrappers CLVHTMLView and CLVBaseView against headless window views and checks
// what they answer without a view, with a live one and after its death. SetUp lets the library's
// own setup go first and then fills the global table pointer for the viewer's user interface. The
// tests attach a view with SetView, kill it through the host and then ask the same wrapper again.
class ViewWrapperTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    gLudoViewUserInterfaceHFT = Core_TableByAtom(Core_Atom("LudoViewUserInterface"), 0x60000);
  }
};

bool isZero(const LVRect& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

TEST_F(ViewWrapperTest, OperationsReachTheViewUntilItDies) {
  LVView v = host::view::makeWindowView(true);
  CLVHTMLView* w = new CLVHTMLView();
  EXPECT_EQ(w->GetView(), nullptr);
  EXPECT_TRUE(isZero(w->GetParentRect())) << "no view: the default rectangle";
  EXPECT_EQ(w->IsVisible(), 0);
  w->SetView(v);
  EXPECT_EQ(w->IsVisible(), 1);
  w->Show(0);
  EXPECT_EQ(w->IsSetVisible(), 0);
  w->Show(1);
  EXPECT_EQ(w->GetParentRect().right, 400);
  EXPECT_EQ(w->GetClientRect().bottom, 600);
  w->SetFocus(2);
  EXPECT_EQ(w->HasFocus(), 1);
  w->GoToURL("file:///r.html");
  LSPathName path = LudoSupport_PathFromDIString(nullptr, "/tmp/a b.html", nullptr);
  w->GoToFile(path);
  LudoSupport_PathRelease(nullptr, path);
  EXPECT_EQ(host::view::loadedAddresses(v),
            std::vector<std::string>({"file:///r.html", "file:///tmp/a%20b.html"}));

  // The wrapper outlives its view here: its queries must fall back to the answers they gave before
  // SetView, and GoToURL must return without raising an error.
  host::view::killView(v);
  EXPECT_EQ(w->GetView(), nullptr);
  EXPECT_EQ(w->IsVisible(), 0);
  EXPECT_TRUE(isZero(w->GetParentRect()));
  EXPECT_EQ(testenv::raisedBy([&] { w->GoToURL("file:///other.html"); }), 0u);
  EXPECT_EQ(w->GetParent(), nullptr);
  delete w;
}

TEST_F(ViewWrapperTest, TheDeathProcedureFollowsTheHeldViewAndIgnoresOthers) {
  LVView first = host::view::makeWindowView(false);
  LVView second = host::view::makeWindowView(false);
  CLVBaseView* w = new CLVBaseView();
  w->SetView(first);
  // The first argument, 5, must come back unchanged even though second is not the view held.
  EXPECT_EQ(CLVBaseView::MarkDeadCallback(5, second, w), 5);
  EXPECT_EQ(w->GetView(), first) << "another view's death changes nothing";
  w->SetView(second);
  host::view::killView(first);
  EXPECT_EQ(w->GetView(), second) << "the procedure left the old view";
  delete w;
  // The wrapper is gone: the view's death must not reach it.
  host::view::killView(second);
  EXPECT_FALSE(host::view::viewAlive(second));
}

} // namespace
