// For every test binary: finds the committed fixtures and reads files whole.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <string>

namespace testenv {

// The path of a file of tests/fixtures.
std::string fixture(const std::string& name);

// A file's bytes; empty when it cannot be read.
std::string slurp(const std::string& path);

} // namespace testenv

#endif
