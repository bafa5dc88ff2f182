// Writes the documents for the object walk: small hostile fixtures, committed under
// tests/fixtures/walk/, and the large generated document the benchmark walks. Each is a
// classic PDF written from object bodies, byte for byte the same on every run.
//
//   mkwalkfixtures FOLDER                 the fixtures
//   mkwalkfixtures --large N FILE.pdf     a document of about N objects
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string ref(std::size_t n) {
  return std::to_string(n) + " 0 R";
}

// Object i + 1 is bodies[i]; the root is object 1. A stream body is "<<dict>>" followed by
// "stream\n...\nendstream".
std::string classicPDF(const std::vector<std::string>& bodies) {
  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  offsets.reserve(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A chain of 24 actions in which every action's /Next array names the following action twice:
// an agent that asks to see actions again at each reference would make the walk visit the
// last one 2^23 times.
std::string actionDag() {
  const std::size_t levels = 24, first = 4;
  std::vector<std::string> b = {"<< /Type /Catalog /Pages 2 0 R /OpenAction " + ref(first) + " >>",
                                "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] >>"};
  for (std::size_t i = 0; i < levels; ++i) {
    std::string next =
        i + 1 < levels ? " /Next [ " + ref(first + i + 1) + " " + ref(first + i + 1) + " ]" : "";
    b.push_back("<< /Type /Action /S /JavaScript /JS (step " + std::to_string(i) + ")" + next +
                " >>");
  }
  return classicPDF(b);
}

// About n objects: a page tree of pages in groups of 100, each page with a content stream, a
// link annotation with its own action, and a text annotation; one shared font.
std::string large(std::size_t n) {
  const std::size_t perPage = 5, group = 100;
  std::size_t pages = n / perPage > 0 ? n / perPage : 1;
  std::size_t groups = (pages + group - 1) / group;
  // 1 catalog, 2 root of the page tree, 3 font, then the groups, then the pages' objects.
  const std::size_t firstGroup = 4, firstPage = firstGroup + groups;
  std::vector<std::string> b(firstPage - 1 + pages * perPage);
  b[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  for (std::size_t g = 0; g < groups; ++g)
    kids += " " + ref(firstGroup + g);
  b[1] = "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages) + " >>";
  b[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  for (std::size_t g = 0; g < groups; ++g) {
    std::string gk;
    std::size_t count = 0;
    for (std::size_t p = g * group; p < pages && p < (g + 1) * group; ++p, ++count)
      gk += " " + ref(firstPage + p * perPage);
    b[firstGroup + g - 1] =
        "<< /Type /Pages /Parent 2 0 R /Kids [" + gk + " ] /Count " + std::to_string(count) + " >>";
  }
  for (std::size_t p = 0; p < pages; ++p) {
    std::size_t page = firstPage + p * perPage;
    std::size_t parent = firstGroup + p / group;
    std::size_t target = firstPage + ((p + 1) % pages) * perPage;
    std::string text = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET";
    b[page - 1] = "<< /Type /Page /Parent " + ref(parent) +
                  " /MediaBox [ 0 0 612 792 ] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                  ref(page + 1) + " /Annots [ " + ref(page + 2) + " " + ref(page + 4) + " ] >>";
    b[page] = stream("", text);
    b[page + 1] = "<< /Type /Annot /Subtype /Link /Rect [ 72 700 200 720 ] /Border [ 0 0 0 ] "
                  "/A " +
                  ref(page + 3) + " >>";
    b[page + 2] = "<< /Type /Action /S /GoTo /D [ " + ref(target) + " /Fit ] >>";
    b[page + 3] = "<< /Type /Annot /Subtype /Text /Rect [ 300 700 320 720 ] /Contents (Note " +
                  std::to_string(p + 1) + ") /P " + ref(page) + " >>";
  }
  return classicPDF(b);
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--large") {
    long n = std::strtol(argv[2], nullptr, 10);
    if (n < 1 || n > 10000000) {
      std::cerr << "mkwalkfixtures: the object count must be 1 to 10000000\n";
      return 2;
    }
    return writeFile(argv[3], large(static_cast<std::size_t>(n))) ? 0 : 1;
  }
  if (argc != 2) {
    std::cerr << "usage: mkwalkfixtures FOLDER | mkwalkfixtures --large N FILE.pdf\n";
    return 2;
  }
  std::string folder = argv[1];
  return writeFile(folder + "/action_dag.pdf", actionDag()) ? 0 : 1;
}
