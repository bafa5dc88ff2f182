// Saving a changed document read from a file with object streams: the output keeps object
// streams, passes qpdf's check and holds the same objects as qpdf's own writer makes of the
// same document (compared in qpdf's normalised QDF form, where numbering does not show).
#include "kel_test_util.h"

#include "host/files/paths.h"
#include "host/kel/objstmsave.h"
#include "host/kel/save.h"
#include "tests/support/files.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace hosttest;
using OH = QPDFObjectHandle;

class KelSaveTest : public HostTest {
protected:
  std::string folder;
  void SetUp() override {
    HostTest::SetUp();
    folder = host::files::tempFolder();
  }
  std::string path(const std::string& name) { return folder + "/" + name; }
};

int run(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The file in qpdf's QDF form without the comments naming input objects, the cross-reference
// table and the identifier: equal for two files that hold the same objects, however numbered.
std::string canonical(const std::string& file) {
  std::string qdf = file + ".qdf";
  // 3: read with warnings (a few fixtures are damaged on purpose).
  int status = run("qpdf --qdf --object-streams=disable --deterministic-id '" + file + "' '" + qdf +
                   "' >/dev/null 2>&1");
  if (status != 0 && status != 3) return "qpdf could not read " + file;
  std::istringstream in(testenv::slurp(qdf));
  std::string line, out;
  bool table = false;
  while (std::getline(in, line)) {
    if (line == "xref") table = true;
    if (line.rfind("trailer", 0) == 0) table = false;
    if (line.rfind("startxref", 0) == 0) table = true; // and the offset after it
    if (table || line.rfind("%% Original object ID", 0) == 0 || line.rfind("  /ID ", 0) == 0)
      continue;
    out += line + "\n";
  }
  return out;
}

// True when the file has object streams and each compressed object's cross-reference entry
// names the place in its stream that holds it (qpdf finds objects by the stream's own list,
// other readers by that place).
bool objectStreamsAgree(const std::string& file) {
  QPDF q;
  q.processFile(file.c_str());
  bool any = false;
  for (const auto& [og, entry] : q.getXRefTable()) {
    if (entry.getType() != 2) continue;
    any = true;
    OH stream = q.getObjectByID(entry.getObjStreamNumber(), 0);
    auto data = stream.getStreamData();
    std::istringstream list(
        std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
    int number = -1;
    long long offset = 0;
    for (int i = 0; i <= entry.getObjStreamIndex(); ++i)
      if (!(list >> number >> offset)) return false;
    if (number != og.getObj()) return false;
  }
  return any;
}

// Writes the document as the save did before it wrote object streams itself: qpdf's writer,
// object streams and stream data kept.
void writeWithQpdf(host::kel::Document& d, const std::string& file) {
  QPDFWriter w(*d.qpdf, file.c_str());
  w.setDecodeLevel(qpdf_dl_none);
  w.setCompressStreams(false);
  w.setObjectStreamMode(qpdf_o_preserve);
  w.write();
}

host::kel::Document& openFile(const std::string& file) {
  host::kel::OpenOptions o;
  o.asPDDoc = false;
  return host::kel::openDocument(file, o);
}

int qpdfCheck(const std::string& file) {
  return run("qpdf --check '" + file + "' >/dev/null 2>&1");
}

// Saves d (read from input) after a change, and writes it with the host's writer alone (the
// save keeps qpdf's compact form instead when that is smaller than the input), beside what
// qpdf's writer makes of it, and compares them. Both pass qpdf's check as the input does
// (3: with the input's warnings).
void saveAndCompare(host::kel::Document& d, const std::string& input, const std::string& folder,
                    const std::string& label) {
  d.qpdf->getRoot().replaceKey("/LudoSaved", OH::newInteger(1));
  d.touch();
  ASSERT_TRUE(host::kel::canWriteKeepingObjectStreams(d)) << label;
  std::string saved = folder + "/saved.pdf", direct = folder + "/direct.pdf",
              theirs = folder + "/theirs.pdf";
  host::kel::saveDocument(d, saved);
  {
    std::FILE* f = std::fopen(direct.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    host::kel::writeKeepingObjectStreams(d, f, direct);
    ASSERT_EQ(std::fclose(f), 0);
  }
  writeWithQpdf(d, theirs);
  std::string expected = canonical(theirs);
  for (const std::string& ours : {saved, direct}) {
    int status = qpdfCheck(ours);
    EXPECT_TRUE(status == 0 || status == 3) << label << " " << ours;
    EXPECT_LE(status, qpdfCheck(input)) << label << " " << ours;
    EXPECT_TRUE(objectStreamsAgree(ours)) << label << " " << ours;
    EXPECT_EQ(canonical(ours), expected) << label << " " << ours;
  }
}

TEST_F(KelSaveTest, FixturesPackedInObjectStreamsAreWrittenWithTheSameObjectsAsQpdfsWriter) {
  for (const char* name :
       {"objstreams.pdf", "sa_objstm.pdf", "annots_links.pdf", "bookmarks.pdf",
        "bad_negative_generation.pdf", "broken_xref.pdf", "deep_nesting.pdf", "detect_hostile.pdf",
        "incremental.pdf", "linearized.pdf", "named_dests.pdf", "reduce_mixed.pdf",
        "sa_embedded.pdf", "sa_lin_incr.pdf", "self_dict.pdf", "struct_tagged.pdf"}) {
    std::string input = path(std::string("packed_") + name);
    ASSERT_EQ(run("qpdf --object-streams=generate '" + fixture(name) + "' '" + input +
                  "' >/dev/null 2>&1; test -s '" + input + "'"),
              0)
        << name;
    host::kel::Document& d = openFile(input);
    saveAndCompare(d, input, folder, name);
    host::kel::closeDocument(d);
  }
}

TEST_F(KelSaveTest, EveryKindOfObjectAndStreamDataComeBackExactly) {
  // A document with strings and names of every byte (the writer's reference mark among them),
  // reals, empty and nested containers, a null entry, a reference to a missing object, an
  // object nothing uses and a deflated stream.
  std::string input = path("kinds.pdf");
  std::string binary;
  for (int c = 0; c < 256; ++c)
    binary += static_cast<char>(c);
  {
    QPDF q;
    q.emptyPDF();
    OH root = q.getRoot();
    OH kinds = OH::parse("<< /Reals [ 0.5 -3.25 .125 100000.0 ] /Empty [ ] /EmptyDict << >> "
                         "/Nested << /Deep [ [ << /X 1 /Y true /Z false >> ] ] >> /N null >>");
    kinds.replaceKey("/Bytes", OH::newString(binary));
    kinds.replaceKey("/Text", OH::newString("a (b) \\ c\x01"));
    kinds.replaceKey("/Names", OH::newArray({OH::newName("/A B"), OH::newName("/caf\xe9"),
                                             OH::newName("/x\x01y")}));
    kinds.replaceKey("/Missing", OH::parse(&q, "[ 999 0 R ]").getArrayItem(0));
    kinds.replaceKey("/Key\x01", OH::newInteger(7));
    OH stream = q.newStream("BT /F1 12 Tf (hello) Tj ET");
    kinds.replaceKey("/Stream", stream);
    root.replaceKey("/Kinds", q.makeIndirectObject(kinds));
    root.replaceKey("/Shared", q.makeIndirectObject(OH::newString(binary)));
    q.makeIndirectObject(OH::parse("(nothing refers to me)"));
    QPDFWriter w(q, input.c_str());
    w.setObjectStreamMode(qpdf_o_generate);
    w.setCompressStreams(true);
    w.write();
  }
  host::kel::Document& d = openFile(input);
  std::string firstID = d.qpdf->getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
  std::string rawBefore = [&] {
    auto b = d.qpdf->getRoot().getKey("/Kinds").getKey("/Stream").getRawStreamData();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  }();
  // Changed since it was read: an object of an object stream replaced by a stream (which no
  // object stream may hold) and a new object.
  OH shared = d.qpdf->getRoot().getKey("/Shared");
  ASSERT_EQ(d.xrefTable().at(shared.getObjGen()).getType(), 2);
  d.qpdf->swapObjects(shared.getObjGen(), OH::newStream(d.qpdf.get(), "replaced").getObjGen());
  d.qpdf->getRoot().replaceKey("/Added", d.qpdf->makeIndirectObject(OH::newString("new")));
  saveAndCompare(d, input, folder, "kinds");

  QPDF back;
  back.processFile(path("direct.pdf").c_str());
  OH kinds = back.getRoot().getKey("/Kinds");
  EXPECT_EQ(kinds.getKey("/Bytes").getStringValue(), binary);
  auto replaced = back.getRoot().getKey("/Shared").getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(replaced->getBuffer()), replaced->getSize()),
            "replaced");
  EXPECT_EQ(back.getRoot().getKey("/Added").getStringValue(), "new");
  EXPECT_EQ(kinds.getKey("/Text").getStringValue(), "a (b) \\ c\x01");
  EXPECT_EQ(kinds.getKey("/Names").unparse(), "[ /A#20B /caf#e9 /x#01y ]");
  EXPECT_EQ(kinds.getKey("/Key\x01").getIntValue(), 7);
  EXPECT_EQ(kinds.getKey("/Reals").unparse(), "[ 0.5 -3.25 .125 100000.0 ]");
  EXPECT_TRUE(kinds.getKey("/Missing").isNull());
  EXPECT_FALSE(kinds.hasKey("/N"));
  OH stream = kinds.getKey("/Stream");
  auto after = stream.getRawStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after->getBuffer()), after->getSize()),
            rawBefore)
      << "the stream's stored bytes are written as they are";
  EXPECT_TRUE(stream.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  // The identifier's first half stays; the second is this file's own.
  OH id = back.getTrailer().getKey("/ID");
  EXPECT_EQ(id.getArrayItem(0).getStringValue(), firstID);
  EXPECT_EQ(id.getArrayItem(1).getStringValue().size(), 16u);
  // Only what the catalog reaches is written.
  for (OH o : back.getAllObjects())
    if (o.isString()) {
      EXPECT_NE(o.getStringValue(), "nothing refers to me");
    }
}

} // namespace
