// Shared by Space Audit's tests: small PDF files written from object bodies with any object
// numbers, opened as documents of the in-process host.
#ifndef TESTS_UNIT_SPACEAUDIT_ENV_H
#define TESTS_UNIT_SPACEAUDIT_ENV_H

#include "host/core/atoms.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/table.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace satest {

// A classic PDF of the given objects (number → (generation, body)); the root is object 1.
// Missing numbers are free entries of the cross-reference table.
inline std::string pdfOf(const std::map<int, std::pair<int, std::string>>& objects,
                         const std::string& trailerExtra = "") {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;
  int highest = 0;
  for (const auto& [n, o] : objects) {
    offsets[n] = out.size();
    out += std::to_string(n) + " " + std::to_string(o.first) + " obj\n" + o.second + "\nendobj\n";
    highest = n;
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
  for (int n = 1; n <= highest; ++n) {
    char line[32];
    auto it = offsets.find(n);
    if (it == offsets.end())
      std::snprintf(line, sizeof line, "0000000000 00001 f \n");
    else
      std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, objects.at(n).first);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R" + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string writeTemp(const std::string& bytes) {
  char path[] = "/tmp/ludo-sa-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The tables the content detector's import step brings in; set-up alone does not.
inline void useImportedTables() {
  gCoreToolHFT = host::registry().find("CoreTool")->hft();
  gLudoViewUserInterfaceHFT = host::registry().find("LudoViewUserInterface")->hft();
}

// A test with the library attached and documents opened from bytes or fixtures.
class AuditTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    useImportedTables();
  }
  void TearDown() override {
    testenv::LibraryTest::TearDown();
    // Documents close with the host, before the files go.
    host::stopHost();
    for (const std::string& p : files_)
      std::remove(p.c_str());
  }
  host::kel::Document& openBytes(const std::string& bytes) {
    files_.push_back(writeTemp(bytes));
    return host::kel::openDocument(files_.back());
  }
  host::kel::Document& openFixture(const std::string& name) {
    return host::kel::openDocument(testenv::fixture(name));
  }
  static PDDoc pdOf(host::kel::Document& d) { return host::kel::pdDocOf(d); }
  static KelDoc kelOf(host::kel::Document& d) { return host::kel::kelDocOf(d); }
  // The indirect object n 0 of the document.
  static KelObj object(host::kel::Document& d, int n, int generation = 0) {
    return host::kel::indirectObject(d, n, generation);
  }
  static KelObj get(KelObj dict, const char* key) {
    return host::guarded([&] { return Kel_DictGet(dict, host::atom(key)); });
  }

private:
  std::vector<std::string> files_;
};

} // namespace satest

#endif
