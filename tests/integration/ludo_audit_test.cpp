// `ludo audit` checked against the files themselves: the rows add up to the total and the
// total is the file's size; the cross-reference row is 20 bytes per table entry plus the span
// of each cross-reference stream, never more than the sections' real bytes; each row agrees with
// the real bytes of its objects within the tolerance docs/space-audit.md gives; the append-saved
// warning follows the end-of-file markers. Also the menu item's path (--dialog) and files the audit
// cannot read.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testenv::fixture;
using testenv::slurp;

const char* const kRowTexts[22] = {"Bytes in Thumbnails",
                                   "Bytes in Images",
                                   "Bytes in Bookmarks",
                                   "Bytes in Content Streams",
                                   "Bytes in Fonts",
                                   "Bytes in Structure Info",
                                   "Bytes in Forms",
                                   "Bytes in Link Annotations",
                                   "Bytes in Comments",
                                   "Bytes in Named Destinations",
                                   "Bytes in Web Capture Information",
                                   "Bytes in Document Overhead",
                                   "Bytes in Color Spaces",
                                   "Bytes in X Object Forms",
                                   "Bytes in Pattern Information",
                                   "Bytes in Shading Information",
                                   "Bytes in Extended Graphics States",
                                   "Bytes in Piece Information",
                                   "Bytes in Cross Reference Table",
                                   "Bytes in Embedded Files",
                                   "Bytes in Unknown",
                                   "Bytes Total"};
enum {
  kThumbs = 0,
  kImages = 1,
  kOutlines = 2,
  kContents = 3,
  kFonts = 4,
  kLinks = 7,
  kAnnots = 8,
  kOverhead = 11,
  kXRef = 18,
  kEmbedded = 19,
  kUnknown = 20,
  kTotal = 21
};

struct Audit {
  int status = -1;
  std::string out;
  bool warned = false;
  std::map<int, uint64_t> rows; // only the rows with a line
  uint64_t row(int i) const { return rows.count(i) ? rows.at(i) : 0; }
};

Audit audit(const std::string& path) {
  Audit a;
  testenv::ProcessRun r = testenv::runLudo("audit '" + path + "'");
  a.status = r.status;
  a.out = r.out;
  std::istringstream in(a.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("WARNING: This file has been append-saved.", 0) == 0) a.warned = true;
    size_t dash = line.find("% - ");
    if (dash == std::string::npos) continue;
    char* end = nullptr;
    uint64_t bytes = std::strtoull(line.c_str() + dash + 4, &end, 10);
    std::string text = *end == ' ' ? std::string(end + 1) : std::string();
    for (int i = 0; i < 22; ++i)
      if (text == kRowTexts[i]) a.rows[i] = bytes;
  }
  return a;
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// What qpdf says of a file: its /Size, whether it has objects in object streams, whether it
// is linearized, and where each object stored on its own starts and ends.
struct Facts {
  long long size = 0;
  bool compressed = false;
  bool linearized = false;
  std::map<int, uint64_t> span; // object number -> bytes from "N G obj" to the next object
  uint64_t xrefTable = 0;       // the last section, when a table: "xref" up to "trailer"
  uint64_t trailerDict = 0;     // the trailer's dictionary
  uint64_t xrefReal = 0;        // every section: tables "xref" up to "trailer", streams whole
  uint64_t xrefEntries = 0;     // the entries of the tables
  bool xrefStreams = false;     // a section is a stream
};

