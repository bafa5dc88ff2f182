// The platform layer: wildcards and directory listings, the library's own folder, the
// language module, alerts with their buttons, the root window under X, resources by name,
// loopback network probes, locale texts and numbers.
#include "host/core/memory.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/view/alerts.h"
#include "host/view/platform.h"
#include "host/view/prefs.h"
#include "hostapi/resaccess.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miHFT.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/mdFile.h"
#include "plugin/util/mdUtils.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using testenv::LibraryTest;

// ---- wildcards ----

// The match as first written: recursive, trying the rest of the pattern at every offset.
bool referenceMatch(const char* name, const char* pattern, bool ignoreCase) {
  // Folds only the ASCII capitals, so 0xC9 and 0xE9 stay different even when case is ignored.
  auto fold = [&](char c) { return ignoreCase && c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  if (!*pattern) return !*name;
  // An empty name matches nothing but an empty pattern, not even "*".
  if (!*name) return false;
  for (;;) {
    if (*pattern == '*') {
      const std::size_t n = std::strlen(name);
      // k runs up to n, so the star may take the whole rest of the name. At k = 0 it takes
      // nothing, which is how "ab" matches "a*b".
      for (std::size_t k = 0; k <= n; ++k)
        if (referenceMatch(name + k, pattern + 1, ignoreCase)) return true;
      return false;
    }
    if (fold(*name) != fold(*pattern)) return false;
    ++name;
    ++pattern;
    // Reached after a matching character. If just one side is used up the match fails, even when
    // only a star is left: "a" does not match "a*", while "ab" does.
    if (!*name || !*pattern) return !*name && !*pattern;
  }
}

TEST(MatchNameTest, Cases) {
  // Pins down the less usual rules: '?' is an ordinary character, a final star needs at least one
  // character, and a pattern has to cover the whole name, so "x.pdf.bak" does not match "*.pdf".
  struct {
    const char* name;
    const char* pattern;
    bool ignoreCase;
    bool match;
  } cases[] = {
      {"Report.PDF", "*.pdf", true, true},
      {"Report.PDF", "*.pdf", false, false},
      {"a", "a*", true, false},
      {"ab", "a*", true, true},
      {"", "*", true, false},
      {"", "", true, true},
      {"a", "", true, false},
      {"abc", "a*c", false, true},
      {"abc", "a*b*c", false, true},
      {"abc", "a*c*", false, false},
      {"x.pdf.bak", "*.pdf", true, false},
      {"a?c", "a?c", false, true},
      {"abc", "a?c", false, false},
      {"ABC", "abc", false, false},
      {"\xc9t\xc9", "\xe9t\xe9", true, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(MatchName(c.name, c.pattern, c.ignoreCase) != 0, c.match)
        << '"' << c.name << "\" against \"" << c.pattern << '"';
}

TEST(MatchNameTest, AgreesWithTheRecursiveMatchOnEveryShortNameAndPattern) {
  std::vector<std::string> names{""}, patterns{""};
  // The list grows while it is walked: each string shorter than five is extended by every letter,
  // which gives 1 + 2 + 4 + 8 + 16 + 32 = 63 names and, in the next loop, 364 patterns. With both
  // case settings that makes 45864 comparisons. Names use 'B' and patterns 'b', so that ignoring
  // case makes a difference.
  for (std::size_t k = 0; k < names.size() && names[k].size() < 5; ++k)
    for (char c : {'a', 'B'})
      names.push_back(names[k] + c);
  for (std::size_t k = 0; k < patterns.size() && patterns[k].size() < 5; ++k)
    for (char c : {'a', 'b', '*'})
      patterns.push_back(patterns[k] + c);
  for (auto& n : names)
    for (auto& p : patterns)
      for (bool ignoreCase : {false, true})
        ASSERT_EQ(MatchName(n.c_str(), p.c_str(), ignoreCase) != 0,
                  referenceMatch(n.c_str(), p.c_str(), ignoreCase))
            << '"' << n << "\" against \"" << p << "\" ignoreCase " << ignoreCase;
}

TEST(MatchNameTest, ManyStarsDoNotTakeExponentialTime) {
  // The recursive match tries about 10^10 splits here before it gives up.
  const std::string name(80, 'a');
  // The name has no 'b', so no way of sharing it out among the eleven stars can succeed; a matcher
  // that tries them all would hang here.
  EXPECT_FALSE(MatchName(name.c_str(), "*a*a*a*a*a*a*a*a*a*a*b", false));
  EXPECT_TRUE(MatchName((name + "b").c_str(), "*a*a*a*a*a*a*a*a*a*a*b", false));
}

// ---- directories ----

class PlatformTest : public LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // mkdtemp writes the final name over the six X, so this has to be an array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/vettlers-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The library keeps its root window and button labels for the process: start each test
    // with a fresh window, whose labels are asked of this test's host again.
    mdInitUtils();
  }
  void TearDown() override {
    // Removes the plain files of the folder but goes into no subfolder. A test that makes one must
    // remove it itself, or the rmdir below fails.
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
          ::unlink((dir_ + "/" + e->d_name).c_str());
      ::closedir(d);
    }
    ::rmdir(dir_.c_str());
    ::unsetenv("LUDO_LANG");
    ::unsetenv("LUDO_PLUGIN_PARENTLESS_ROOT");
    // The plug-in path, the resource handle and the two environment variables outlive a test, so
    // they are put back before the next one starts.
    host::view::forgetPluginPath(gExtensionID);
    mdSetLocaleDependentResourceHandle(0);
    LibraryTest::TearDown();
  }
  // The temporary stream is closed at the end of the statement, so the file is on disk when the
  // function returns.
  void touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  std::string dir_;
};

