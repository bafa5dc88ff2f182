// Aggregates to script values and back, through the host's script engine.
#include "host/core/frames.h"
#include "host/script/engine.h"
#include "plugin/script/LESCAggUtil.h"
#include "plugin/shell/PIMain.h"
#include "plugin/util/CLSText.h"
#include "tests/unit/agg_support.h"

#include <string>
#include <vector>

namespace {

using aggtest::AggTest;
using aggtest::fx;
using aggtest::map;
using aggtest::str;
using aggtest::text;
using aggtest::thrownBy;
using aggtest::vec;

// A key in UTF-16, as the engine's names arrive.
CMVStr wide(const char* text) {
  MVStr s = MVStrNewImpl(text, 1);
  MVStrSetEncoding(s, 2);
  return CMVStr(s);
}

class AggBridgeTest : public AggTest {
protected:
  void SetUp() override {
    AggTest::SetUp();
    gMVHFT = nullptr;
    ASSERT_TRUE(MarveskInit());
    ctx = host::guarded([] { return MV_ContextGetPrimary(); });
  }
  void TearDown() override {
    EXPECT_EQ(host::script::liveValues(), 0u);
    EXPECT_EQ(host::script::heldReferences(), 0u);
    EXPECT_EQ(host::script::bracketDepth(), 0);
    host::script::clearFailures();
    host::script::reset(); // runs the shadows' finalisers while the table is still there
    gMVHFT = nullptr;
    AggTest::TearDown();
  }
  // Writes agg into the global x and answers what the expression makes of it.
  std::string show(CAgg& agg, const char* expr = "typeof x + ':' + JSON.stringify(x)") {
    MVVal v = MV_ValCreate(ctx, MVCallerOwned);
    CAggToMVVal(v, agg);
    setGlobal("x", v);
    MV_ValDestroy(v);
    return evalString(expr);
  }
  void setGlobal(const char* name, MVVal v) {
    MVVal key = MV_ValCreateString(ctx, MVCallerOwned, name);
    MV_ObjectSet(MV_ContextGetGlobalObject(ctx), key, v);
    MV_ValDestroy(key);
  }
  // A flag-0 value holding what the script gives; the caller destroys it.
  MVVal eval(const char* source) {
    MVVal r = MV_ValCreate(ctx, MVCallerOwned);
    MVScript s = MV_ScriptCreate(ctx, 0, source, "t", 0);
    MVExec e = MV_ExecCreate(MV_ContextGetGlobalObject(ctx), 0);
    EXPECT_TRUE(MV_ExecScript(e, s, r, 0)) << source;
    MV_ExecDestroy(e);
    MV_ScriptDestroy(s);
    return r;
  }
  std::string evalString(const char* source) {
    MVVal r = eval(source);
    char* s = MV_ValGetString(r, MVCallerOwned);
    std::string out = s ? s : "";
    MV_ContextAlloc(ctx, s, 0);
    MV_ValDestroy(r);
    return out;
  }
  CAgg read(const char* source, uint16_t unicode) {
    MVVal r = eval(source);
    CAgg a;
    MVValToCAgg(a, r, unicode);
    MV_ValDestroy(r);
    return a;
  }
  MVContext ctx = nullptr;
};

// An icon becomes a "Stream" object of its image, with its size on it; a stale icon is refused.
TEST_F(AggBridgeTest, AnIconBecomesAStreamOfItsImageWithItsSize) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x18", 24);
  LVIconBundleEntry e = {LudoSupport_MemoryStream(png.data(), 24), 0};
  LVIconBundle* bundle = LudoView_IconBundleNew(0, &e, 1);
  CAgg icon(reinterpret_cast<LVIcon>(bundle));
  EXPECT_EQ(show(icon, "Object.prototype.toString.call(x) + ':' + x.width + 'x' + x.height + ':' + "
                       "x.read(8)"),
            "[object Stream]:16x24:89504e470d0a1a0a");
  EXPECT_EQ(icon.getType(), CAgg::kLVIcon);
  // Back from the script it is the stream it became.
  MVVal sv = eval("x");
  CAgg back;
  MVValToCAgg(back, sv, 1);
  MV_ValDestroy(sv);
  EXPECT_EQ(back.getType(), CAgg::kLSStm);
  bundle->handler->release(bundle);
  MVVal v = MV_ValCreate(ctx, 0);
  EXPECT_EQ(thrownBy([&] { CAggToMVVal(v, icon); }), LSErrBadHandle);
  MV_ValDestroy(v);
}

