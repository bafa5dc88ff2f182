// The host's temporary folder: made fresh and private for each start (mkdtemp), so no other
// user's folder of a predictable name is taken over, and removed with everything in it when
// the host stops.
#include "host/core/host.h"
#include "host/files/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(TempFolder, IsFreshAndPrivateForEachStartAndGoesWithTheHost) {
  host::startHost();
  std::string first = host::files::tempFolder();
  struct stat st;
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(host::files::tempFolder(), first) << "one folder for the whole start";
  std::ofstream(first + "/left.txt") << "left behind";
  host::stopHost();
  EXPECT_NE(::stat(first.c_str(), &st), 0) << "removed, with what was left in it";

  // The same process starting again gets a new folder, not a name it could have guessed.
  host::startHost();
  std::string second = host::files::tempFolder();
  EXPECT_NE(second, first);
  host::stopHost();
}

} // namespace