TEST_F(PlatformTest, ReadDirOfSeventyMatchingFilesTakesTwoBlocksOfSlots) {
  // The names alternate between .pdf and .PDF, and the search for "*.pdf" has to find both.
  for (int i = 0; i < 70; ++i)
    touch("doc" + std::to_string(i) + (i % 2 ? ".pdf" : ".PDF"));
  touch("notes.txt");
  // Counted before the listing, so that the last check shows mdCloseDir gave back everything the
  // listing took.
  const std::size_t blocks = host::liveBlocks();
  mdDirIterator it{};
  std::set<std::string> seen;
  // mdReadDir both gathers the names and hands out the first one; mdReadNext gives the others. The
  // set copies them, since they belong to the iterator.
  for (const char* e = mdReadDir(dir_.c_str(), "*.pdf", &it); e; e = mdReadNext(&it))
    seen.insert(e);
  EXPECT_EQ(it.count, 70u);
  // Seventy names do not fit 64 slots, so the capacity is two blocks of 64.
  EXPECT_EQ(it.capacity, 128u);
  EXPECT_EQ(it.position, 70u);
  ASSERT_EQ(seen.size(), 70u);
  // The entries carry the folder in front and keep the case of the file name.
  EXPECT_EQ(seen.count(dir_ + "/doc7.pdf"), 1u);
  EXPECT_EQ(seen.count(dir_ + "/doc8.PDF"), 1u);
  EXPECT_EQ(mdReadNext(&it), nullptr);
  mdCloseDir(&it);
  EXPECT_EQ(it.entries, nullptr);
  EXPECT_EQ(it.count + it.capacity + it.position, 0u);
  EXPECT_EQ(host::liveBlocks(), blocks);
}

TEST_F(PlatformTest, ReadDirOfAMissingDirectoryOrWithoutMemoryAnswersNothing) {
  mdDirIterator it{};
  EXPECT_EQ(mdReadDir((dir_ + "/missing").c_str(), "*", &it), nullptr);
  EXPECT_EQ(it.count, 0u);
  // Closing is allowed after a listing that failed.
  mdCloseDir(&it);

  for (int i = 0; i < 5; ++i)
    touch("f" + std::to_string(i));
  const std::size_t blocks = host::liveBlocks();
  // Makes an early, a second and a later allocation fail, so that there is sometimes nothing and
  // sometimes a partly filled list to free. The same iterator is used again each time, so each
  // failure must leave it empty.
  for (unsigned failing : {1u, 2u, 4u}) {
    host::failAllocation(failing);
    EXPECT_EQ(mdReadDir(dir_.c_str(), "f*", &it), nullptr) << "allocation " << failing;
    // Switched off before the checks, so that a later allocation does not fail by accident.
    host::failAllocation(0);
    EXPECT_EQ(it.count, 0u);
    EXPECT_EQ(it.entries, nullptr);
    EXPECT_EQ(host::liveBlocks(), blocks) << "what was gathered is freed";
  }
  EXPECT_EQ(mdChdir(nullptr), -1);
}

// ---- the library's own file ----