TEST_F(AggBridgeTest, AggregatesBecomeScriptValues) {
  LSTimeRec noMonth{2020, 0, 5, 0, 0, 0, 0, 0, 0};
  MVStr host0 = MVStrNewImpl("a\xE9", 0);
  CAgg hostText(host0);
  MVStrDelete(host0);
  CAgg flag;
  flag.toLSBool() = 1;
  CAgg atom;
  atom.toLSAtom() = Core_Atom("Subtype");
  struct Case {
    CAgg agg;
    const char* expected;
  } cases[] = {
      {CAgg(), "undefined:undefined"},
      {CAgg(5), "number:5"},
      {flag, "boolean:true"},
      {atom, "string:\"Subtype\""},
      {CAgg(LSFixedRect{fx(10), fx(20), fx(30), 0}), "object:[10,0,30,20]"},
      {CAgg(LSFixedPoint{fx(1), fx(2)}), "object:[1,2]"},
      {CAgg(PDColorValue{PDColorSpaceRGB, {fx(1), 0, 0, 0}}), "object:[\"RGB\",1,0,0]"},
      {CAgg(noMonth), "object:null"},
      {map({}), "object:{}"},
      {vec({}), "object:[]"},
      {map({{"b", vec({CAgg(1), str("x")})}, {"a", CAgg(2.5)}}),
       "object:{\"a\":2.5,\"b\":[1,\"x\"]}"},
      {CAgg(PDActionClipboardData(nullptr)), "object:null"},
      {CAgg(LVIcon(nullptr)), "undefined:undefined"},
  };
  for (Case& c : cases)
    EXPECT_EQ(show(c.agg), c.expected);
  // A stream becomes a "Stream" object, which takes the stream over: the aggregate lets it go.
  CAgg stm(LudoSupport_MemoryStream("in a stream", 11), 1);
  EXPECT_EQ(show(stm, "Object.prototype.toString.call(x) + ':' + x.read()"),
            "[object Stream]:696e20612073747265616d");
  EXPECT_EQ(stm.getType(), CAgg::kLSStm);
  EXPECT_EQ(stm.toLSStm(), nullptr);
  MVVal sv = eval("x");
  CAgg back;
  MVValToCAgg(back, sv, 1);
  MV_ValDestroy(sv);
  EXPECT_EQ(back.getType(), CAgg::kLSStm);
  CAgg empty = map({});
  EXPECT_EQ(show(empty, "Object.prototype.toString.call(x)"), "[object Aggregate]");
  EXPECT_EQ(show(hostText, "x.length + ':' + x.charCodeAt(1)"), "2:233");
  MVStr wide = MVStrNewImpl("\xFE\xFF\x4E\x2D\x00\x00", 3);
  CAgg utf16(wide);
  MVStrDelete(wide);
  EXPECT_EQ(show(utf16, "x.length + ':' + x.charCodeAt(0)"), "1:20013");
  CAgg date(LSTimeRec{2020, 1, 5, 4, 7, 9, 0, 0, 0});
  EXPECT_EQ(show(date, "(x instanceof Date) + ':' + x.getFullYear()"), "true:2020");

  host::kel::Document& d = open("one_page.pdf");
  CAgg obj(Kel_Catalog(kelDoc(d)));
  EXPECT_EQ(show(obj, "Object.prototype.toString.call(x)"), "[object KelObjShadow]");
  EXPECT_EQ(obj.getType(), CAgg::kCKelObjShadow); // narrowed in place
}

std::vector<LSStm> gClosedStreams;
HFTEntry gRealStreamClose = nullptr;
void recordClose(LSStm s) {
  gClosedStreams.push_back(s);
  reinterpret_cast<void (*)(LSStm)>(gRealStreamClose)(s);
}