// Follows the sections from the last "startxref" through /Prev and /XRefStm, as qpdf reads
// them: a table from "xref" to "trailer", a stream as its object's span.
void crossReferences(const std::string& bytes, QPDF& q, Facts& f) {
  std::vector<size_t> todo{std::stoull(bytes.substr(bytes.rfind("startxref") + 9))};
  std::set<size_t> seen;
  while (!todo.empty()) {
    size_t at = todo.back();
    todo.pop_back();
    if (at >= bytes.size() || !seen.insert(at).second) continue;
    QPDFObjectHandle dict;
    if (bytes.compare(at, 4, "xref") == 0) {
      size_t trailer = bytes.find("trailer", at);
      f.xrefReal += trailer - at;
      std::istringstream lines(bytes.substr(at + 4, trailer - at - 4));
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        long first = 0, count = 0;
        std::string third;
        if (words >> first >> count && !(words >> third)) f.xrefEntries += count;
      }
      size_t end = bytes.find("startxref", trailer);
      dict = QPDFObjectHandle::parse(&q, bytes.substr(trailer + 7, end - trailer - 7));
    } else {
      f.xrefStreams = true;
      f.xrefReal += bytes.find("endobj", at) + 6 - at;
      dict = q.getObjectByID(std::stoi(bytes.substr(at)), 0).getDict();
    }
    for (const char* key : {"/Prev", "/XRefStm"})
      if (dict.getKey(key).isInteger()) todo.push_back(dict.getKey(key).getIntValue());
  }
}

Facts factsOf(const std::string& path) {
  Facts f;
  QPDF q;
  q.processFile(path.c_str());
  f.size = q.getTrailer().getKey("/Size").getIntValue();
  f.linearized = q.isLinearized();
  std::string bytes = slurp(path);
  size_t startxref = std::stoull(bytes.substr(bytes.rfind("startxref") + 9));
  std::vector<std::pair<uint64_t, int>> at;
  std::vector<int> xrefStreams;
  for (auto& [og, e] : q.getXRefTable()) {
    if (e.getType() == 2) f.compressed = true;
    if (e.getType() != 1) continue;
    at.emplace_back(static_cast<uint64_t>(e.getOffset()), og.getObj());
    QPDFObjectHandle o = q.getObject(og);
    if (o.isStream() && o.getDict().getKey("/Type").isNameAndEquals("/XRef"))
      xrefStreams.push_back(og.getObj());
  }
  crossReferences(bytes, q, f);
  std::sort(at.begin(), at.end());
  for (size_t i = 0; i < at.size(); ++i)
    f.span[at[i].second] = (i + 1 < at.size() ? at[i + 1].first : startxref) - at[i].first;
  // A cross-reference stream is no object of the document: its bytes are the table's.
  for (int n : xrefStreams)
    f.span.erase(n);
  size_t trailer = bytes.find("trailer", startxref);
  if (bytes.compare(startxref, 4, "xref") == 0 && trailer != std::string::npos) {
    f.xrefTable = trailer - startxref;
    f.trailerDict = bytes.rfind("startxref") - (trailer + 7);
  }
  return f;
}

const std::vector<std::string> kFixtures = {
    "sample.pdf",       "one_page.pdf",          "annots_links.pdf",
    "bookmarks.pdf",    "named_dests.pdf",       "objstreams.pdf",
    "linearized.pdf",   "incremental.pdf",       "self_dict.pdf",
    "deep_nesting.pdf", "sa_basic.pdf",          "sa_objstm.pdf",
    "sa_lin.pdf",       "sa_lin_incr.pdf",       "sa_embedded.pdf",
    "sa_xrefstm.pdf",   "bad_huge_reference.pdf"};

void checkInvariants(const std::string& path, const Audit& a) {
  SCOPED_TRACE(path);
  ASSERT_EQ(a.status, 0) << a.out;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  uint64_t sum = 0;
  for (auto [i, bytes] : a.rows)
    if (i != kTotal) sum += bytes;
  EXPECT_EQ(sum, a.row(kTotal)) << a.out;
  EXPECT_EQ(a.row(kTotal), static_cast<uint64_t>(st.st_size)) << a.out;

  Facts f = factsOf(path);
  EXPECT_LE(a.row(kXRef), f.xrefReal) << a.out;
  if (a.row(kUnknown) > 0 && !f.xrefStreams) {
    // Nothing was scaled down to the file size: the row is the estimate itself.
    EXPECT_EQ(a.row(kXRef), 20 * f.xrefEntries) << a.out;
  }
  size_t eofs = countOf(slurp(path), "%%EOF");
  EXPECT_EQ(a.warned, eofs > 1 + (f.linearized ? 1u : 0u)) << eofs << " end-of-file markers";
}

