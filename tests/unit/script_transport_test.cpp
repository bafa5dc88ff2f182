// The object transport: transport files written and read through the host (CoreTool 229,
// Kel 38), the hexadecimal text of script streams, and the temporary files behind them.
#include "host/core/faults.h"
#include "host/files/file.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "host/view/windows.h"
#include "plugin/script/CKelObjShadow.h"
#include "plugin/script/LESLSStmUtil.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <qpdf/QPDF.hh>
#include <set>
#include <string>

namespace {

using host::kel::Document;

std::set<std::string> tempFiles() {
  std::set<std::string> names;
  if (DIR* d = ::opendir(host::files::tempFolder().c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

QPDFObjectHandle qpdfOf(KelObj obj) {
  return host::kel::resolve(obj).object;
}

// True when the two graphs are the same object by object: same kinds and values, same keys,
// same stream data, and indirect objects paired one to one (so cycles and sharing match).
bool sameGraph(QPDFObjectHandle a, QPDFObjectHandle b, std::map<QPDFObjGen, QPDFObjGen>& pairs,
               std::string* why) {
  if (a.isIndirect() != b.isIndirect()) return *why = "indirectness differs", false;
  if (a.isIndirect()) {
    auto it = pairs.find(a.getObjGen());
    if (it != pairs.end()) {
      if (it->second == b.getObjGen()) return true;
      return *why = "an indirect object is paired with two copies", false;
    }
    for (auto& p : pairs)
      if (p.second == b.getObjGen()) return *why = "two objects share one copy", false;
    pairs[a.getObjGen()] = b.getObjGen();
  }
  if (a.getTypeCode() != b.getTypeCode()) return *why = "kinds differ", false;
  if (a.isStream()) {
    auto da = a.getRawStreamData(), db = b.getRawStreamData();
    std::string sa(reinterpret_cast<const char*>(da->getBuffer()), da->getSize());
    std::string sb(reinterpret_cast<const char*>(db->getBuffer()), db->getSize());
    if (sa != sb) return *why = "stream data differs", false;
    return sameGraph(a.getDict(), b.getDict(), pairs, why);
  }
  if (a.isDictionary()) {
    if (a.getKeys() != b.getKeys()) return *why = "keys differ", false;
    for (auto& k : a.getKeys())
      if (!sameGraph(a.getKey(k), b.getKey(k), pairs, why)) return false;
    return true;
  }
  if (a.isArray()) {
    if (a.getArrayNItems() != b.getArrayNItems()) return *why = "lengths differ", false;
    for (int i = 0; i < a.getArrayNItems(); ++i)
      if (!sameGraph(a.getArrayItem(i), b.getArrayItem(i), pairs, why)) return false;
    return true;
  }
  if (a.unparse() != b.unparse()) return *why = a.unparse() + " vs " + b.unparse(), false;
  return true;
}

class TransportTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    before = tempFiles();
  }
  void TearDown() override {
    host::faults::raiseAtCall(0, 0);
    EXPECT_EQ(tempFiles(), before) << "a temporary file was left behind";
    CKelObjShadowDataFactory::Shutdown();
    host::kel::closeAllDocuments();
    LibraryTest::TearDown();
  }

  // A source document with a graph that has streams, a cycle, a shared object and every
  // scalar kind; answers its root, an indirect dictionary.
  KelObj makeGraph() {
    Document& d = host::kel::newDocument();
    QPDF& q = *d.qpdf;
    QPDFObjectHandle shared = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Kind /Shared >>"));
    QPDFObjectHandle a = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle b = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle stm =
        QPDFObjectHandle::newStream(&q, std::string("BT /F1 12 Tf ET\n\0\xff", 19));
    stm.getDict().replaceKey("/Shared", shared);
    a.replaceKey("/Next", b);
    b.replaceKey("/Next", a);
    a.replaceKey("/Shared", shared);
    b.replaceKey("/Shared", shared);
    a.replaceKey("/Data", stm);
    a.replaceKey("/Direct", QPDFObjectHandle::parse("[1 2.5 true null (str\\)) /Name <00ff> "
                                                    "<< /Inner [ /X ] >>]"));
    b.replaceKey("/Again", stm);
    kelDoc = host::kel::kelDocOf(d);
    return host::kel::wrap(d, a);
  }
  KelDoc newKelDoc() {
    KelDoc doc = nullptr;
    EXPECT_EQ(testenv::raisedBy([&] { doc = Kel_DocNew(0); }), 0u);
    return doc;
  }
  // Every byte of a read stream.
  std::string drain(LSStm stm) {
    std::string bytes;
    char buf[1000];
    int32_t n = 0;
    do {
      EXPECT_EQ(testenv::raisedBy([&] { n = LudoSupport_StreamRead(buf, 1, sizeof buf, stm); }),
                0u);
      bytes.append(buf, n > 0 ? n : 0);
    } while (n > 0);
    return bytes;
  }

  std::set<std::string> before;
  KelDoc kelDoc = nullptr;
};

TEST_F(TransportTest, HexTextDecodesEitherCaseSkipsOthersAndDropsALoneDigit) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"0a 0B zz 1", std::string("\x0a\x0b", 2)}, {"4A4b", "JK"}, {"", ""}, {"f", ""},
      {"00ff", std::string("\0\xff", 2)},
  };
  for (const Case& c : cases) {
    unsigned char out[16];
    int32_t n = LESHexDecode(c.text, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.text;
  }
  unsigned char out[1];
  EXPECT_EQ(LESHexDecode("4A4b", out, 1), 1); // no more than the room
  EXPECT_EQ(out[0], 0x4A);
  char text[7];
  LESHexEncode(reinterpret_cast<const unsigned char*>("\x0a\xbc\xff"), 3, text);
  EXPECT_STREQ(text, "0abcff");
}

