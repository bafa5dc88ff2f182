// The committed fixtures are what their generator writes today.
#include "host_calls.h"

#include "host/core/host.h"
#include "host/files/paths.h"

#include <cstdlib>
#include <dirent.h>

namespace {

using testenv::slurp;

TEST(Fixtures, TheGeneratorWritesTheCommittedFiles) {
  host::startHost();
  // The generator writes to the host's temporary folder, so the committed files are only read.
  std::string out = host::files::tempFolder() + "/fixtures";
  ASSERT_EQ(std::system(("mkdir -p '" + out + "' && '" + std::string(VETTLERS_MKFIXTURES_PATH) +
                         "' '" + out + "'")
                            .c_str()),
            0);
  DIR* d = opendir(out.c_str());
  ASSERT_NE(d, nullptr);
  int files = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The size is checked first, since the subtraction would wrap round for a shorter name such as
    // "." and substr would throw.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") continue;
    ++files;
    EXPECT_EQ(slurp(out + "/" + name), slurp(hosttest::fixture(name)))
        << name << " differs: run `cmake --build BUILD --target fixtures` and commit";
  }
  closedir(d);
  // Without a lower bound, a generator that wrote nothing would pass.
  EXPECT_GE(files, 15);
  host::stopHost();
}

} // namespace