// Written, read back and written again, a stream has two objects over it: only the first
// owns it, so it is closed once however the engine finalises them.
TEST_F(AggBridgeTest, AStreamWrittenTwiceIsClosedOnce) {
  gClosedStreams.clear();
  gRealStreamClose = gLudoSupportHFT[LudoSupport_StreamClose_sel];
  gLudoSupportHFT[LudoSupport_StreamClose_sel] = reinterpret_cast<HFTEntry>(&recordClose);
  LSStm s = LudoSupport_MemoryStream("twice", 5);
  CAgg first(s, 1);
  MVVal v = MV_ValCreate(ctx, MVCallerOwned);
  CAggToMVVal(v, first);
  setGlobal("x", v);
  CAgg back;
  MVValToCAgg(back, v, 1);
  ASSERT_EQ(back.getType(), CAgg::kLSStm);
  EXPECT_EQ(back.toLSStm(), s);
  MVVal again = MV_ValCreate(ctx, MVCallerOwned);
  CAggToMVVal(again, back);
  setGlobal("y", again);
  EXPECT_EQ(evalString("y.read(2) + x.read()"), "7477696365");
  MV_ValDestroy(again);
  MV_ValDestroy(v);
  evalString("x = y = undefined");
  host::script::collectGarbage();
  EXPECT_EQ(gClosedStreams, std::vector<LSStm>{s});
  gLudoSupportHFT[LudoSupport_StreamClose_sel] = gRealStreamClose;
}

TEST_F(AggBridgeTest, EveryKindRoundTrips) {
  host::kel::Document& d = open("annots_links.pdf");
  KelObj catalog = Kel_Catalog(kelDoc(d));
  PDPage page = PDModel_DocAcquirePage(pdDoc(d), 0);
  PDAnnot annot = PDModel_PageGetAnnot(page, 0);
  CAgg annotAgg;
  annotAgg.toPDAnnot() = annot;
  CLSText hi;
  hi.set("Hi", CLSText::kPDFText, 0);
  CAgg atom;
  atom.toLSAtom() = Core_Atom("Nm");
  CAgg flag;
  flag.toLSBool() = 1;
  CAgg atomMap;
  atomMap[Core_Atom("Key")] = CAgg(1);
  CAgg atomMapBack;
  atomMapBack[Core_Atom("Key")] = CAgg(1.0);
  CAgg shadow{CKelObjShadow(catalog)};
  struct Case {
    CAgg agg;
    CAgg back;
    uint16_t unicode;
  } cases[] = {
      {CAgg(), CAgg(), 1},
      {CAgg(7), CAgg(7.0), 1},
      {CAgg(-2.5), CAgg(-2.5), 1},
      {flag, flag, 1},
      {str("text"), str("text"), 1},
      {map({{"a", CAgg(1)}, {"n", map({{"x", str("y")}})}}),
       map({{"a", CAgg(1.0)}, {"n", map({{"x", str("y")}})}}), 1},
      {atomMap, atomMapBack, 0},
      {vec({CAgg(1), str("x"), vec({flag})}), vec({CAgg(1.0), str("x"), vec({flag})}), 1},
      {CAgg(LSFixedQuad{{fx(1), fx(2)}, {}, {}, {}}),
       vec({CAgg(1.0), CAgg(2.0), CAgg(0.0), CAgg(0.0), CAgg(0.0), CAgg(0.0), CAgg(0.0),
            CAgg(0.0)}),
       1},
      {CAgg(catalog), shadow, 1},
      {shadow, shadow, 1},
      {annotAgg, CAgg(CKelObjShadow(PDModel_AnnotGetKelObj(annot))), 1},
      {CAgg(page), CAgg(CKelObjShadow(PDModel_PageGetKelObj(page))), 1},
      {CAgg(kelDoc(d)), flag, 1},
      {CAgg(pdDoc(d)), flag, 1},
      {CAgg(hi), str("Hi"), 1},
      {atom, str("Nm"), 1},
      {CAgg(PDColorValue{PDColorSpaceRGB, {fx(1), 0, 0, 0}}),
       vec({str("RGB"), CAgg(1.0), CAgg(0.0), CAgg(0.0)}), 1},
      {CAgg(LSFixedRect{fx(1), fx(4), fx(3), fx(2)}),
       vec({CAgg(1.0), CAgg(2.0), CAgg(3.0), CAgg(4.0)}), 1},
      {CAgg(LSFixedPoint{fx(5), fx(6)}), vec({CAgg(5.0), CAgg(6.0)}), 1},
      {CAgg(LSFixedMatrix{fx(1), 0, 0, fx(1), fx(7), 0}),
       vec({CAgg(1.0), CAgg(0.0), CAgg(0.0), CAgg(1.0), CAgg(7.0), CAgg(0.0)}), 1},
      {CAgg(PDActionClipboardData(nullptr)), CAgg(), 1},
      {CAgg(LVIcon(nullptr)), CAgg(), 1},
  };
  int i = 0;
  for (Case& c : cases) {
    MVVal v = MV_ValCreate(ctx, MVCallerOwned);
    CAggToMVVal(v, c.agg);
    CAgg back;
    MVValToCAgg(back, v, c.unicode);
    MV_ValDestroy(v);
    EXPECT_EQ(back, c.back) << "case " << i;
    ++i;
  }
  PDModel_PageRelease(page);
  // A stream comes back as a stream: the object's own, which the object closes.
  CAgg stm(LudoSupport_MemoryStream("abc", 3), 1);
  MVVal sv = MV_ValCreate(ctx, MVCallerOwned);
  CAggToMVVal(sv, stm);
  CAgg stmBack;
  MVValToCAgg(stmBack, sv, 1);
  MV_ValDestroy(sv);
  ASSERT_EQ(stmBack.getType(), CAgg::kLSStm);
  EXPECT_NE(stmBack.toLSStm(), nullptr);
  LSTimeRec t{2021, 3, 4, 5, 6, 7, 0, 0, 0};
  CAgg date(t);
  MVVal v = MV_ValCreate(ctx, MVCallerOwned);
  CAggToMVVal(v, date);
  CAgg back;
  MVValToCAgg(back, v, 1);
  MV_ValDestroy(v);
  ASSERT_EQ(back.getType(), CAgg::kLSTimeRec);
  const LSTimeRec& r = back.toLSTimeRec();
  EXPECT_EQ(r.year, 2021);
  EXPECT_EQ(r.month, 3);
  EXPECT_EQ(r.day, 4);
  EXPECT_EQ(r.minute, 6);
  EXPECT_EQ(r.second, 7);
}