TEST_F(TransportTest, TransportFileHasItsHeaderAndRoundTripsAGraphIntoAnotherDocument) {
  KelObj root = makeGraph();
  LESTransportFile t;
  ASSERT_EQ(testenv::raisedBy([&] { LESTransportFromKelObj(root, &t); }), 0u);
  std::string bytes = drain(t.stream);
  EXPECT_EQ(bytes.substr(0, 8), "%KWB-1.0");
  EXPECT_EQ(LESTransportClose(&t), 0u);
  EXPECT_EQ(LESTransportClose(&t), 0u); // closing again does nothing

  KelDoc target = newKelDoc();
  KelObj copy{0, 0};
  LSStm stm = host::files::makeMemoryStream(bytes);
  ASSERT_EQ(testenv::raisedBy([&] { copy = LESStmToKelObj(stm, target); }), 0u);
  host::files::closeStream(stm);
  KelDoc copyDoc = nullptr;
  EXPECT_EQ(testenv::raisedBy([&] { copyDoc = Kel_GetDoc(copy); }), 0u);
  EXPECT_EQ(copyDoc, target);
  std::map<QPDFObjGen, QPDFObjGen> pairs;
  std::string why;
  EXPECT_TRUE(sameGraph(qpdfOf(root), qpdfOf(copy), pairs, &why)) << why;
  EXPECT_EQ(pairs.size(), 4u); // the two dictionaries, the stream and the shared object

  // The same bytes written by a script into a writer, in parts, read back as a shadow.
  LESTransportFile w;
  ASSERT_EQ(testenv::raisedBy([&] { LESTransportWriterOpen(&w); }), 0u);
  std::size_t at = 0;
  while (at < bytes.size()) {
    host::files::limitNextStreamWrite(1000);
    int32_t took = 0;
    ASSERT_EQ(testenv::raisedBy([&] {
                took = LudoSupport_StreamWrite(bytes.data() + at, 1,
                                               static_cast<int32_t>(bytes.size() - at), w.stream);
              }),
              0u);
    ASSERT_GT(took, 0);
    at += static_cast<std::size_t>(took);
  }
  {
    CKelObjShadow shadow;
    ASSERT_EQ(testenv::raisedBy([&] { LESTransportReadShadow(&w, &shadow); }), 0u);
    EXPECT_EQ(w.path, nullptr);
    KelObj back = shadow.getKelObj();
    pairs.clear();
    EXPECT_TRUE(sameGraph(qpdfOf(root), qpdfOf(back), pairs, &why)) << why;
    ASSERT_NE(sCKelObjShadowDataFactory, nullptr);
    KelDoc backDoc = nullptr;
    EXPECT_EQ(testenv::raisedBy([&] { backDoc = Kel_GetDoc(back); }), 0u);
    EXPECT_EQ(backDoc, sCKelObjShadowDataFactory->privateKelDoc());
    // Reading again finds no file and changes nothing.
    ASSERT_EQ(testenv::raisedBy([&] { LESTransportReadShadow(&w, &shadow); }), 0u);
    EXPECT_TRUE(shadow.getKelObj().a == back.a && shadow.getKelObj().b == back.b);
  }
  EXPECT_EQ(sCKelObjShadowDataFactory, nullptr);
}

