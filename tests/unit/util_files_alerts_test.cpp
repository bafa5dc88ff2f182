// Temporary files and alerts through the host.
#include "host/core/error.h"
#include "host/files/paths.h"
#include "host/view/alerts.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/mdFile.h"
#include "plugin/util/mdUtils.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testenv::LibraryTest;

bool isFolder(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(LibraryTest, TempFileLivesAloneInAFolderOfItsOwn) {
  std::size_t paths = host::files::livePaths();
  LSPathName p = miCreateTempFile("reports/Report 1.html");
  ASSERT_NE(p, nullptr);
  const std::string path = host::files::pathOf(p);
  EXPECT_EQ(path.substr(path.size() - 14), "/Report 1.html");
  const std::string folder = path.substr(0, path.size() - 14);
  EXPECT_TRUE(isFolder(folder));
  EXPECT_EQ(folder.substr(folder.size() - 4), ".dir");
  EXPECT_EQ(folder.rfind(host::files::tempFolder(), 0), 0u)
      << "inside the host's own temporary folder";
  EXPECT_EQ(host::files::livePaths(), paths + 1) << "every intermediate path was released";
  miDestroyTempFile(p);
  EXPECT_FALSE(isFolder(folder));
  EXPECT_EQ(host::files::livePaths(), paths);
}

// The library refuses them itself, before it asks the host for anything: the host, which
// would refuse such a name too, is never asked (no raise of its refusal is noted).
TEST_F(LibraryTest, TempFileNamesThatNameNoFileAreRefused) {
  for (const char* name : {"", ".", "..", "a/..", "dir/"}) {
    host::noteErrorMessage(LSErrBadParameter, "nothing was asked");
    EXPECT_EQ(miCreateTempFile(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(host::errorMessage(LSErrBadParameter), "nothing was asked") << '"' << name << '"';
  }
  EXPECT_EQ(host::frameDepth(), 0u);
}

TEST_F(LibraryTest, AlertAnswersMapByButtonKind) {
  struct {
    uint16_t kind;
    int32_t button;
    uint16_t result;
  } cases[] = {
      {1, 1, 1}, {1, 2, 0}, {2, 1, 1}, {2, 2, 2}, {2, 3, 0}, {3, 1, 3},
      {3, 2, 4}, {3, 3, 0}, {4, 1, 3}, {4, 2, 4}, {4, 3, 2}, {5, 1, 0},
  };
  for (auto& c : cases) {
    host::view::clearAlerts();
    host::view::queueAlertAnswer(c.button);
    EXPECT_EQ(miAVAlertChar(nullptr, nullptr, c.kind, "Proceed?", 0), c.result)
        << "kind " << c.kind << " button " << c.button;
    ASSERT_EQ(host::view::alertsSeen().size(), 1u);
    EXPECT_EQ(host::view::alertsSeen()[0].message, "Proceed?");
    EXPECT_EQ(host::view::alertsSeen()[0].buttonKind, c.kind);
  }
}

TEST_F(LibraryTest, AnAlertTheHostRefusesAnswersZero) {
  // A message text that does not exist makes the host raise; the wrapper absorbs it.
  EXPECT_EQ(miAVAlert(nullptr, nullptr, 1, reinterpret_cast<LSText>(16), 0), 0);
  EXPECT_EQ(host::frameDepth(), 0u);
}

} // namespace
