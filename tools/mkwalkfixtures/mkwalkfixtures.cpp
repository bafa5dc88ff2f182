// Writes the documents for the object walk: small hostile fixtures, committed under
// tests/fixtures/walk/, and the large generated document the benchmark walks. Each is a
// classic PDF written from object bodies, byte for byte the same on every run.
//
//   mkwalkfixtures FOLDER                 the fixtures
//   mkwalkfixtures --large N FILE.pdf     a document of about N objects
//   mkwalkfixtures --pages N FILE.pdf     a document of N pages, seven objects each, with
//                                         named destinations and bookmarks (the tools' bench)
#include <cstdio>
#include <algorithm>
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

std::string destName(std::size_t p) {
  char name[32];
  std::snprintf(name, sizeof name, "p%07zu", p + 1);
  return name;
}

// n pages in groups of 100, each with a content stream, a link whose action goes to the next
// page by a named destination, a text annotation, the destination array itself and a bookmark
// to the page by the same name; a name tree of leaves of 64 names under nodes of 64 leaves;
// one shared font. Every tenth destination is named by nothing but the tree, so the reduction
// has names to remove.
std::string pages(std::size_t n) {
  const std::size_t perPage = 7, group = 100, leafSize = 64, nodeSize = 64;
  std::size_t groups = (n + group - 1) / group;
  std::size_t leaves = (n + leafSize - 1) / leafSize;
  std::size_t nodes = (leaves + nodeSize - 1) / nodeSize;
  // 1 catalog, 2 page tree, 3 font, 4 outline root, 5 name tree root, then the page groups,
  // the name tree's nodes and leaves, then the pages' objects.
  const std::size_t firstGroup = 6, firstNode = firstGroup + groups, firstLeaf = firstNode + nodes,
                    firstPage = firstLeaf + leaves;
  std::vector<std::string> b(firstPage - 1 + n * perPage);
  auto page = [&](std::size_t p) { return firstPage + p * perPage; };
  auto dest = [&](std::size_t p) { return page(p) + 5; };
  auto item = [&](std::size_t p) { return page(p) + 6; };
  auto str = [&](std::size_t p) { return "(" + destName(p) + ")"; };
  b[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Names << /Dests 5 0 R >> >>";
  std::string kids;
  for (std::size_t g = 0; g < groups; ++g)
    kids += " " + ref(firstGroup + g);
  b[1] = "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(n) + " >>";
  b[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  b[3] = "<< /Type /Outlines /First " + ref(item(0)) + " /Last " + ref(item(n - 1)) + " /Count " +
         std::to_string(n) + " >>";
  std::string treeKids;
  for (std::size_t k = 0; k < nodes; ++k)
    treeKids += " " + ref(firstNode + k);
  b[4] = "<< /Kids [" + treeKids + " ] >>";
  for (std::size_t g = 0; g < groups; ++g) {
    std::string gk;
    std::size_t count = 0;
    for (std::size_t p = g * group; p < n && p < (g + 1) * group; ++p, ++count)
      gk += " " + ref(page(p));
    b[firstGroup + g - 1] =
        "<< /Type /Pages /Parent 2 0 R /Kids [" + gk + " ] /Count " + std::to_string(count) + " >>";
  }
  for (std::size_t k = 0; k < nodes; ++k) {
    std::size_t lo = k * nodeSize, hi = std::min(leaves, lo + nodeSize);
    std::string lk;
    for (std::size_t l = lo; l < hi; ++l)
      lk += " " + ref(firstLeaf + l);
    b[firstNode + k - 1] = "<< /Kids [" + lk + " ] /Limits [ " + str(lo * leafSize) + " " +
                           str(std::min(n, hi * leafSize) - 1) + " ] >>";
  }
  for (std::size_t l = 0; l < leaves; ++l) {
    std::size_t lo = l * leafSize, hi = std::min(n, lo + leafSize);
    std::string names;
    for (std::size_t p = lo; p < hi; ++p)
      names += " " + str(p) + " " + ref(dest(p));
    b[firstLeaf + l - 1] =
        "<< /Names [" + names + " ] /Limits [ " + str(lo) + " " + str(hi - 1) + " ] >>";
  }
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t at = page(p), parent = firstGroup + p / group, next = (p + 1) % n;
    // Nothing but the tree names every tenth page's destination.
    if (next % 10 == 0) next = (next + 1) % n;
    std::string text = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET";
    b[at - 1] = "<< /Type /Page /Parent " + ref(parent) +
                " /MediaBox [ 0 0 612 792 ] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                ref(at + 1) + " /Annots [ " + ref(at + 2) + " " + ref(at + 4) + " ] >>";
    b[at] = stream("", text);
    b[at + 1] = "<< /Type /Annot /Subtype /Link /Rect [ 72 700 200 720 ] /Border [ 0 0 0 ] /A " +
                ref(at + 3) + " >>";
    b[at + 2] = "<< /Type /Action /S /GoTo /D " + str(next) + " >>";
    b[at + 3] = "<< /Type /Annot /Subtype /Text /Rect [ 300 700 320 720 ] /Contents (Note " +
                std::to_string(p + 1) + ") /P " + ref(at) + " >>";
    b[at + 4] = "[ " + ref(at) + " /XYZ 0 792 0 ]";
    std::string links = " /Parent 4 0 R";
    if (p > 0) links += " /Prev " + ref(item(p - 1));
    if (p + 1 < n) links += " /Next " + ref(item(p + 1));
    std::string dst = p % 10 == 0 ? "" : " /Dest " + str(p);
    b[at + 5] = "<< /Title (Page " + std::to_string(p + 1) + ")" + links + dst + " >>";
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
  if (argc == 4 && std::string(argv[1]) == "--pages") {
    long n = std::strtol(argv[2], nullptr, 10);
    if (n < 1 || n > 1000000) {
      std::cerr << "mkwalkfixtures: the page count must be 1 to 1000000\n";
      return 2;
    }
    return writeFile(argv[3], pages(static_cast<std::size_t>(n))) ? 0 : 1;
  }
  if (argc != 2) {
    std::cerr << "usage: mkwalkfixtures FOLDER | mkwalkfixtures --large N FILE.pdf | "
                 "mkwalkfixtures --pages N FILE.pdf\n";
    return 2;
  }
  std::string folder = argv[1];
  return writeFile(folder + "/action_dag.pdf", actionDag()) ? 0 : 1;
}