TEST_F(AggBridgeTest, ScriptValuesBecomeAggregates) {
  // Cycles and shared objects: the second meeting is void.
  CAgg cyc = read("var o = {a: 1}; o.self = o; o", 0);
  ASSERT_EQ(cyc.getType(), CAgg::kLSAtommap);
  EXPECT_EQ(cyc[Core_Atom("a")].todouble(), 1.0);
  EXPECT_EQ(cyc[Core_Atom("self")].getType(), CAgg::kvoid);
  CAgg shared = read("var s = {q: 1}; ({x: s, y: s})", 1);
  ASSERT_EQ(shared.getType(), CAgg::kmap);
  // Keys read with unicode are UTF-16 (the same text in encoding 1 is another key).
  ASSERT_EQ(shared.toMap().size(), 2u);
  EXPECT_EQ(shared[wide("x")].getType(), CAgg::kmap);
  EXPECT_EQ(shared[wide("y")].getType(), CAgg::kvoid);
  EXPECT_FALSE(shared.has("x"));
  // Objects inside arrays are atom maps either way.
  CAgg arr = read("[{k: 1}, 'two', , true, null]", 1);
  ASSERT_EQ(arr.getType(), CAgg::kvector);
  ASSERT_EQ(arr.toVector().size(), 5u);
  EXPECT_EQ(arr[0].getType(), CAgg::kLSAtommap);
  EXPECT_EQ(arr[1], str("two"));
  EXPECT_EQ(arr[2].getType(), CAgg::kvoid);
  EXPECT_EQ(arr[3].getType(), CAgg::kLSBool);
  EXPECT_EQ(arr[4].getType(), CAgg::kvoid);
  // A real hole (no element at all, not an undefined one) reads void too.
  CAgg holed = read("var h = ['two']; h[2] = true; h", 1);
  ASSERT_EQ(holed.toVector().size(), 3u);
  EXPECT_EQ(holed[0], str("two"));
  EXPECT_EQ(holed[1].getType(), CAgg::kvoid);
  EXPECT_EQ(holed[2].getType(), CAgg::kLSBool);
  CAgg so = read("new String('ab\\u4e2d')", 1);
  ASSERT_EQ(so.getType(), CAgg::kMVStr);
  EXPECT_EQ(MVStrGetCharLen(so.toMVStr()), 3u);
  CAgg date = read("new Date(2020, 0, 5, 4, 7, 9)", 1);
  ASSERT_EQ(date.getType(), CAgg::kLSTimeRec);
  EXPECT_EQ(date.toLSTimeRec().day, 5);

  // A text value leaves the aggregate as it was.
  CAgg keep(3);
  LSText tx = LSExtra_TextNew();
  MVVal t = MV_ValCreateText(ctx, MVCallerOwned, tx);
  MVValToCAgg(keep, t, 1);
  MV_ValDestroy(t);
  LSExtra_TextDestroy(tx);
  EXPECT_EQ(keep, CAgg(3));

  // Lengths and depths from the script are bounded.
  MVVal big = eval("var a = []; a.length = 4000000; a");
  CAgg huge;
  EXPECT_EQ(thrownBy([&] { MVValToCAgg(huge, big, 1); }), LSErrBadParameter);
  MV_ValDestroy(big);
  MVVal deep = eval("var d = 1; for (var i = 0; i < 400; ++i) d = [d]; d");
  CAgg nested;
  EXPECT_EQ(thrownBy([&] { MVValToCAgg(nested, deep, 1); }), LSErrBadParameter);
  MV_ValDestroy(deep);
  EXPECT_EQ(host::script::bracketDepth(), 0);
}