TEST_F(TransportTest, BadTransportBytesAreRefusedAndTheirFileRemoved) {
  struct Case {
    std::string bytes;
  } cases[] = {{""},
               {"%PDF-1.3\n1 0 obj << >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
               {"%KWB-1.0 nothing of an object document"}};
  KelDoc target = newKelDoc();
  for (const Case& c : cases) {
    LSStm stm = host::files::makeMemoryStream(c.bytes);
    EXPECT_EQ(testenv::raisedBy([&] { LESStmToKelObj(stm, target); }), LSErrPDFBadFile) << c.bytes;
    host::files::closeStream(stm);
    EXPECT_EQ(tempFiles(), before);
  }
}

// A file that takes a write in parts still gets every byte; one that takes none is an error,
// never a block quietly dropped.
TEST_F(TransportTest, ShortFileWritesLoseNoBytesAndAFullDiskRaises) {
  KelObj root = makeGraph();
  LESTransportFile t;
  ASSERT_EQ(testenv::raisedBy([&] { LESTransportFromKelObj(root, &t); }), 0u);
  std::string bytes = drain(t.stream);
  LESTransportClose(&t);
  KelDoc target = newKelDoc();

  LSStm stm = host::files::makeMemoryStream(bytes);
  host::files::limitNextWrite(7);
  KelObj copy{0, 0};
  ASSERT_EQ(testenv::raisedBy([&] { copy = LESStmToKelObj(stm, target); }), 0u);
  host::files::closeStream(stm);
  std::map<QPDFObjGen, QPDFObjGen> pairs;
  std::string why;
  EXPECT_TRUE(sameGraph(qpdfOf(root), qpdfOf(copy), pairs, &why)) << why;

  stm = host::files::makeMemoryStream(bytes);
  host::files::limitNextWrite(0);
  EXPECT_EQ(testenv::raisedBy([&] { LESStmToKelObj(stm, target); }), LSErrFileWrite);
  host::files::closeStream(stm);
}

// Each host call of a transport raises in turn: the raise comes out, and no temporary file,
// stream or object document is left (unless the call that raised was the one that closes or deletes
// it).
TEST_F(TransportTest, ARaiseAtEveryStepLeavesNoTemporaryFile) {
  KelObj root = makeGraph();
  KelDoc target = newKelDoc();
  HFT support = gLudoSupportHFT;
  std::size_t docs = host::kel::liveDocuments();
  std::size_t streams = host::files::liveStreams();
  std::size_t files = host::files::liveFiles();
  // The shadow lives outside the raising body, as the raise rule asks; every other local of
  // the body is plain data.
  CKelObjShadow shadow;
  LESTransportFile t, w, r;
  auto run = [&] {
    t = w = r = LESTransportFile{};
    LESTransportFromKelObj(root, &t);
    LESTransportWriterOpen(&w);
    char buf[512];
    int32_t n;
    while ((n = LudoSupport_StreamRead(buf, 1, sizeof buf, t.stream)) > 0)
      LudoSupport_StreamWrite(buf, 1, n, w.stream);
    if (LSErrorCode c = LESTransportClose(&t)) Core_Raise(c);
    LESTransportReadShadow(&w, &shadow);
    LESTransportFromKelObj(root, &r);
    LESStmToKelObj(r.stream, target);
    if (LSErrorCode c = LESTransportClose(&r)) Core_Raise(c);
  };
  int steps = 0, raisedOut = 0;
  for (int k = 1; k < 400; ++k) {
    host::faults::raiseAtCall(k, LSErrGeneral);
    LSErrorCode code = testenv::raisedBy(run);
    bool raised = host::faults::raised();
    HFTEntry where = host::faults::raisedIn();
    host::faults::raiseAtCall(0, 0);
    if (!raised) {
      EXPECT_EQ(code, 0u);
      steps = k - 1;
      break;
    }
    // The run's own code closes what it opened when a raise comes through it.
    LESTransportClose(&t);
    LESTransportClose(&w);
    LESTransportClose(&r);
    shadow = CKelObjShadow();
    host::view::runIdle(); // a private document made for a copy that failed closes here
    // A few raises are absorbed by design (the order's fallback, a document of unknown kind).
    EXPECT_TRUE(code == 0 || code == LSErrGeneral) << "step " << k;
    if (code) ++raisedOut;
    if (where != support[LudoSupport_FileDelete_sel]) {
      EXPECT_EQ(tempFiles(), before) << "step " << k;
    } else {
      for (const std::string& f : tempFiles())
        if (!before.count(f)) ::unlink((host::files::tempFolder() + "/" + f).c_str());
    }
    // A close that raised leaves its handle open in the host: nothing more can be done with it.
    if (where == support[LudoSupport_StreamClose_sel]) streams = host::files::liveStreams();
    if (where == support[LudoSupport_FileClose_sel]) files = host::files::liveFiles();
    if (where == gKelHFT[Kel_DocClose_sel]) docs = host::kel::liveDocuments() - 1;
    EXPECT_EQ(host::files::liveStreams(), streams) << "step " << k;
    EXPECT_EQ(host::files::liveFiles(), files) << "step " << k;
    EXPECT_LE(host::kel::liveDocuments(), docs + 1) << "step " << k; // + the private document
  }
  EXPECT_GT(steps, 30);
  EXPECT_GT(raisedOut, 30);
  CKelObjShadowDataFactory::Shutdown();
}

} // namespace
