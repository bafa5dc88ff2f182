// For every test binary: finds the committed fixtures and reads files whole.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <string>

namespace testenv {

// The path of a file of tests/fixtures.
std::string fixture(const std::string& name);

// A file's bytes; empty when it cannot be read.
std::string slurp(const std::string& path);

// A tagged document of n pages labelled i, ii, 1, 2, ... with a font and no content, written by
// hand with exact offsets.
std::string labelledPdf(int n);

// A fresh folder of its own under the temporary folder, removed with everything in it when the
// object goes: what a test writes there is gone however the test ends.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  // The path of a file of that name in the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

} // namespace testenv

#endif