TEST_F(PlatformTest, AppDirIsTheFolderOfTheLibrarysFile) {
  host::view::setPluginPath(gExtensionID, "/opt/ludo/plug_ins/vettlers.so");
  char out[64];
  mdGetAppDir(out, sizeof out);
  EXPECT_STREQ(out, "/opt/ludo/plug_ins");
  char small[10];
  // The folder has 18 characters and needs 19 bytes with the terminator, against the 10 given
  // here. The answer is an empty string, as half a path could name another folder.
  mdGetAppDir(small, sizeof small);
  EXPECT_STREQ(small, "") << "a folder that does not fit is not cut";
  LSPathName p = miCreatePathNameOfPluginBinary();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(host::files::pathOf(p), "/opt/ludo/plug_ins/vettlers.so");
  // The path name was made for the caller, who has to release it.
  LudoSupport_PathRelease(nullptr, p);

  // A bare name is resolved against the working folder: in this test's own empty folder it
  // names no file, and stays a name without a folder.
  char* before = ::getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  // The path is set while the empty folder is the working folder, because that is when a bare name
  // is looked up.
  host::view::setPluginPath(gExtensionID, "vettlers.so");
  const int back = ::chdir(before);
  ::free(before);
  // Checked only after the way back has been tried and the buffer freed, so a failure here leaks
  // nothing.
  ASSERT_EQ(back, 0);
  mdGetAppDir(out, sizeof out);
  EXPECT_STREQ(out, "");
  host::view::forgetPluginPath(gExtensionID);
  mdGetAppDir(out, sizeof out);
  EXPECT_STREQ(out, "") << "the host does not know the library";
  EXPECT_EQ(miCreatePathNameOfPluginBinary(), nullptr);
}

// ---- the language module ----

class LanguageTest : public PlatformTest {
protected:
  void SetUp() override {
    PlatformTest::SetUp();
    const std::string module = VETTLERS_LANG_MODULE;
    // Names a library file beside the language module, since the module is looked for in the
    // library's own folder.
    host::view::setPluginPath(gExtensionID, module.substr(0, module.rfind('/')) + "/vettlers.so");
    // Opening the same file again gives the same handle, so the test's handle can be compared with
    // the one the library finds.
    fra_ = ::dlopen(VETTLERS_LANG_MODULE, RTLD_NOW);
    ASSERT_NE(fra_, nullptr);
  }
  void TearDown() override {
    ::dlclose(fra_);
    PlatformTest::TearDown();
  }
  // Puts three letters into one number, the first one highest: "FRA" is 0x465241.
  static int32_t packed(const char* code) { return (code[0] << 16) | (code[1] << 8) | code[2]; }
  uintptr_t fra() const { return reinterpret_cast<uintptr_t>(fra_); }
  void* fra_ = nullptr;
};

TEST_F(LanguageTest, PreferenceChoosesTheModule) {
  struct {
    int32_t preference;
    bool french;
  } cases[] = {
      {packed("FRA"), true},  {packed("ENU"), false},
      {packed("DEU"), false}, // no such module
      {packed("AAA"), false}, {0, false},
  };
  for (auto& c : cases) {
    host::prefs::setInt("LVPrivate", "UnixLanguageStartup", c.preference);
    // Run again for each preference in the same process: after French, the next case has to come
    // back to the library's own handle.
    EXPECT_EQ(mdCommonInit(), 1);
    EXPECT_EQ(mdGetLocaleDependentResourceHandle(), c.french ? fra() : gHandle)
        << std::hex << c.preference;
  }
  host::prefs::setInt("LVPrivate", "UnixLanguageStartup", 0);
  ::setenv("LUDO_LANG", "DEU", 1);
  // There is no module for the DEU set in the environment, so getting French shows that the
  // preference was used.
  host::prefs::setInt("LVPrivate", "UnixLanguageStartup", packed("FRA"));
  mdInit();
  EXPECT_EQ(mdGetLocaleDependentResourceHandle(), fra()) << "the preference comes first";
}

TEST_F(LanguageTest, LudoLangIsTakenOnlyWhenItIsALanguageCode) {
  ::setenv("LUDO_LANG", "FRA", 1);
  mdCommonInit();
  EXPECT_EQ(mdGetLocaleDependentResourceHandle(), fra());

  const std::string longValue(5000, 'F');
  // Each value differs from the plain code by a path, by lower case, by a trailing space or by its
  // length, and has to be refused as a whole instead of being trimmed.
  for (const std::string& value : std::vector<std::string>{
           "FRA/../FRA", "../FRA", "/tmp/vettlers.FRA", "fra", "FRA ", longValue}) {
    ::setenv("LUDO_LANG", value.c_str(), 1);
    // Captured for this one call and read before the checks, so that their own output does not get
    // mixed in.
    testing::internal::CaptureStderr();
    mdCommonInit();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mdGetLocaleDependentResourceHandle(), gHandle) << value.substr(0, 40);
    EXPECT_NE(said.find("LUDO_LANG is not one of the language codes"), std::string::npos);
  }
  ::unsetenv("LUDO_LANG");
  // With the variable gone the library's own handle is in use again.
  mdCommonInit();
  EXPECT_EQ(mdGetLocaleDependentResourceHandle(), gHandle);
}