TEST_F(AggBridgeTest, StreamLikeObjectsAndProperties) {
  struct Case {
    const char* source;
    bool stream;
  } cases[] = {{"({write: function () {}})", true},
               {"({read: function () {}})", true},
               {"({read: 5})", false},
               {"({})", false}};
  for (const Case& c : cases) {
    MVVal v = eval(c.source);
    MVObject o = MV_ValGetObject(v, 0);
    EXPECT_EQ(MVObjectIsStream(o) != 0, c.stream) << c.source;
    MV_ObjectDestroy(o);
    MV_ValDestroy(v);
  }

  MVVal v = eval("var target = {keep: 1, drop: 2}; target");
  MVObject o = MV_ValGetObject(v, 0);
  CAgg props = map({{"drop", CAgg(5)}, {"add", str("x")}});
  MVSetObjectProps(o, props);
  EXPECT_EQ(evalString("JSON.stringify(target)"), "{\"add\":\"x\",\"drop\":5,\"keep\":1}");
  MVClearObjectProps(o);
  EXPECT_EQ(evalString("JSON.stringify(target)"), "{}");
  MV_ObjectDestroy(o);
  MV_ValDestroy(v);
}

// A raise at every engine call of a conversion, in turn: it comes out as the library
// exception, and every bracket, value and reference is given back.
TEST_F(AggBridgeTest, ARaiseAtEveryEngineCallLeavesNothingBehind) {
  host::kel::Document& d = open("one_page.pdf");
  KelObj catalog = Kel_Catalog(kelDoc(d));
  auto scenario = [&] {
    CAgg agg = map({{"a", vec({CAgg(1), str("s")})}, {"o", CAgg(catalog)}, {"m", map({})}});
    MVVal v = MV_ValCreate(ctx, MVCallerOwned);
    uint32_t code = thrownBy([&] {
      CAggToMVVal(v, agg);
      CAgg back;
      MVValToCAgg(back, v, 1);
    });
    host::script::clearFailures(); // one that was not reached stays out of the clean-up
    MV_ValDestroy(v);
    host::script::collectGarbage(); // finalisers run now, not inside the next run

    return code;
  };
  host::script::clearCallLog();
  ASSERT_EQ(scenario(), 0u);
  const std::vector<int> log = host::script::callLog();
  ASSERT_GT(log.size(), 10u);
  for (std::size_t k = 1; k + 1 < log.size(); ++k) { // the scenario's own first and last
    // A leave or a release that fails keeps what it would have let go, and a finaliser that
    // cannot read its private data cannot free it, whatever the caller does.
    if (log[k] == MV_ContextLeave_sel || log[k] == MV_ValDestroy_sel ||
        log[k] == MV_ObjectDestroy_sel || log[k] == MV_ObjectGetPrivateData_sel)
      continue;
    unsigned nth = 0;
    for (std::size_t j = 0; j <= k; ++j)
      if (log[j] == log[k]) ++nth;
    host::script::clearFailures();
    host::script::failCall(log[k], nth, LSErrBadParameter);
    host::script::clearCallLog();
    uint32_t code = scenario();
    EXPECT_TRUE(code == LSErrBadParameter || code == 0) << "call " << k;
    EXPECT_EQ(host::script::bracketDepth(), 0) << "call " << k;
    EXPECT_EQ(host::script::liveValues(), 0u) << "call " << k;
  }
  host::script::clearFailures();
}

} // namespace