TEST(LudoAudit, RowsAddUpToTheFileSizeOnEveryFixture) {
  for (const std::string& name : kFixtures)
    checkInvariants(fixture(name), audit(fixture(name)));
}

TEST(LudoAudit, TheAppendSavedWarningFollowsTheEndOfFileMarkers) {
  EXPECT_FALSE(audit(fixture("sa_basic.pdf")).warned);   // one
  EXPECT_FALSE(audit(fixture("sa_lin.pdf")).warned);     // two, linearized
  EXPECT_TRUE(audit(fixture("incremental.pdf")).warned); // two, an update
  EXPECT_TRUE(audit(fixture("sa_lin_incr.pdf")).warned); // three
}

// The row of each object of sa_basic.pdf, from what the file says it is.
std::map<int, int> rowsOfObjects(const std::string& path) {
  std::map<int, int> row;
  QPDF q;
  q.processFile(path.c_str());
  auto mark = [&](QPDFObjectHandle o, int r) {
    if (o.isIndirect()) row.emplace(o.getObjectID(), r);
  };
  mark(q.getRoot(), kOverhead);
  mark(q.getTrailer().getKey("/Info"), kOverhead);
  mark(q.getRoot().getKey("/Pages"), kOverhead);
  for (QPDFObjectHandle page : q.getAllPages()) {
    mark(page, kOverhead);
    mark(page.getKey("/Contents"), kContents);
    mark(page.getKey("/Thumb"), kThumbs);
    QPDFObjectHandle res = page.getKey("/Resources");
    for (auto& [k, x] : res.getKey("/XObject").ditems())
      mark(x, kImages);
    for (auto& [k, font] : res.getKey("/Font").ditems()) {
      mark(font, kFonts);
      QPDFObjectHandle d = font.getKey("/FontDescriptor");
      mark(d, kFonts);
      mark(d.getKey("/FontFile"), kFonts);
    }
    for (QPDFObjectHandle annot : page.getKey("/Annots").aitems())
      mark(annot, annot.getKey("/Subtype").isNameAndEquals("/Link") ? kLinks : kAnnots);
  }
  QPDFObjectHandle outlines = q.getRoot().getKey("/Outlines");
  mark(outlines, kOutlines);
  for (QPDFObjectHandle item = outlines.getKey("/First"); item.isDictionary();
       item = item.getKey("/Next"))
    mark(item, kOutlines);
  return row;
}

// The same document with a classic table and with a cross-reference stream.
TEST(LudoAudit, EachRowAgreesWithTheRealBytesOfItsObjects) {
  for (const char* name : {"sa_basic.pdf", "sa_xrefstm.pdf"}) {
    SCOPED_TRACE(name);
    std::string path = fixture(name);
    Audit a = audit(path);
    ASSERT_EQ(a.status, 0) << a.out;
    Facts f = factsOf(path);
    std::map<int, int> rowOf = rowsOfObjects(path);
    ASSERT_EQ(rowOf.size(), f.span.size()) << "every object of the fixture has its row";
    std::map<int, uint64_t> real;
    for (auto [n, r] : rowOf)
      real[r] += f.span.at(n);
    // The trailer's /Root, /Info and /ID are counted as overhead (in a cross-reference
    // stream, where its dictionary holds them, too); the table is the table.
    real[kOverhead] += f.xrefStreams ? 0 : f.trailerDict;
    real[kXRef] = f.xrefReal;
    // The estimate leaves out blanks and line ends, never counts more than the file holds,
    // and comes closest where streams dominate (docs/space-audit.md).
    const std::map<int, double> tolerance = {{kThumbs, 0.05}, {kImages, 0.05}, {kContents, 0.05},
                                             {kFonts, 0.05},  {kXRef, 0.05},   {kOutlines, 0.30},
                                             {kLinks, 0.30},  {kAnnots, 0.30}, {kOverhead, 0.30}};
    for (auto [r, tol] : tolerance) {
      SCOPED_TRACE(kRowTexts[r]);
      ASSERT_GT(real[r], 0u);
      double ratio = static_cast<double>(a.row(r)) / static_cast<double>(real[r]);
      EXPECT_LE(a.row(r), real[r]) << "model " << a.row(r) << ", real " << real[r];
      EXPECT_GE(ratio, 1.0 - tol) << "model " << a.row(r) << ", real " << real[r];
    }
    // Everything the rows leave is the file's header and its last lines.
    EXPECT_LT(a.row(kUnknown), a.row(kTotal) / 10);
  }
}