// ---- alerts ----

TEST_F(PlatformTest, AlertButtonsAndAnswers) {
  // The host answers with the position of the button, counted from 1, and the result names its
  // meaning: 1 for OK, 2 for Cancel, 3 for No, 4 for Yes. So Cancel is 2 both as the second button
  // and as the third. The unknown set 7 has no buttons and gives 0.
  struct {
    int buttons;
    int32_t hostAnswer;
    int result;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 1, 1, {"OK"}},
      {1, 1, 1, {"OK", "Cancel"}},
      {1, 2, 2, {"OK", "Cancel"}},
      {2, 1, 4, {"Yes", "No"}},
      {2, 2, 3, {"Yes", "No"}},
      {3, 1, 4, {"Yes", "No", "Cancel"}},
      {3, 2, 3, {"Yes", "No", "Cancel"}},
      {3, 3, 2, {"Yes", "No", "Cancel"}},
      {7, 1, 0, {}},
  };
  for (auto& c : cases) {
    host::view::clearAlerts();
    // The answer has to wait in the queue before the alert is shown, since the call returns only
    // with a result.
    host::view::queueAlertAnswer(c.hostAnswer);
    EXPECT_EQ(mdAlertText(nullptr, 0, c.buttons, "Go on?"), c.result)
        << "buttons " << c.buttons << " answer " << c.hostAnswer;
    ASSERT_EQ(host::view::alertsSeen().size(), 1u);
    EXPECT_EQ(host::view::alertsSeen()[0].buttons, c.labels) << "buttons " << c.buttons;
    EXPECT_EQ(host::view::alertsSeen()[0].message, "Go on?");
  }
  // Pairs of the icon asked for and the one the host gets. Both 1 and 3 arrive as 3, and values
  // outside 0 to 3 arrive as 0.
  const int32_t icons[][2] = {{0, 1}, {1, 3}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}};
  for (auto& i : icons) {
    host::view::clearAlerts();
    mdAlertText(nullptr, i[0], 0, "x");
    EXPECT_EQ(host::view::alertsSeen().at(0).icon, i[1]) << "icon " << i[0];
  }
  host::view::clearAlerts();
  EXPECT_EQ(mdAlertText(nullptr, 0, 1, nullptr), 0) << "the host refused: no answer";
}

TEST_F(PlatformTest, FormattedAlertsAreCutToTheirBuffer) {
  host::view::clearAlerts();
  const std::string longText(5000, 'w');
  EXPECT_EQ(mdAlertStr(nullptr, 0, 0, "%s and %d", longText.c_str(), 7), 1);
  ASSERT_EQ(host::view::alertsSeen().size(), 1u);
  // The buffer holds 2050 bytes, so 2049 characters and the terminator fit, and the " and 7" at
  // the end is lost. The alert is still shown and answered.
  EXPECT_EQ(host::view::alertsSeen()[0].message, longText.substr(0, 2049));

  host::view::clearAlerts();
  mdAlertStr(nullptr, 0, 0, "%d files in %s", 70, "/tmp");
  EXPECT_EQ(host::view::alertsSeen().at(0).message, "70 files in /tmp");

  char text[2050];
  ASSERT_NE(mdGetString(IDS_LANGUAGE, text, sizeof text), nullptr);
  host::view::clearAlerts();
  mdAlert(0, 0, IDS_LANGUAGE);
  EXPECT_EQ(host::view::alertsSeen().at(0).message, text) << "the message id's text";
}

// ---- the root window under X ----

class RootWindowTest : public PlatformTest {
protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // A skip in SetUp leaves out the test body, but TearDown still runs and cleans up what
    // PlatformTest::SetUp made.
    if (!host::view::gtkMainWidget()) GTEST_SKIP() << "no X display";
  }
};

bool decorationsOff(GtkWidget* w) {
  GdkWMDecoration d;
  // GDK answers false when no decorations were ever set and then leaves d unfilled, so d may be
  // read only after a true answer.
  return gdk_window_get_decorations(gtk_widget_get_window(w), &d) && d == 0;
}

