// Cabinets saved in the host's preferences last from one run to the next.
#include "host/cabinet/cabinet.h"
#include "host/core/table.h"
#include "host/text/text.h"
#include "host/view/cabprefs.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using testenv::LibraryTest;

// mkdtemp replaces the X's in place, so the template must be a writable array; the path is copied
// into the returned string before that array goes. The caller removes the directory.
std::string tempDir() {
  char tmpl[] = "/tmp/ludo-prefs-XXXXXX";
  return mkdtemp(tmpl);
}

TEST_F(LibraryTest, SavedCabinetsRoundTripThroughTheFile) {
  std::string dir = tempDir();
  // Neither conf nor ludo exists yet, so saving has to create the directories as well.
  std::string file = dir + "/conf/ludo/preferences";
  host::prefs::setPreferencesFile(file);
  // The agents' import step imports this table; here the test does.
  gLudoViewUserInterfaceHFT = host::registry().find("LudoViewUserInterface")->hft();

  LSCab options = LSExtra_CabNew();
  LSExtra_CabPutBool(options, "ShouldRepair", 1);
  LSExtra_CabPutInt(options, "NumOptions", 5);
  // Tabs separate the fields of a line in the file, so a text holding a tab and a backslash comes
  // back whole only if it is escaped on writing and restored on reading.
  LSExtra_CabPutText(options, "Note", host::text::fromUtf8("tab\there / back\\slash"));
  LSExtra_CabPutPointer(options, "ProgMon", "LSProgressMonitor", &dir, nullptr);
  LSCab selected = LSExtra_CabNew();
  LSExtra_CabPutInt(selected, "idcJavaScript", 1);
  LSExtra_CabPutCab(options, "SelectedOptions", selected);
  // An empty cabinet has no entries to bring it back, yet it must return as a cabinet and not as
  // null.
  LSExtra_CabPutCab(options, "Empty", LSExtra_CabNew());
  LudoViewUserInterface_PrefPutCab("ForeignDataCheck", "Options", options); // taken over

  host::prefs::setPreferencesFile(file); // forget what is in memory: read the file again
  LSCab back = LudoView_PrefGetCab("ForeignDataCheck", "Options");
  ASSERT_NE(back, nullptr);
  // The defaults passed here differ from the saved values, so a lost key cannot pass for a saved
  // one.
  EXPECT_EQ(LSExtra_CabGetBool(back, "ShouldRepair", 0), 1);
  EXPECT_EQ(LSExtra_CabGetInt(back, "NumOptions", 0), 5);
  EXPECT_EQ(host::text::toUtf8(LSExtra_CabGetText(back, "Note")), "tab\there / back\\slash");
  EXPECT_EQ(LSExtra_CabKnown(back, "ProgMon"), 0) << "pointers belong to the run that made them";
  EXPECT_EQ(LSExtra_CabGetInt(LSExtra_CabGetCab(back, "SelectedOptions"), "idcJavaScript", 0), 1);
  EXPECT_NE(LSExtra_CabGetCab(back, "Empty"), nullptr);
  LSExtra_CabDestroy(back);
  // A name never saved gives null, not an empty cabinet.
  EXPECT_EQ(LudoView_PrefGetCab("ForeignDataCheck", "Other"), nullptr);

  // The preferences file is process-wide state, so it is switched away before the directory is
  // deleted.
  host::prefs::setPreferencesFile("");
  std::string cleanup = "rm -rf " + dir;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

TEST_F(LibraryTest, ABrokenPreferencesFileIsReadAroundItsBadLines) {
  std::string dir = tempDir();
  std::string file = dir + "/preferences";
  {
    // The inner scope closes the stream, so the lines are on disk before the host reads them.
    std::ofstream f(file);
    // A good line has five tab-separated fields: section, cabinet, key, type and value. The first
    // line has no tabs and the last an unknown type.
    f << "garbage line\nSpaceReductionOptions\tAgentOptions\tKillBrokenBookmarks\tbool\t0\n"
      << "SpaceReductionOptions\tAgentOptions\tX\tweird\t1\n";
  }
  host::prefs::setPreferencesFile(file);
  LSCab back = LudoView_PrefGetCab("SpaceReductionOptions", "AgentOptions");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(LSExtra_CabGetBool(back, "KillBrokenBookmarks", 1), 0);
  // Just the bool is counted: X is dropped, not kept under some other type.
  EXPECT_EQ(LSExtra_CabNumKeys(back), 1);
  LSExtra_CabDestroy(back);
  host::prefs::setPreferencesFile("");
  unlink(file.c_str());
  rmdir(dir.c_str());
}

} // namespace
