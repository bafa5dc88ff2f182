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

} // namespace testenv

#endif