TEST_F(RootWindowTest, RootWindowIsAHiddenCentredOnePixelWindow) {
  GtkWidget* root = mdInitUtils();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, rootWidget);
  EXPECT_TRUE(GTK_IS_WINDOW(root));
  EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(root)), GTK_WINDOW_TOPLEVEL);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(root)), nullptr);
  // Realised but not visible: the window exists on the X server, so it has an id and can take the
  // decoration setting, yet the user sees nothing.
  EXPECT_TRUE(gtk_widget_get_realized(root));
  EXPECT_FALSE(gtk_widget_get_visible(root));
  gint w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(root), &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  GtkWindowPosition position;
  g_object_get(root, "window-position", &position, nullptr);
  EXPECT_EQ(position, GTK_WIN_POS_CENTER);
  EXPECT_TRUE(decorationsOff(root));

  ::setenv("LUDO_PLUGIN_PARENTLESS_ROOT", "", 1);
  GtkWidget* decorated = mdInitUtils();
  ASSERT_NE(decorated, nullptr);
  // An empty value already counts, so the variable is tested for being set and not for what it
  // says.
  EXPECT_FALSE(decorationsOff(decorated)) << "set, whatever its value: decorations stay";
}

TEST_F(RootWindowTest, XDisplayWindowAndScreenOfWidgets) {
  GtkWidget* main = static_cast<GtkWidget*>(Unix_MainWidget());
  ASSERT_NE(main, nullptr);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  EXPECT_EQ(gtk_widget_get_xdisplay(main), display);
  EXPECT_EQ(gtk_widget_get_xwindow(main), GDK_WINDOW_XID(gtk_widget_get_window(main)));
  EXPECT_EQ(gtk_widget_get_xscreen(main), DefaultScreenOfDisplay(display));

  // A widget not yet realised is realised first; a layout answers its bin window.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(window), layout);
  // The window was never shown, so it has no X window until this call realises it.
  EXPECT_NE(gtk_widget_get_xwindow(window), 0u);
  EXPECT_TRUE(gtk_widget_get_realized(window));
  const unsigned long bin = gtk_widget_get_xwindow(layout);
  EXPECT_EQ(bin, GDK_WINDOW_XID(gtk_layout_get_bin_window(GTK_LAYOUT(layout))));
  // A layout has two windows, an outer one and a larger inner one that its children are placed in.
  // The two ids must differ, or the check above would prove nothing.
  EXPECT_NE(bin, GDK_WINDOW_XID(gtk_widget_get_window(layout)));
  // Destroys the layout too, since it is a child of the window.
  gtk_widget_destroy(window);
}

TEST_F(RootWindowTest, ButtonLabelsComeFromTheHostOnceTheRootWindowExists) {
  host::view::setButtonLabel("lvYesButton", "Oui");
  host::view::setButtonLabel("lvNoButton", "Non");
  // The labels set above are asked for only after this call. The fixture has already made a root
  // window, and a new one makes the library forget earlier labels.
  ASSERT_NE(mdInitUtils(), nullptr);
  host::view::clearAlerts();
  mdAlertText(nullptr, 0, 3, "Enregistrer ?");
  // No label was set for Cancel, so its built-in text appears beside the two from the host.
  EXPECT_EQ(host::view::alertsSeen().at(0).buttons,
            (std::vector<std::string>{"Oui", "Non", "Cancel"}));
  host::view::setButtonLabel("lvYesButton", "Ja");
  EXPECT_STREQ(GetButtonString(2), "Oui") << "a label once found is kept";
  // A number without a button gives an empty string, not null.
  EXPECT_STREQ(GetButtonString(4), "");
}

// ---- resources by name ----

std::string fileBytes(const std::string& name) {
  return testenv::slurp(std::string(VETTLERS_SOURCE_DIR) + "/host/resaccess/data/" + name);
}

