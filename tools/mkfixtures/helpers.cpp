/*
 * Builds PDF objects through qpdf and puts finished files in the output folder. The small
 * constructors give direct objects, which the larger helpers combine into fonts, pages, images and
 * outlines inside a QPDF that the caller owns and finally passes to write. A second path avoids
 * qpdf: handWritten lays out a file as text and writeBytes stores it, for structures built by
 * hand. Both paths, and readBytes, depend on gOut being set first.
 */
#include "fixtures.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fixtures {

// The output folder, joined to file names with a slash; main sets it before running any group.
std::string gOut;

// The slash is part of the argument, as in "/Annot".
OH name(const char* n) {
  return OH::newName(n);
}
// The bytes are taken as they are, with no conversion to a PDF text encoding.
OH str(const std::string& s) {
  return OH::newString(s);
}
OH integer(long long v) {
  return OH::newInteger(v);
}
OH array(std::vector<OH> items) {
  return OH::newArray(items);
}
OH dict(std::map<std::string, OH> items) {
  return OH::newDictionary(items);
}
// Corners, not sizes: left, bottom, right, top.
OH rect(double a, double b, double c, double d) {
  return OH::newArray(QPDFObjectHandle::Rectangle(a, b, c, d));
}

// No widths or embedded font program, so `base` should be one of the standard 14 fonts, given
// without its slash.
OH font(QPDF& q, const char* base) {
  return q.makeIndirectObject(dict({{"/Type", name("/Font")},
                                    {"/Subtype", name("/Type1")},
                                    {"/BaseFont", OH::newName(std::string("/") + base)},
                                    {"/Encoding", name("/WinAnsiEncoding")}}));
}

// Adds to the stream's own dictionary and doesn't replace it.
OH stream(QPDF& q, const std::string& data, std::map<std::string, OH> entries) {
  OH s = OH::newStream(&q, data);
  for (auto& [k, v] : entries)
    s.getDict().replaceKey(k, v);
  return s;
}

// These three keys override the same ones in `entries`. The link is upward only: the caller must
// list the element in its parent's /K.
OH element(QPDF& q, const char* type, OH parent, std::map<std::string, OH> entries) {
  entries["/Type"] = name("/StructElem");
  entries["/S"] = name(type);
  entries["/P"] = parent;
  return q.makeIndirectObject(dict(entries));
}

// One pixel of 8 bits needs exactly one byte, here a middle grey.
OH grayImage(QPDF& q) {
  OH im = q.newStream(std::string(1, '\x80'));
  OH d = im.getDict();
  d.replaceKey("/Type", name("/XObject"));
  d.replaceKey("/Subtype", name("/Image"));
  d.replaceKey("/Width", integer(1));
  d.replaceKey("/Height", integer(1));
  d.replaceKey("/ColorSpace", name("/DeviceGray"));
  d.replaceKey("/BitsPerComponent", integer(8));
  return im;
}

// A page with the given content; its resources hold font F1 (and what `extra` adds).
OH addPage(QPDF& q, const std::string& content, OH fontObj, std::map<std::string, OH> xobjects) {
  std::map<std::string, OH> res{{"/Font", dict({{"/F1", fontObj}})}};
  if (!xobjects.empty()) res["/XObject"] = OH::newDictionary(xobjects);
  OH page = q.makeIndirectObject(dict({{"/Type", name("/Page")},
                                       {"/MediaBox", rect(0, 0, 612, 792)},
                                       {"/Contents", q.newStream(content)},
                                       {"/Resources", OH::newDictionary(res)}}));
  // False appends the page at the end, which is why the last page is the right one to return.
  QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(page), false);
  return q.getAllPages().back();
}

// The text goes in unescaped, so a backslash or an unbalanced parenthesis would change the string.
std::string textContent(const std::string& text, int y) {
  return "BT /F1 24 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

std::string nestedText(int depth) {
  std::string content;
  for (int i = 0; i < depth; ++i)
    content += "/Span BMC ";
  content += "BT /F1 12 Tf 72 700 Td (Deep) Tj ET ";
  for (int i = 0; i < depth; ++i)
    content += "EMC ";
  return content;
}

// Outline items under `parent`, linked as siblings; answers them in order.
std::vector<OH> outlineItems(QPDF& q, OH parent,
                             const std::vector<std::pair<std::string, OH>>& items) {
  std::vector<OH> made;
  for (auto [title, dest] : items) {
    OH item = q.makeIndirectObject(dict({{"/Title", str(title)}, {"/Parent", parent}}));
    if (!dest.isNull()) item.replaceKey("/Dest", dest);
    made.push_back(item);
  }
  // A second pass, because /Next needs an item that didn't exist yet when the current one was
  // made.
  for (size_t i = 0; i < made.size(); ++i) {
    if (i > 0) made[i].replaceKey("/Prev", made[i - 1]);
    if (i + 1 < made.size()) made[i].replaceKey("/Next", made[i + 1]);
  }
  if (!made.empty()) {
    parent.replaceKey("/First", made.front());
    parent.replaceKey("/Last", made.back());
  }
  // Counts just these items, as open. Ancestors aren't updated, so callers with deeper levels or a
  // closed item set /Count again.
  parent.replaceKey("/Count", integer(static_cast<long long>(made.size())));
  return made;
}

void write(QPDF& q, const std::string& file, const std::function<void(QPDFWriter&)>& setup) {
  QPDFWriter w(q, (gOut + "/" + file).c_str());
  w.setStaticID(true);
  w.setCompressStreams(false);
  // Runs after the defaults, so a caller can override them.
  if (setup) setup(w);
  w.write();
}

// Binary mode keeps newlines as they are; translating them would shift the offsets in the table.
void writeBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(gOut + "/" + file, std::ios::binary);
  out << bytes;
}

std::string readBytes(const std::string& file) {
  std::ifstream in(gOut + "/" + file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A classic PDF written by hand from object bodies (object i + 1 is bodies[i]), with a
// correct cross-reference table; the root is object 1.
std::string handWritten(const std::vector<std::string>& bodies, const std::string& trailerExtra) {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Taken before the object is appended: the header is 15 bytes, so object 1 is at 15.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // One more than the bodies, for object 0, the head of the free list.
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes, hence the space before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  // `trailerExtra` lands inside the dictionary and brings its own leading space.
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

} // namespace fixtures