TEST(LudoAudit, TheEmbeddedFilesRowIsTheFileStreamAndItsEntry) {
  std::string path = fixture("sa_embedded.pdf");
  Audit a = audit(path);
  ASSERT_EQ(a.status, 0) << a.out;
  QPDF q;
  q.processFile(path.c_str());
  QPDFObjectHandle fileEntry =
      q.getRoot().getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names").getArrayItem(1);
  QPDFObjectHandle ef = fileEntry.getKey("/EF");
  // The file stream's own span and the /EF dictionary as the file writes it.
  uint64_t real = factsOf(path).span.at(ef.getKey("/F").getObjectID()) + ef.unparse().size();
  EXPECT_LE(a.row(kEmbedded), real);
  EXPECT_GE(static_cast<double>(a.row(kEmbedded)), 0.95 * static_cast<double>(real));
}

TEST(LudoAudit, ObjectStreamsChangeNoStreamAndHalveWhatTheyHold) {
  Audit plain = audit(fixture("sa_basic.pdf"));
  Audit packed = audit(fixture("sa_objstm.pdf"));
  for (int r : {kThumbs, kImages, kContents})
    EXPECT_EQ(plain.row(r), packed.row(r)) << kRowTexts[r];
  // A dictionary-only row: about half of its bytes, plus the references and separators that
  // are not counted as compressed.
  for (int r : {kOutlines, kLinks, kAnnots}) {
    EXPECT_LT(packed.row(r), plain.row(r)) << kRowTexts[r];
    EXPECT_GE(packed.row(r), plain.row(r) / 2) << kRowTexts[r];
  }
}

// A generated file of n pages, plain or with object streams.
std::string generated(int pages, bool objectStreams) {
  QPDF q;
  q.emptyPDF();
  QPDFObjectHandle font = q.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  QPDFPageDocumentHelper helper(q);
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page =
        q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
    page.getKey("/Resources").replaceKey("/Font", QPDFObjectHandle::newDictionary());
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents",
                    q.newStream("BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET"));
    helper.addPage(QPDFPageObjectHelper(page), false);
  }
  char name[] = "/tmp/ludo-audit-XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  QPDFWriter w(q, name);
  w.setStaticID(true);
  if (objectStreams) w.setObjectStreamMode(qpdf_o_generate);
  w.write();
  return name;
}

TEST(LudoAudit, GeneratedFilesAddUpToo) {
  for (bool packed : {false, true}) {
    std::string path = generated(300, packed);
    Audit a = audit(path);
    checkInvariants(path, a);
    EXPECT_GT(a.row(kContents), 0u);
    std::remove(path.c_str());
  }
}

TEST(LudoAudit, TheDialogPathPrintsTheResultsDialogAsATable) {
  testenv::ProcessRun r = testenv::runLudo("audit --dialog '" + fixture("sa_basic.pdf") + "'");
  const std::string& out = r.out;
  EXPECT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("Audit Space Usage"), std::string::npos) << out;
  EXPECT_NE(out.find("Description"), std::string::npos) << out;
  EXPECT_NE(out.find("100.0 %"), std::string::npos) << out;
  std::istringstream in(out);
  int rows = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(" %") != std::string::npos) ++rows;
  EXPECT_EQ(rows, 22) << out;
}

TEST(LudoAudit, FilesThatCannotBeReadFailWithAClearLine) {
  for (const char* name : {"not_pdf.pdf", "encrypted.pdf", "missing.pdf"}) {
    testenv::ProcessRun r = testenv::runLudo("audit '" + fixture(name) + "'");
    EXPECT_EQ(r.status, 1) << name << ": " << r.out;
    EXPECT_NE(r.out.find("ludo audit: "), std::string::npos) << name << ": " << r.out;
  }
  EXPECT_EQ(testenv::runLudo("audit").status, 2);
}

} // namespace