TEST_F(PlatformTest, DataResourcesByNameHash) {
  // The hash starts at 5381, multiplies by 33 and adds each byte. The ids stored in the library
  // depend on it, so another hash would find nothing.
  EXPECT_EQ(g_str_hash("a"), 5381u * 33 + 'a') << "the hash the resource ids are made with";
  uint32_t size = 0;
  EXPECT_EQ(mdGetDataFromName("VettlersN.png", &size), nullptr) << "no resource module yet";

  mdSetLocaleDependentResourceHandle(gHandle);
  const std::size_t blocks = host::liveBlocks();
  // The two names have different extensions, so both kinds of resource are looked up.
  for (const char* name : {"VettlersN.png", "Vettlers.bundle"}) {
    const std::string expected = fileBytes(name);
    ASSERT_FALSE(expected.empty());
    void* data = mdGetDataFromName(name, &size);
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(std::string(static_cast<char*>(data), size), expected);
    // The data is a copy for the caller, who frees it; the count of blocks at the end depends on
    // that.
    LudoSupport_Free(data);
  }
  // Near misses: another extension, another stem, no stem, no dot and another case. The name has
  // to match exactly.
  for (const char* name : {"VettlersN.txt", "Vettlers.png", "png", ".png", "VettlersN.PNG"})
    EXPECT_EQ(mdGetDataFromName(name, &size), nullptr) << name;
  EXPECT_EQ(host::liveBlocks(), blocks);

  const uintptr_t module = gHandle;
  const QrvResource* r = QrvFindResource(module, g_str_hash("VettlersH.png"), "PNGI", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(QrvSizeofResource(module, r), fileBytes("VettlersH.png").size());
  // The id alone is not enough: the same hash under another type finds nothing, and neither does a
  // name that does not belong to the hash.
  EXPECT_EQ(QrvFindResource(module, g_str_hash("VettlersH.png"), "BNDL", nullptr), nullptr);
  EXPECT_EQ(QrvFindResource(module, g_str_hash("VettlersH.png"), "PNGI", "VettlersD.png"), nullptr);
  // The pointer leads to a local number and not to a resource record, so the library has to
  // recognise its own records by their address before it reads one.
  EXPECT_EQ(QrvLoadResource(module, reinterpret_cast<const QrvResource*>(&size)), nullptr)
      << "a record the library did not hand out";
}

TEST_F(PlatformTest, IconStreamReadsTheResourceOnFirstUse) {
  mdSetLocaleDependentResourceHandle(gHandle);
  const std::size_t blocks = host::liveBlocks();
  const std::size_t streams = host::files::liveStreams();
  EXPECT_EQ(mdGetIconDataFromName("Missing.png"), nullptr);

  LSStm stm = mdGetIconDataFromName("VettlersD.png");
  ASSERT_NE(stm, nullptr);
  std::string read;
  char chunk[10];
  // Reads ten bytes at a time, so the stream must keep its place between calls. A result of 0 ends
  // the loop.
  for (int32_t n; (n = LudoSupport_StreamRead(chunk, 1, sizeof chunk, stm)) > 0;)
    read.append(chunk, n);
  EXPECT_EQ(read, fileBytes("VettlersD.png"));
  LudoSupport_StreamClose(stm);

  LSStm unread = mdGetIconDataFromName("Vettlers.bundle");
  ASSERT_NE(unread, nullptr);
  // Closed without a read, so the resource was never loaded; what the stream kept for a later read
  // still has to be freed.
  LudoSupport_StreamClose(unread);
  EXPECT_EQ(host::liveBlocks(), blocks) << "data, names and states are freed";
  EXPECT_EQ(host::files::liveStreams(), streams);

  // The resource went away between the stream's making and its first read.
  LSStm orphan = mdGetIconDataFromName("VettlersN.png");
  ASSERT_NE(orphan, nullptr);
  // The name was checked when the stream was made, but the data is fetched only at the first read.
  // With the handle gone by then, the read gives 0 bytes instead of failing.
  mdSetLocaleDependentResourceHandle(0);
  EXPECT_EQ(LudoSupport_StreamRead(chunk, 1, sizeof chunk, orphan), 0);
  LudoSupport_StreamClose(orphan);
  EXPECT_EQ(host::liveBlocks(), blocks);
}

// Claims one byte more than it was asked for and writes none, to see whether the stream believes
// its handler.
int32_t tooMany(char*, int32_t count, void*) {
  return count + 1;
}

TEST_F(PlatformTest, ProcedureStreamsCheckTheirHandler) {
  LSStmHandlerRec small{};
  // The record states its own size, and the host compares it before it uses the handlers behind
  // it.
  small.size = 24;
  small.read = &tooMany;
  EXPECT_EQ(testenv::raisedBy([&] { LudoSupport_ProcReadStream(&small, nullptr); }),
            LSErrBadParameter)
      << "a record shorter than the host's";
  LSStmHandlerRec h{};
  h.size = sizeof h;
  h.read = &tooMany;
  LSStm stm = LudoSupport_ProcReadStream(&h, nullptr);
  char buffer[4];
  // An answer past the count is taken as the count: nothing beyond the buffer counts as read.
  EXPECT_EQ(LudoSupport_StreamRead(buffer, 1, 4, stm), 4);
  LudoSupport_StreamClose(stm);
}

// ---- network ----

int openDescriptors() {
  // Also counts the entries "." and ".." and the descriptor that reads the folder itself. These
  // are the same at each call, so only the difference between two counts means something.
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d))
      ++n;
    ::closedir(d);
  }
  return n;
}

