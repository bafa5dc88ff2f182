#include "files.h"

#include <fstream>
#include <sstream>

namespace testenv {

std::string fixture(const std::string& name) {
  return std::string(VETTLERS_FIXTURES) + "/" + name;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace testenv
