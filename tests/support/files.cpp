/*
 * Turns fixture names into paths, reads whole files, keeps a temporary folder for the life of an
 * object and builds small PDFs as strings. The PDF builder notes where each object starts while it
 * appends the bodies and then writes those offsets as the cross-reference table, so no bytes may
 * be put in front of an object once its offset is taken.
 */
#include "files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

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

ScratchFolder::ScratchFolder() {
  std::string tmpl = ::testing::TempDir() + "vettlers-test-XXXXXX";
  // mkdtemp writes the finished name over the six X's, so it needs the string's own storage, and
  // path_ is set only once the folder exists.
  if (!::mkdtemp(&tmpl[0])) throw std::runtime_error("cannot make a folder from " + tmpl);
  path_ = tmpl;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string labelledPdf(int n) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> "
      "/StructTreeRoot << /Type /StructTreeRoot >> /MarkInfo << /Marked true >> >>"};
  std::string kids;
  for (int i = 0; i < n; ++i)
    kids += std::to_string(3 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  for (int i = 0; i < n; ++i)
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font "
                     "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    // An entry is 20 bytes, line end included, as the format fixes it: offset 9 becomes
    // "0000000009 00000 n " and a newline.
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

} // namespace testenv