// A loopback socket bound to a free port; listening when asked.
int loopbackSocket(bool listening, uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which lets the system choose a free one; getsockname then tells
  // which it was.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  if (listening && ::listen(fd, 16) != 0) return -1;
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

TEST_F(PlatformTest, CanConnectToALoopbackListenerAndNotToAClosedPort) {
  uint16_t open = 0, closed = 0;
  const int listener = loopbackSocket(true, &open);
  ASSERT_GE(listener, 0);
  // Bound only to obtain a port number that nobody else uses, and closed again before the probes.
  const int unused = loopbackSocket(false, &closed);
  ASSERT_GE(unused, 0);
  ::close(unused); // nothing listens there now

  // Taken after the spare socket is closed and while the listener is open, which is also how
  // things stand at the second count.
  const int before = openDescriptors();
  // Eight rounds of one success and one refusal: a descriptor left open on either way would add up
  // to at least eight.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(mdNetworkCanConnect("127.0.0.1", open, 5000));
    EXPECT_FALSE(mdNetworkCanConnect("127.0.0.1", closed, 5000));
  }
  // None of these is an address in four parts, so they fail without a connection being tried.
  for (const char* bad : {"not an address", "", "127.0.0.1.5"})
    EXPECT_FALSE(mdNetworkCanConnect(bad, open, 100)) << bad;
  EXPECT_FALSE(mdNetworkCanConnect(nullptr, open, 100));
  EXPECT_EQ(openDescriptors(), before) << "every probe closed its socket";
  ::close(listener);
}

// Does nothing; only its address matters, to recognise the handler again afterwards.
void noAlarm(int) {}

TEST_F(PlatformTest, ResolvingLeavesSignalsAndTheAlarmAlone) {
  struct sigaction mine {
  }, old{}, after{};
  // Stands for a handler and an alarm that the host process already uses. A lookup that limits its
  // time with SIGALRM would replace both.
  mine.sa_handler = &noAlarm;
  ::sigaction(SIGALRM, &mine, &old);
  ::alarm(1000);
  const int before = openDescriptors();
  // Without a limit (0) only a numeric name, which needs no lookup, so the test stays bounded.
  const struct {
    const char* host;
    uint32_t seconds;
  } cases[] = {{"localhost", 5}, {"127.0.0.1", 5}, {"127.0.0.1", 0}};
  for (auto& c : cases) {
    // Filled beforehand, so that the check shows the buffer was written. Sixteen bytes hold the
    // longest address of four numbers with its terminator.
    char out[16] = "junk";
    EXPECT_TRUE(mdNetworkResolveHostname(c.host, out, c.seconds)) << c.host << ' ' << c.seconds;
    EXPECT_STREQ(out, "127.0.0.1");
  }
  char out[16] = "junk";
  EXPECT_FALSE(mdNetworkResolveHostname(nullptr, out, 1));
  // A failure empties the buffer instead of leaving the old text in it.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(openDescriptors(), before);
  ::sigaction(SIGALRM, &old, &after);
  // after holds the handler that was in place just before the old one was put back.
  EXPECT_EQ(after.sa_handler, &noAlarm) << "the process's handler stayed";
  // Cancels the alarm, so it cannot go off in a later test, and answers the seconds it had left of
  // the 1000.
  const unsigned left = ::alarm(0);
  EXPECT_GT(left, 900u) << "the process's alarm stayed armed";
}

// ---- texts and numbers ----

TEST_F(PlatformTest, AtofReadsWithTheInterfaceSeparator) {
  // With a comma as separator the point still works, so "1.5" and "2,25" are both read. With a
  // point the comma ends the number: "1,5" gives 1. Only the first separator counts, and "1.5,2"
  // stops at 1.5.
  struct {
    char separator;
    const char* text;
    double value;
  } cases[] = {
      {'.', "1.5", 1.5}, {'.', "1,5", 1.0},   {'.', "-2.25e2", -225.0},
      {',', "1.5", 1.5}, {',', "2,25", 2.25}, {',', "1.5,2", 1.5},
      {',', "abc", 0.0}, {',', "3", 3.0},     {',', "  7.5x", 7.5},
  };
  for (auto& c : cases) {
    host::view::setDecimalSeparator(c.separator);
    EXPECT_DOUBLE_EQ(mdAtof(c.text), c.value) << c.separator << ' ' << c.text;
  }
  // The separator is a setting of the host, so it is put back for what follows.
  host::view::setDecimalSeparator('.');
  EXPECT_DOUBLE_EQ(mdAtof(nullptr), 0.0);
}

