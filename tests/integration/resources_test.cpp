// The real library's resources, read by the host as a dialog manager reads them.
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/resources.h"
#include "host/core/table.h"
#include "host/text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts the host and loads the real library afresh for each test, then reads its resources by two
// routes. Strings go through stringOf, which uses the function tables the host has registered,
// while raw resources go through host::resources, by module handle or by plug-in reference. The
// last test changes the reference's context and shows that both the string route and the lookup by
// reference depend on it.
class RealLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    host::startHost();
    plugin_ = std::make_unique<host::Plugin>(VETTLERS_PLUGIN_PATH);
    ASSERT_TRUE(plugin_->load());
  }
  void TearDown() override {
    // The library goes before the host stops. GoogleTest calls TearDown even when the ASSERT in
    // SetUp has failed, so this also cleans up after a failed load.
    plugin_.reset();
    host::stopHost();
  }
  std::unique_ptr<host::Plugin> plugin_;
};

// Asks the host for a key's string the way the library does: the plug-in reference, the
// string access of the "LW Access Suite", then LudoViewUserInterface 536.
std::string stringOf(const char* key) {
  auto* larkwort = host::registry().find("LudoViewLarkwort");
  auto service = reinterpret_cast<LudoViewLarkwort_SuiteService_proto>(
      larkwort->get(LudoViewLarkwort_SuiteService_sel))();
  const void* suite = nullptr;
  // EXPECT is used because ASSERT macros need a function returning void. The acquire is paired
  // with the release at the end.
  EXPECT_EQ(service->acquire(LW_ACCESS_SUITE_NAME, LW_ACCESS_SUITE_VERSION, &suite), 0);
  auto access = static_cast<const LWAccessSuite*>(suite);
  auto pluginRef = reinterpret_cast<LudoViewLarkwort_PluginRef_proto>(
      larkwort->get(LudoViewLarkwort_PluginRef_sel));
  auto getString = reinterpret_cast<LudoViewUserInterface_GetString_proto>(
      host::registry().find("LudoViewUserInterface")->get(LudoViewUserInterface_GetString_sel));
  LWStringAccess ref = nullptr;
  EXPECT_EQ(access->GetStringAccess(host::guarded([&] { return pluginRef(); }), &ref), 0);
  // The text starts with content so that an empty answer for an unknown key proves getString
  // overwrote it, rather than left it untouched.
  LSText text = host::text::make(u"stale");
  host::guarded([&] { getString(ref, key, text); });
  // The result is copied out before the text is destroyed.
  std::string out = host::text::toUtf8(text);
  host::text::destroy(text);
  service->release(LW_ACCESS_SUITE_NAME, LW_ACCESS_SUITE_VERSION);
  return out;
}

TEST_F(RealLibrary, TheHostReadsMessagesFromTheLoadedLibrary) {
  EXPECT_EQ(stringOf("$$$IDS_ACCLOGVIEWER_ALERT_OK"), "OK");
  EXPECT_EQ(stringOf("$$$IDS_ACCLOGVIEWER_PANEL_TITLE"), "Accessibility Report");
  EXPECT_EQ(stringOf("$$$IDS_UNIX_ABOUT_VERSION"), "7.0.8 May  7 2006");
  EXPECT_EQ(stringOf("$$$/Dialogs/SpaceAuditResults/BigPercent"), "100.0%");
  EXPECT_EQ(stringOf("IDS_LANGUAGE"), "ENU"); // the stored form is found as well
  EXPECT_EQ(stringOf("$$$IDS_NO_SUCH_MESSAGE"), "");
}

TEST_F(RealLibrary, ResourcesComeThroughTheExportedLookups) {
  void* module = plugin_->handle();
  auto panel = host::resources::find(module, "ZDCT", 10000);
  ASSERT_TRUE(panel.has_value());
  EXPECT_EQ(panel->size(), 110u);
  auto layout = host::resources::find(module, "exvw", 3);
  ASSERT_TRUE(layout.has_value());
  EXPECT_NE(layout->find("$$$/Dialogs/VirusCheckOptions"), std::string::npos);
  EXPECT_FALSE(host::resources::find(module, "EXVW", 10000).has_value());
  // The order is compared as well, and it is not sorted: 4 to 7 come before 1 to 3.
  EXPECT_EQ(host::resources::ids(module, "EXVW"), (std::vector<int32_t>{4, 5, 6, 7, 1, 2, 3}));
  LWPluginRef ref = host::resources::pluginOf(module);
  // layout was read by handle with the type in lower case; the same bytes here, by reference and
  // in upper case, show that neither difference changes what is found.
  EXPECT_EQ(host::resources::findForPlugin(ref, "EXVW", 3), layout);
  // A second load of the same library shares its handle; the first one stays readable.
  { host::Plugin again(VETTLERS_PLUGIN_PATH); }
  EXPECT_TRUE(host::resources::knownModule(module));
}

TEST_F(RealLibrary, AContextThatNamesNoLoadedModuleReadsNothing) {
  LWPluginRef ref = host::resources::pluginOf(plugin_->handle());
  // At first the context is the module's handle itself, in another type.
  EXPECT_EQ(host::resources::context(ref), reinterpret_cast<LWResourceContext>(plugin_->handle()));
  host::resources::setContext(ref, 0x1234);
  // The same key gives "OK" while the context still names the library.
  EXPECT_EQ(stringOf("$$$IDS_ACCLOGVIEWER_ALERT_OK"), "");
  EXPECT_FALSE(host::resources::findForPlugin(ref, "EXVW", 3).has_value());
  // Asked for directly, an unknown module throws, whereas the lookup through the reference above
  // only comes back empty.
  EXPECT_THROW(host::resources::find(reinterpret_cast<void*>(0x1234), "ZDCT", 10000),
               host::HostError);
}

} // namespace
