// "Stream" objects over host streams, script objects as host streams, and the object
// transport through the script engine.
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "host/script/engine.h"
#include "plugin/script/CKelObjShadow.h"
#include "plugin/script/LESLSStmUtil.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <qpdf/QPDF.hh>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace script = host::script;

std::set<std::string> tempFiles() {
  std::set<std::string> names;
  if (DIR* d = ::opendir(host::files::tempFolder().c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

std::string hexOf(const std::string& bytes) {
  std::string text(bytes.size() * 2 + 1, '\0');
  LESHexEncode(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<int32_t>(bytes.size()), &text[0]);
  text.resize(bytes.size() * 2);
  return text;
}

// A script object whose "read" serves a text of digits in parts (the test's own procedure: a
// library procedure, so the engine runs it inside the internal event of a safe call).
std::string gServed;
std::size_t gServedAt = 0;
LSBool serveRead(MVObject, char*, MVObject args, MVVal result) {
  MVVal n = MV_ValCreate(MV_ContextGetPrimary(), 0);
  MVVal key = MV_ValCreateInt32(MV_ContextGetPrimary(), 0, 0);
  MV_ObjectGet(args, key, n);
  std::size_t want = static_cast<std::size_t>(MV_ValGetInt32(n)) * 2;
  MV_ValDestroy(key);
  MV_ValDestroy(n);
  std::string part = gServed.substr(gServedAt, want);
  gServedAt += part.size();
  MV_ValSetString(result, part.c_str());
  return 1;
}
LSBool answerNumber(MVObject, char*, MVObject, MVVal result) {
  MV_ValSetInt32(result, 7);
  return 1;
}

class StreamObjectTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    gMVHFT = nullptr;
    ASSERT_TRUE(MarveskInit());
    ctx = MV_ContextGetPrimary();
    before = tempFiles();
  }
  void TearDown() override {
    clearPending();
    script::collectGarbage();
    CKelObjShadowDataFactory::Shutdown();
    EXPECT_EQ(script::liveValues(), 0u);
    EXPECT_EQ(script::heldReferences(), 0u);
    EXPECT_EQ(tempFiles(), before) << "a temporary file was left behind";
    gMVHFT = nullptr;
    script::reset();
    host::kel::closeAllDocuments();
    LibraryTest::TearDown();
  }
  void clearPending() {
    MVVal v = MV_ValCreate(ctx, MVCallerOwned);
    MV_GetPendingException(ctx, v);
    MV_ValDestroy(v);
  }
  // Calls the method with at most one argument; answers the engine's answer, the result
  // (a string, or the number as text) in *out.
  LSBool callMethod(MVObject obj, const char* name, MVVal arg, std::string* out = nullptr) {
    MVVal result = MV_ValCreate(ctx, MVCallerOwned);
    MVObject args = nullptr;
    if (arg) args = MV_ObjectCreateArrayFromMVVals(ctx, &arg, 1, 0);
    LSBool ok = 0;
    EXPECT_EQ(testenv::raisedBy([&] { ok = MV_ObjectCall(obj, name, args, result); }), 0u);
    if (out) {
      if (MV_ValGetType(result) == MVValString) {
        char* s = MV_ValGetString(result, MVCallerOwned);
        *out = s;
        LudoSupport_Free(s);
      } else if (MV_ValGetType(result) == MVValNumber) {
        *out = std::to_string(MV_ValGetInt32(result));
      } else {
        *out = "?";
      }
    }
    if (args) MV_ObjectDestroy(args);
    MV_ValDestroy(result);
    if (!ok) clearPending();
    return ok;
  }
  std::string read(MVObject obj, MVVal arg = nullptr) {
    std::string out;
    EXPECT_TRUE(callMethod(obj, "read", arg, &out));
    return out;
  }
  MVVal number(double v) { return MV_ValCreateDouble(ctx, MVCallerOwned, v); }
  MVVal string(const char* s) { return MV_ValCreateString(ctx, MVCallerOwned, s); }

  MVContext ctx = nullptr;
  std::set<std::string> before;
};

TEST_F(StreamObjectTest, ReadAnswersHexTextAndRefusesCountsItCannotServe) {
  std::string data(5000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  LSStm stm = host::files::makeMemoryStream(data);
  MVObject obj = LSStmToMVObject(ctx, 0, stm, 1);
  EXPECT_EQ(read(obj), hexOf(data.substr(0, 4096))); // no count: 4096 bytes
  struct Bad {
    double count;
  } bad[] = {{-1}, {2147483648.0}, {kLESStreamReadLimit + 1.0}, {std::nan("")}};
  for (const Bad& b : bad) {
    MVVal v = number(b.count);
    EXPECT_FALSE(callMethod(obj, "read", v)) << b.count;
    MV_ValDestroy(v);
  }
  MVVal three = number(3);
  EXPECT_EQ(read(obj, three), hexOf(data.substr(4096, 3)));
  EXPECT_EQ(read(obj), hexOf(data.substr(4099)));
  EXPECT_EQ(read(obj), ""); // the end
  MVVal text = string("many");
  EXPECT_FALSE(callMethod(obj, "read", text)); // not a number
  MV_ValDestroy(text);
  MV_ValDestroy(three);
  std::size_t streams = host::files::liveStreams();
  MV_ObjectDestroy(obj);
  script::collectGarbage();
  EXPECT_EQ(host::files::liveStreams(), streams - 1); // the finaliser closed it
}

std::string gWritten;
int32_t gTakeAtMost = 1 << 30;
int32_t takeWrite(const char* buffer, int32_t n, void*) {
  int32_t took = n < gTakeAtMost ? n : gTakeAtMost;
  gWritten.append(buffer, took);
  return took;
}

TEST_F(StreamObjectTest, WriteDecodesLeniently_InPartsAndInOrder_AndReportsAFullStream) {
  gWritten.clear();
  gTakeAtMost = 1 << 30;
  LSStm stm = LudoSupport_ProcWriteStream(&takeWrite, 0, nullptr);
  MVObject obj = LSStmToMVObject(ctx, 0, stm, 1);
  std::string answer;
  MVVal lenient = string("0a 0B zz 1");
  EXPECT_TRUE(callMethod(obj, "write", lenient, &answer));
  EXPECT_EQ(answer, "2");
  EXPECT_EQ(gWritten, std::string("\x0a\x0b", 2));
  // A stream that takes the bytes in parts gets them once each, in order.
  gTakeAtMost = 2;
  MVVal five = string("0102030405");
  EXPECT_TRUE(callMethod(obj, "write", five, &answer));
  EXPECT_EQ(answer, "5");
  EXPECT_EQ(gWritten, std::string("\x0a\x0b\x01\x02\x03\x04\x05", 7));
  // One that takes nothing is a script error, with the bytes written so far.
  gTakeAtMost = 0;
  EXPECT_FALSE(callMethod(obj, "write", five, &answer));
  // Once its owner has closed the stream the object writes nothing and reports no error.
  MVObjectLSStmGotClosed(obj);
  EXPECT_TRUE(MVObjectStreamShouldClose(obj));
  EXPECT_TRUE(callMethod(obj, "write", five, &answer));
  EXPECT_EQ(answer, "0");
  EXPECT_FALSE(callMethod(obj, "write", nullptr)); // the text must be given
  MV_ValDestroy(lenient);
  MV_ValDestroy(five);
  LudoSupport_StreamClose(stm);
  MV_ObjectDestroy(obj);
}

TEST_F(StreamObjectTest, ScriptObjectsServeAsHostStreams) {
  // An object with its own host stream gives that stream, to be left open.
  LSStm own = host::files::makeMemoryStream("abc");
  MVObject streamObj = LSStmToMVObject(ctx, 0, own, 0);
  LSBool close = 1;
  EXPECT_EQ(MVObjectToRdLSStm(streamObj, &close), own);
  EXPECT_FALSE(close);
  MV_ObjectDestroy(streamObj);
  host::files::closeStream(own);

  // Another gets a procedure stream over its "read": "4A4b" asked for one byte gives 0x4A.
  MVObject obj = MV_ObjectCreate(ctx, 0, "Reader", nullptr);
  MV_ObjectSetPreciseCallProc(obj, "read", &serveRead);
  gServed = "4A4b";
  gServedAt = 0;
  char byte = 0;
  EXPECT_EQ(MVObjectStreamReadProc(&byte, 1, obj), 1);
  EXPECT_EQ(byte, 0x4A);
  LSStm proc = MVObjectToRdLSStm(obj, &close);
  EXPECT_TRUE(close);
  gServed = hexOf("hello");
  gServedAt = 0;
  char buf[16];
  int32_t n = 0;
  ASSERT_EQ(testenv::raisedBy([&] { n = LudoSupport_StreamRead(buf, 1, sizeof buf, proc); }), 0u);
  EXPECT_EQ(std::string(buf, n), "hello");
  LudoSupport_StreamClose(proc);
  // A "read" that answers no string is a failure, not the end of the data.
  MV_ObjectSetPreciseCallProc(obj, "read", &answerNumber);
  EXPECT_EQ(MVObjectStreamReadProc(buf, 4, obj), -1);
  // Writing goes to its "write", as hex text; the answer is what the script reports.
  MV_ObjectSetPreciseCallProc(obj, "write", &answerNumber);
  LSStm w = MVObjectToWrLSStm(obj, &close);
  EXPECT_TRUE(close);
  EXPECT_EQ(MVObjectStreamWriteProc("xyz", 3, obj), 7);
  LudoSupport_StreamClose(w);
  MV_ObjectDestroy(obj);
}

class TransportObjectTest : public StreamObjectTest {
protected:
  KelObj makeDict() {
    host::kel::Document& d = host::kel::newDocument();
    QPDFObjectHandle shared = d.qpdf->makeIndirectObject(QPDFObjectHandle::parse("[1 2 3]"));
    QPDFObjectHandle dict =
        d.qpdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Transported) /N 42 >>"));
    dict.replaceKey("/A", shared);
    dict.replaceKey("/B", shared);
    dict.replaceKey("/Self", dict);
    dict.replaceKey("/Data", QPDFObjectHandle::newStream(d.qpdf.get(), "stream bytes"));
    return host::kel::wrap(d, dict);
  }
  static std::string describe(KelObj obj) {
    QPDFObjectHandle h = host::kel::resolve(obj).object;
    auto data = h.getKey("/Data").getRawStreamData();
    return h.getKey("/Title").unparse() + " " + h.getKey("/N").unparse() + " " +
           h.getKey("/A").unparseResolved() +
           (h.getKey("/Self").getObjGen() == h.getObjGen() ? " self" : " other") +
           (h.getKey("/A").getObjGen() == h.getKey("/B").getObjGen() ? " shared " : " apart ") +
           std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
};

TEST_F(TransportObjectTest, AnObjectGoesThroughScriptStreamsAndComesBackAsAShadow) {
  KelObj dict = makeDict();
  MVObject source = nullptr;
  ASSERT_EQ(testenv::raisedBy([&] { source = KelObjToStreamMVObject(ctx, 0, dict); }), 0u);
  EXPECT_EQ(tempFiles().size(), before.size() + 1);
  std::string hex, part;
  while (!(part = read(source)).empty())
    hex += part;
  EXPECT_EQ(hex.substr(0, 16), hexOf("%KWB-1.0"));

  MVObject sink = nullptr;
  ASSERT_EQ(testenv::raisedBy([&] { sink = WrStreamToKelObjMVObjectCreate(ctx, 0); }), 0u);
  std::string answer;
  for (std::size_t at = 0; at < hex.size(); at += 3000) {
    MVVal v = string(hex.substr(at, 3000).c_str());
    EXPECT_TRUE(callMethod(sink, "write", v, &answer));
    MV_ValDestroy(v);
  }
  MVVal result = MV_ValCreate(ctx, MVCallerOwned);
  ASSERT_EQ(testenv::raisedBy([&] { MV_ObjectCall(sink, "getKelObj", nullptr, result); }), 0u);
  ASSERT_EQ(MV_ValGetType(result), MVValObject);
  MVObject shadowObj = MV_ValGetObject(result, 0);
  EXPECT_STREQ(MV_ObjectGetClassName(shadowObj), "KelObjShadow");
  CKelObjShadow* shadow = static_cast<CKelObjShadow*>(MV_ObjectGetPrivateData(shadowObj, "*"));
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(describe(shadow->getKelObj()), describe(dict));
  EXPECT_EQ(describe(dict), "(Transported) 42 [ 1 2 3 ] self shared stream bytes");
  // A second "getKelObj" finds no file and leaves the result as it is.
  MVVal again = MV_ValCreate(ctx, MVCallerOwned);
  ASSERT_EQ(testenv::raisedBy([&] { MV_ObjectCall(sink, "getKelObj", nullptr, again); }), 0u);
  EXPECT_EQ(MV_ValGetType(again), MVValUndefined);
  MV_ValDestroy(again);

  // The same bytes, read from a script object's "read", into a document of the caller's.
  KelDoc target = nullptr;
  ASSERT_EQ(testenv::raisedBy([&] { target = Kel_DocNew(0); }), 0u);
  MVObject reader = MV_ObjectCreate(ctx, 0, "Reader", nullptr);
  MV_ObjectSetPreciseCallProc(reader, "read", &serveRead);
  gServed = hex;
  gServedAt = 0;
  KelObj copy{0, 0};
  ASSERT_EQ(testenv::raisedBy([&] { copy = StreamMVObjectToKelObj(reader, target); }), 0u);
  EXPECT_EQ(describe(copy), describe(dict));
  KelDoc copyDoc = nullptr;
  EXPECT_EQ(testenv::raisedBy([&] { copyDoc = Kel_GetDoc(copy); }), 0u);
  EXPECT_EQ(copyDoc, target);

  // Their finalisers close the streams and delete the files.
  MV_ObjectDestroy(reader);
  MV_ObjectDestroy(shadowObj);
  MV_ValDestroy(result);
  MV_ObjectDestroy(sink);
  MV_ObjectDestroy(source);
  script::collectGarbage();
  EXPECT_EQ(tempFiles(), before);
}

std::string gPlanted;
LSPathName plantedPath(LSFileSys, LSPathName) {
  return host::files::makePath(gPlanted);
}

// A transport file is a new file that only its owner may read; a path where something stands
// already is refused, and what stands there is left as it was.
TEST_F(TransportObjectTest, TransportFilesAreNewAndTheOwnersAlone) {
  MVObject sink = nullptr;
  ASSERT_EQ(testenv::raisedBy([&] { sink = WrStreamToKelObjMVObjectCreate(ctx, 0); }), 0u);
  std::set<std::string> now = tempFiles();
  ASSERT_EQ(now.size(), before.size() + 1);
  std::string made;
  for (const std::string& n : now)
    if (!before.count(n)) made = n;
  struct stat st {};
  ASSERT_EQ(::stat((host::files::tempFolder() + "/" + made).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  MV_ObjectDestroy(sink);
  script::collectGarbage();

  gPlanted = host::files::tempFolder() + "/planted";
  { std::ofstream(gPlanted) << "someone else's"; }
  HFTEntry real = gLudoSupportHFT[LudoSupport_TempPath_sel];
  gLudoSupportHFT[LudoSupport_TempPath_sel] = reinterpret_cast<HFTEntry>(&plantedPath);
  EXPECT_NE(testenv::raisedBy([&] { WrStreamToKelObjMVObjectCreate(ctx, 0); }), 0u);
  gLudoSupportHFT[LudoSupport_TempPath_sel] = real;
  std::ifstream in(gPlanted);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "someone else's");
  ::unlink(gPlanted.c_str());
}

TEST_F(TransportObjectTest, BytesThatAreNoTransportFileAreAScriptErrorAndLeaveNoFile) {
  MVObject sink = WrStreamToKelObjMVObjectCreate(ctx, 0);
  MVVal v = string(hexOf("%PDF-1.3 no objects here").c_str());
  EXPECT_TRUE(callMethod(sink, "write", v));
  EXPECT_FALSE(callMethod(sink, "getKelObj", nullptr));
  EXPECT_EQ(tempFiles(), before);
  MV_ValDestroy(v);
  MV_ObjectDestroy(sink);

  // A reader that fails part way makes the copy fail, not a short object.
  MVObject reader = MV_ObjectCreate(ctx, 0, "Reader", nullptr);
  MV_ObjectSetPreciseCallProc(reader, "read", &answerNumber);
  KelDoc target = Kel_DocNew(0);
  EXPECT_NE(testenv::raisedBy([&] { StreamMVObjectToKelObj(reader, target); }), 0u);
  MV_ObjectDestroy(reader);
}

} // namespace