TEST_F(PlatformTest, LocaleConversionsFallBackToACopy) {
  // The tests run in the C locale, whose character set is ASCII.
  const std::size_t blocks = host::liveBlocks();
  struct {
    char* (*convert)(const char*);
    const char* in;
  } cases[] = {{&unix_locale_from_utf8, "plain"},
               {&unix_locale_from_utf8, "caf\xc3\xa9"},
               {&unix_locale_to_utf8, "plain"},
               {&unix_locale_to_utf8, "caf\xe9"}};
  for (auto& c : cases) {
    // The caller gets a new block whether the text was converted or only copied, and frees it in
    // the same way.
    char* out = c.convert(c.in);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.in) << "converted or copied";
    LudoSupport_Free(out);
  }
  EXPECT_EQ(unix_locale_from_utf8(nullptr), nullptr);
  EXPECT_EQ(unix_locale_to_utf8(nullptr), nullptr);
  EXPECT_EQ(host::liveBlocks(), blocks);
}

TEST(PlatformTextTest, CommandLineTest) {
  // Refused are characters that mean something to a shell and bytes that are not valid UTF-8: a
  // lone 0xE9 fails, while the same letter as C3 A9 passes below.
  for (const char* s : {";", "`", "$", ">", "<", "|", "'", "{", "}", "*", "?", "&", "a;b", "`id`",
                        "\xff\xfe", "caf\xe9"})
    EXPECT_FALSE(mdIsCommandLineSafe(s)) << s;
  // Not a shell test: these pass, as the list is all it looks for.
  for (const char* s : {"report-1.pdf", "", "caf\xc3\xa9", "a\nb", "\"x\"", "-rf"})
    EXPECT_TRUE(mdIsCommandLineSafe(s)) << s;
  // Null is refused, unlike an empty string.
  EXPECT_FALSE(mdIsCommandLineSafe(nullptr));
}

TEST(PlatformTextTest, SmallHelpers) {
  // The result is exactly -1, 0 or 1. Bytes compare as signed, so 0xE9, which is -23, comes before
  // 'z', and letters outside ASCII are not folded. A longer string comes after its own beginning
  // even if the next byte is negative, as "z\xe9" against "Z" shows.
  struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {{"abc", "ABD", -1},   {"ABC", "abc", 0},   {"ab", "abc", -1},
               {"abc", "ab", 1},     {"", "", 0},         {"\xe9", "z", -1},
               {"Zeta", "alpha", 1}, {"\xe9", "\xc9", 1}, {"z\xe9", "Z", 1}};
  for (auto& c : cases)
    EXPECT_EQ(mdStricmp(c.a, c.b), c.order) << c.a << " " << c.b;

  // The dashes show what was not written: two pairs are swapped, the fifth place keeps its dash
  // and the terminator stays.
  char dst[6] = "-----";
  mdSwab("abcde", dst, 5);
  EXPECT_STREQ(dst, "badc-") << "an odd last byte is not copied";
  char inPlace[5] = "abcd";
  // Source and target are the same, so both bytes of a pair have to be read before either is
  // written.
  mdSwab(inPlace, inPlace, 4);
  EXPECT_STREQ(inPlace, "badc");

  EXPECT_EQ(mdGetSystemScrollWidth(), 15);
  EXPECT_EQ(mdGetBitmap(), nullptr);
  EXPECT_EQ(mdGetIconBundle(), nullptr);
  EXPECT_EQ(mdGetBitmapSize(), 0);
  EXPECT_EQ(mdGetIconDataFromID(), nullptr);
  PDColorValue white{}, black{};
  EXPECT_EQ(mdGetSystemHighlightColor(&white, true), 1);
  EXPECT_EQ(mdGetSystemHighlightColor(&black, false), 1);
  EXPECT_EQ(white.space, PDColorSpaceRGB);
  // The colour parts are fixed numbers with 16 fraction bits, so 0x10000 is 1.0, full intensity:
  // true gives white and false gives black.
  EXPECT_EQ(white.value[0], 0x10000);
  EXPECT_EQ(white.value[2], 0x10000);
  EXPECT_EQ(black.space, PDColorSpaceRGB);
  EXPECT_EQ(black.value[1], 0);
  testing::internal::CaptureStderr();
  mdOutputDebugString("to the log\n");
  // The text goes to stderr just as it is, without a prefix or a second line end.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the log\n");
}

} // namespace
