// Annotations made through the script engine's document object: the property maps the
// builders fill, their script form, and the annotations read back from the saved file by qpdf.
#include "host/core/frames.h"
#include "host/kel/save.h"
#include "host/script/engine.h"
#include "plugin/script/LESCAggUtil.h"
#include "plugin/script/miAnnotUtils.h"
#include "plugin/shell/PIMain.h"
#include "tests/unit/agg_support.h"
#include "tests/support/files.h"

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using aggtest::AggTest;
using aggtest::fx;
using aggtest::thrownBy;
using aggtest::vec;

// Runs the annotation builders and CreateAnnot against a live script engine and checks the result
// twice: as JSON, and as objects in the saved PDF. Builders fill a CAgg map, show() passes it
// through the engine to get its script form, and CreateAnnot adds the annotation to an open
// document. saved() then writes that document and returns what was added on one page, leaving the
// parsed file in pdf and the page's id in pageOG for later checks. The engine must be started
// before ctx is fetched, and TearDown fails a test that leaves values, references or an open
// bracket behind.
class AnnotTest : public AggTest {
protected:
  void SetUp() override {
    AggTest::SetUp();
    // Starts with no function table, so nothing set up by an earlier test carries over into
    // MarveskInit.
    gMVHFT = nullptr;
    ASSERT_TRUE(MarveskInit());
    ctx = host::guarded([] { return MV_ContextGetPrimary(); });
    // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ludo-annot-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The three counts are read before clearFailures() and reset(), so they show the state the
    // test itself left.
    EXPECT_EQ(host::script::liveValues(), 0u);
    EXPECT_EQ(host::script::heldReferences(), 0u);
    EXPECT_EQ(host::script::bracketDepth(), 0);
    host::script::clearFailures();
    host::script::reset();
    gMVHFT = nullptr;
    AggTest::TearDown();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // The script form of map, as JSON.
  std::string show(CAgg& map) {
    MVVal v = MV_ValCreate(ctx, MVCallerOwned);
    CAggToMVVal(v, map);
    MVVal key = MV_ValCreateString(ctx, MVCallerOwned, "x");
    // The value becomes the global property x, the name the script text below refers to. The
    // script runs after key and v are destroyed, so the global object has to keep the value by
    // itself.
    MV_ObjectSet(MV_ContextGetGlobalObject(ctx), key, v);
    MV_ValDestroy(key);
    MV_ValDestroy(v);
    MVVal r = MV_ValCreate(ctx, MVCallerOwned);
    MVScript s = MV_ScriptCreate(ctx, 0, "JSON.stringify(x)", "t", 0);
    MVExec e = MV_ExecCreate(MV_ContextGetGlobalObject(ctx), 0);
    EXPECT_TRUE(MV_ExecScript(e, s, r, 0));
    MV_ExecDestroy(e);
    MV_ScriptDestroy(s);
    char* text = MV_ValGetString(r, MVCallerOwned);
    // A null text gives an empty string, which then fails the caller's comparison instead of
    // crashing here. The copy must be made before the buffer is handed back on the next line.
    std::string out = text ? text : "";
    MV_ContextAlloc(ctx, text, 0);
    MV_ValDestroy(r);
    return out;
  }
  // Saves d and answers the annotations of page `page` of the saved file.
  std::vector<QPDFObjectHandle> saved(host::kel::Document& d, int page) {
    const std::string file = dir + "/out.pdf";
    host::kel::saveDocument(d, file);
    // pdf is a member because the returned handles belong to this QPDF and lose their objects when
    // it goes. A second call to saved() therefore invalidates the handles of the first.
    pdf = std::make_unique<QPDF>();
    pdf->processFile(file.c_str());
    QPDFObjectHandle p = pdf->getAllPages().at(static_cast<std::size_t>(page));
    pageOG = p.getObjGen();
    std::vector<QPDFObjectHandle> all = annotsOf(p);
    // Only those made here: the fixture's own come first.
    QPDF original;
    original.processFile(testenv::fixture("sample.pdf").c_str());
    // The fixture's count on the same page is the index of the first new annotation: with 2 in the
    // fixture and 3 in the saved file, only index 2 is returned. This relies on new annotations
    // being appended and none being removed.
    const std::size_t before =
        annotsOf(original.getAllPages().at(static_cast<std::size_t>(page))).size();
    return std::vector<QPDFObjectHandle>(all.begin() + static_cast<long>(before), all.end());
  }
  static std::vector<QPDFObjectHandle> annotsOf(QPDFObjectHandle page) {
    // A page without /Annots gives a null object here, which is no array and so counts as an empty
    // list.
    QPDFObjectHandle annots = page.getKey("/Annots");
    return annots.isArray() ? annots.getArrayAsVector() : std::vector<QPDFObjectHandle>();
  }
  // Integers and reals both come out as double, so 10 and 110.5 can be compared in one list. The
  // comparisons are exact, which works because the tests use whole numbers and halves.
  static std::vector<double> numbers(QPDFObjectHandle a) {
    std::vector<double> out;
    for (QPDFObjectHandle x : a.getArrayAsVector())
      out.push_back(x.getNumericValue());
    return out;
  }
  // The annotations of every page of q, as many as the fixture's when nothing was made.
  static std::size_t annotCount(QPDF& q) {
    std::size_t n = 0;
    for (QPDFObjectHandle p : q.getAllPages())
      n += annotsOf(p).size();
    return n;
  }
  // Reads the fixture from disk again, so changes made to an open document can't affect the
  // expected count.
  static std::size_t fixtureAnnots() {
    QPDF original;
    original.processFile(testenv::fixture("sample.pdf").c_str());
    return annotCount(original);
  }
  MVContext ctx = nullptr;
  std::string dir;
  std::unique_ptr<QPDF> pdf;
  QPDFObjGen pageOG;
};

MVStr newStr(const char* bytes, MVEncoding e) {
  return MVStrNewImpl(bytes, e);
}

TEST_F(AnnotTest, SquareReachesTheEngineAndTheFile) {
  CAgg map;
  // The page number is zero-based: 2 here is what saved(d, 2) looks up below. The last argument
  // becomes readOnly.
  PrepareAnnotCAgg(map, 2, 1);
  // The fields run left, top, right, bottom, while the map and the file hold left, bottom, right,
  // top. So {10, 200, 110.5, 150} is expected as [10, 150, 110.5, 200].
  LSFixedRect rect{fx(10), fx(200), fx(110.5), fx(150)};
  SetCAggSquareAnnot(map, &rect);
  // show() takes its map by non-const reference, so a copy keeps the original as the builders left
  // it for CreateAnnot.
  CAgg copy = map;
  EXPECT_EQ(show(copy), "{\"page\":2,\"readOnly\":true,\"rect\":[10,150,110.5,200],"
                        "\"type\":\"Square\"}");

  host::kel::Document& d = open("sample.pdf");
  MVStr contents = newStr("A comment", 1);
  MVStr title = newStr("Checker", 1);
  SetCAggAnnotContents(map, contents, title);
  // The strings go before CreateAnnot runs, so the map must hold the text itself and not these
  // handles.
  MVStrDelete(contents);
  MVStrDelete(title);
  PDColorValue red{PDColorSpaceRGB, {fx(1), 0, 0, 0}};
  // With a null fill colour no fill entry is written, which is why /IC must be missing from the
  // file.
  SetCAggAnnotColors(map, &red, nullptr);
  CreateAnnot(pdDoc(d), map);
  EXPECT_EQ(map.getType(), CAgg::kmap); // narrowed in place, still the map

  std::vector<QPDFObjectHandle> annots = saved(d, 2);
  ASSERT_EQ(annots.size(), 1u);
  QPDFObjectHandle a = annots[0];
  EXPECT_EQ(a.getKey("/Subtype").getName(), "/Square");
  EXPECT_EQ(numbers(a.getKey("/Rect")), (std::vector<double>{10, 150, 110.5, 200}));
  EXPECT_EQ(a.getKey("/Contents").getUTF8Value(), "A comment");
  EXPECT_EQ(a.getKey("/T").getUTF8Value(), "Checker");
  EXPECT_EQ(numbers(a.getKey("/C")), (std::vector<double>{1, 0, 0}));
  EXPECT_FALSE(a.hasKey("/IC"));
  EXPECT_EQ(a.getKey("/F").getIntValue() & 64, 64); // read-only
  EXPECT_EQ(a.getKey("/P").getObjGen(), pageOG);
  // Counting over all pages also catches an annotation added to a page other than the one asked
  // for.
  EXPECT_EQ(annotCount(*pdf), fixtureAnnots() + 1);
}

// A refused annotation is an error with nothing made, its script error taken away.
TEST_F(AnnotTest, RefusedAnnotationThrows) {
  host::kel::Document& d = open("sample.pdf");
  LSFixedRect rect{fx(10), fx(20), fx(30), fx(0)};
  // Three page numbers outside the document, with 3 the nearest one past the end since page 2 is
  // accepted above, and one valid page whose map has no type.
  struct Case {
    int32_t page;
    bool withType;
  } cases[] = {{-1, true}, {3, true}, {1000000, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    CAgg map;
    PrepareAnnotCAgg(map, c.page, 0);
    if (c.withType)
      SetCAggSquareAnnot(map, &rect);
    else
      map["rect"] = CAgg(rect);
    EXPECT_EQ(thrownBy([&] { CreateAnnot(pdDoc(d), map); }), LSErrGeneral);
    MVVal pending = MV_ValCreate(ctx, MVCallerOwned);
    EXPECT_FALSE(MV_GetPendingException(ctx, pending));
    MV_ValDestroy(pending);
  }
  // A map without a rectangle, and a void map.
  CAgg noRect;
  PrepareAnnotCAgg(noRect, 0, 0);
  SetCAggSquareAnnot(noRect, nullptr);
  EXPECT_EQ(thrownBy([&] { CreateAnnot(pdDoc(d), noRect); }), LSErrGeneral);
  CAgg none;
  EXPECT_EQ(thrownBy([&] { CreateAnnot(pdDoc(d), none); }), LSErrGeneral);
  // Called for its effect on pdf, which annotCount reads next; the returned list isn't needed.
  saved(d, 0);
  EXPECT_EQ(annotCount(*pdf), fixtureAnnots());
}

// A raise of the engine at each step comes out with the bracket closed and nothing kept.
TEST_F(AnnotTest, EngineRaisesComeOutWithTheBracketClosed) {
  host::kel::Document& d = open("sample.pdf");
  LSFixedRect rect{fx(10), fx(20), fx(30), fx(0)};
  const int selectors[] = {111, 61, 8, 10, 59, 55, 132};
  for (int sel : selectors) {
    SCOPED_TRACE(sel);
    CAgg map;
    // Selector 132 is paired with page -1 because the removal of a pending error is reached only
    // once the engine has refused the annotation. The others use a valid page, so the injected
    // raise is the sole cause of failure.
    PrepareAnnotCAgg(map, sel == 132 ? -1 : 0, 0);
    SetCAggSquareAnnot(map, &rect);
    // Armed after the map is built, so the raise falls inside CreateAnnot.
    host::script::failCall(sel, 1, LSErrBadHandle);
    uint32_t code = thrownBy([&] { CreateAnnot(pdDoc(d), map); });
    // The pending error's removal is clean-up: its raise leaves the refusal's error.
    EXPECT_EQ(code, sel == 132 ? LSErrGeneral : LSErrBadHandle);
    // Disarmed before the test makes engine calls of its own, which the injected raise could
    // otherwise hit.
    host::script::clearFailures();
    EXPECT_EQ(host::script::bracketDepth(), 0);
    MVVal pending = MV_ValCreate(ctx, MVCallerOwned);
    // Takes away any script error still pending, so the next selector starts without one. The
    // answer isn't checked, since the case where removal itself raises may leave an error.
    MV_GetPendingException(ctx, pending);
    MV_ValDestroy(pending);
  }
  // A raise after the engine made the annotation still comes out.
  CAgg map;
  PrepareAnnotCAgg(map, 1, 0);
  SetCAggSquareAnnot(map, &rect);
  // The extra true makes the raise follow the completed call. The annotation therefore exists
  // although CreateAnnot throws, and saved() finds one.
  host::script::failCall(55, 1, LSErrBadHandle, true);
  EXPECT_EQ(thrownBy([&] { CreateAnnot(pdDoc(d), map); }), LSErrBadHandle);
  host::script::clearFailures();
  EXPECT_EQ(saved(d, 1).size(), 1u);
}

TEST_F(AnnotTest, NoEngineNoAnnotation) {
  host::kel::Document& d = open("sample.pdf");
  // This local hides the fixture's saved() within the test. It keeps the table so that it can be
  // put back after the call.
  HFT saved = gMVHFT;
  gMVHFT = nullptr;
  CAgg map;
  PrepareAnnotCAgg(map, 0, 0);
  // A missing table has its own error code, distinct from the LSErrGeneral of an annotation the
  // engine refuses.
  EXPECT_EQ(thrownBy([&] { CreateAnnot(pdDoc(d), map); }), LSErrNotImplemented);
  gMVHFT = saved;
}

TEST_F(AnnotTest, BuildersWriteOnlyWhatTheyAreGiven) {
  // Eight different coordinates, so a swapped corner or axis would show in the expected
  // [1,2,3,4,5,6,7,8].
  LSFixedQuad q{{fx(1), fx(2)}, {fx(3), fx(4)}, {fx(5), fx(6)}, {fx(7), fx(8)}};
  // The builders are lambdas without captures, as conversion to a plain function pointer requires;
  // that is why the quad is passed in as a parameter.
  struct Case {
    const char* name;
    void (*build)(CAgg&, const LSFixedQuad*);
    const char* expected;
  } cases[] = {
      {"null quads", [](CAgg& m, const LSFixedQuad*) { SetCAggHighlightAnnot(m, nullptr, 3); },
       "{\"type\":\"Highlight\"}"},
      {"no quads", [](CAgg& m, const LSFixedQuad* p) { SetCAggHighlightAnnot(m, p, 0); },
       "{\"type\":\"Highlight\"}"},
      {"one quad", [](CAgg& m, const LSFixedQuad* p) { SetCAggStrikeoutAnnot(m, p, 1); },
       "{\"quads\":[[1,2,3,4,5,6,7,8]],\"type\":\"Strikeout\"}"},
      {"underline", [](CAgg& m, const LSFixedQuad* p) { SetCAggUnderlineAnnot(m, p, 1); },
       "{\"quads\":[[1,2,3,4,5,6,7,8]],\"type\":\"Underline\"}"},
      {"squiggly", [](CAgg& m, const LSFixedQuad*) { SetCAggSquigglyAnnot(m, nullptr, 0); },
       "{\"type\":\"Squiggly\"}"},
      {"popup without rect", [](CAgg& m, const LSFixedQuad*) { SetCAggAnnotPopup(m, nullptr, 1); },
       "{\"popupOpen\":true}"},
      {"popup",
       [](CAgg& m, const LSFixedQuad*) {
         LSFixedRect r{fx(1), fx(4), fx(3), fx(2)};
         SetCAggAnnotPopup(m, &r, 0);
       },
       "{\"popupOpen\":false,\"popupRect\":[1,2,3,4]}"},
      {"text without point", [](CAgg& m, const LSFixedQuad*) { SetCAggTextAnnot(m, nullptr); },
       "{\"type\":\"Text\"}"},
      {"text",
       [](CAgg& m, const LSFixedQuad*) {
         LSFixedPoint p{fx(5), fx(6.5)};
         SetCAggTextAnnot(m, &p);
       },
       "{\"point\":[5,6.5],\"type\":\"Text\"}"},
      {"circle without rect", [](CAgg& m, const LSFixedQuad*) { SetCAggCircleAnnot(m, nullptr); },
       "{\"type\":\"Circle\"}"},
      {"free text",
       [](CAgg& m, const LSFixedQuad*) {
         // The font string is deleted before show() runs, so the map has to keep the name itself.
         MVStr font = MVStrNewImpl("Helv", 1);
         SetCAggFreeTextAnnot(m, nullptr, font, 9, 1, 2);
         MVStrDelete(font);
       },
       "{\"alignment\":1,\"textFont\":\"Helv\",\"textSize\":9,\"type\":\"FreeText\",\"width\":2}"},
      {"no colours", [](CAgg& m, const LSFixedQuad*) { SetCAggAnnotColors(m, nullptr, nullptr); },
       "{}"},
      {"colours",
       [](CAgg& m, const LSFixedQuad*) {
         // The colour space decides how many of the four components are written: gray gives one,
         // CMYK all four.
         PDColorValue g{PDColorSpaceGray, {fx(0.5), 0, 0, 0}};
         PDColorValue k{PDColorSpaceCMYK, {0, fx(1), 0, fx(0.25)}};
         SetCAggAnnotColors(m, &g, &k);
       },
       "{\"fillColor\":[\"CMYK\",0,1,0,0.25],\"strokeColor\":[\"G\",0.5]}"},
      {"no contents",
       [](CAgg& m, const LSFixedQuad*) { SetCAggAnnotContents(m, nullptr, nullptr); }, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAgg map;
    // A new CAgg is void. Making it an empty map first lets the cases that write nothing be
    // compared with {}.
    map.toMap();
    c.build(map, &q);
    EXPECT_EQ(show(map), c.expected);
  }
}

TEST_F(AnnotTest, BuildersReplaceWhatTheEntriesHeld) {
  CAgg map;
  PDColorValue blue{PDColorSpaceRGB, {0, 0, fx(1), 0}};
  PDColorValue red{PDColorSpaceRGB, {fx(1), 0, 0, 0}};
  SetCAggAnnotColors(map, &red, &blue);
  // After this call both colours are blue: the stroke replaces red, and the null fill leaves the
  // earlier blue in place.
  SetCAggAnnotColors(map, &blue, nullptr); // the fill stays
  LSFixedQuad q[2] = {{{fx(1), fx(2)}, {fx(3), fx(4)}, {fx(5), fx(6)}, {fx(7), fx(8)}},
                      {{fx(9), fx(9)}, {fx(9), fx(9)}, {fx(9), fx(9)}, {fx(9), fx(9)}}};
  SetCAggHighlightAnnot(map, q, 2);
  SetCAggHighlightAnnot(map, q + 1, 1); // one quad now, not two
  // Puts a vector where a number belongs, so PrepareAnnotCAgg must replace an entry of another
  // type and not add to it.
  map["page"] = vec({CAgg(1)});
  PrepareAnnotCAgg(map, 4, 0);
  CAgg copy = map;
  // The keys come out in alphabetical order, not in the order the entries were set, so expected
  // strings must be written sorted.
  EXPECT_EQ(show(copy), "{\"fillColor\":[\"RGB\",0,0,1],\"page\":4,\"quads\":[[9,9,9,9,9,9,9,9]],"
                        "\"readOnly\":false,\"strokeColor\":[\"RGB\",0,0,1],\"type\":"
                        "\"Highlight\"}");
  // A count of 0 clears the quads already held, even though the pointer isn't null.
  SetCAggAnnotQuads(map, q, 0);
  EXPECT_EQ(map["quads"].getType(), CAgg::kvoid);
  // q holds just two quads, so the count must be refused before any quad is read. The entry stays
  // void afterwards.
  EXPECT_EQ(thrownBy([&] { SetCAggAnnotQuads(map, q, CAgg::kMaxVectorSize + 1); }),
            LSErrBadParameter);
  EXPECT_EQ(map["quads"].getType(), CAgg::kvoid);
}

// Every type reaches the file as its subtype with its geometry.
TEST_F(AnnotTest, EveryTypeMakesItsAnnotation) {
  host::kel::Document& d = open("sample.pdf");
  LSFixedRect rect{fx(100), fx(300), fx(200), fx(250)};
  // The corners run upper left, upper right, lower left, lower right. Their bounding box is the
  // /Rect expected of the four text markup types, {10, 20, 90, 40}.
  LSFixedQuad q{{fx(10), fx(40)}, {fx(90), fx(40)}, {fx(10), fx(20)}, {fx(90), fx(20)}};
  // The point is the upper left corner of a 20 by 20 box: (50, 500) is expected as {50, 480, 70,
  // 500}.
  LSFixedPoint pt{fx(50), fx(500)};
  MVStr font = MVStrNewImpl("Cour", 1);
  // One gesture is given as points and the other as plain numbers; both must reach /InkList as
  // flat coordinate lists.
  std::vector<CAgg> gestures = {
      aggtest::vec({CAgg(LSFixedPoint{fx(1), fx(2)}), CAgg(LSFixedPoint{fx(3), fx(4)})}),
      aggtest::vec({CAgg(5), CAgg(6), CAgg(7), CAgg(8)})};
  // The rows must stay in the order of the switch below, since the saved annotations are matched
  // to them by position.
  struct Case {
    const char* subtype;
    std::vector<double> rect;
  } expected[] = {{"/Text", {50, 480, 70, 500}},     {"/FreeText", {100, 250, 200, 300}},
                  {"/Highlight", {10, 20, 90, 40}},  {"/StrikeOut", {10, 20, 90, 40}},
                  {"/Underline", {10, 20, 90, 40}},  {"/Squiggly", {10, 20, 90, 40}},
                  {"/Square", {100, 250, 200, 300}}, {"/Circle", {100, 250, 200, 300}},
                  {"/Ink", {100, 250, 200, 300}}};
  for (int i = 0; i < 9; ++i) {
    CAgg map;
    PrepareAnnotCAgg(map, 1, 0);
    switch (i) {
    case 0:
      SetCAggTextAnnot(map, &pt);
      break;
    case 1:
      SetCAggFreeTextAnnot(map, &rect, font, 10, 2, 1);
      break;
    case 2:
      SetCAggHighlightAnnot(map, &q, 1);
      break;
    case 3:
      SetCAggStrikeoutAnnot(map, &q, 1);
      break;
    case 4:
      SetCAggUnderlineAnnot(map, &q, 1);
      break;
    case 5:
      SetCAggSquigglyAnnot(map, &q, 1);
      break;
    case 6:
      SetCAggSquareAnnot(map, &rect);
      break;
    case 7:
      SetCAggCircleAnnot(map, &rect);
      break;
    default:
      SetCAggInkAnnot(map, gestures, 3);
      // The ink builder takes no rectangle, so the test writes the entry itself.
      map["rect"] = CAgg(rect);
      break;
    }
    // A null rectangle with the open flag set still makes a pop-up, and the circle alone gets one.
    if (i == 7) SetCAggAnnotPopup(map, nullptr, 1);
    SCOPED_TRACE(i);
    EXPECT_EQ(thrownBy([&] { CreateAnnot(pdDoc(d), map); }), 0u);
  }
  MVStrDelete(font);
  std::vector<QPDFObjectHandle> annots = saved(d, 1);
  ASSERT_EQ(annots.size(), 10u); // the circle's pop-up too
  int k = 0;
  for (const Case& c : expected) {
    SCOPED_TRACE(c.subtype);
    QPDFObjectHandle a = annots[static_cast<std::size_t>(k++)];
    EXPECT_EQ(a.getKey("/Subtype").getName(), c.subtype);
    EXPECT_EQ(numbers(a.getKey("/Rect")), c.rect);
    EXPECT_EQ(a.getKey("/F").getIntValue() & 64, 0);
    if (std::string(c.subtype) == "/Circle") {
      // The pop-up directly follows its circle, at index 8, so the extra step of k moves the ink
      // annotation to index 9.
      QPDFObjectHandle popup = annots[static_cast<std::size_t>(k++)];
      EXPECT_EQ(popup.getKey("/Subtype").getName(), "/Popup");
      EXPECT_TRUE(popup.getKey("/Open").getBoolValue());
      EXPECT_EQ(a.getKey("/Popup").getObjGen(), popup.getObjGen());
    }
  }
  EXPECT_EQ(numbers(annots[2].getKey("/QuadPoints")),
            (std::vector<double>{10, 40, 90, 40, 10, 20, 90, 20}));
  // The font name and size given to the free text builder end up in this string, and its alignment
  // of 2 in /Q.
  EXPECT_EQ(annots[1].getKey("/DA").getStringValue(), "/Cour 10 Tf 0 g");
  EXPECT_EQ(annots[1].getKey("/Q").getIntValue(), 2);
  QPDFObjectHandle ink = annots[9].getKey("/InkList");
  ASSERT_EQ(ink.getArrayNItems(), 2);
  EXPECT_EQ(numbers(ink.getArrayItem(0)), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(numbers(ink.getArrayItem(1)), (std::vector<double>{5, 6, 7, 8}));
  EXPECT_EQ(annots[9].getKey("/BS").getKey("/W").getNumericValue(), 3);
}

// UTF-16 contents arrive unchanged; host-encoded (encoding 0) ones byte for byte.
TEST_F(AnnotTest, ContentsInBothEncodings) {
  host::kel::Document& d = open("sample.pdf");
  const char wide[] = "\x00\x41\x20\xAC\x4E\x2D"; // "A€中", big-endian
  MVStr c16 = MVStrNewSizeImpl(0, 2);
  // The size of 6 bytes, three two-byte units, has to be given: the first byte is zero, so a
  // search for a terminator would stop at once.
  MVStrSetUCSBytesWithSize(c16, reinterpret_cast<const uint16_t*>(wide), 6);
  MVStr c0 = MVStrNewImpl("caf\xE9", 0);
  LSFixedPoint pt{fx(50), fx(500)};
  // The order of this list fixes the indices below: UTF-16 is annotation 0, the host-encoded
  // string annotation 1. Each string serves as both contents and title.
  for (MVStr s : {c16, c0}) {
    CAgg map;
    PrepareAnnotCAgg(map, 0, 0);
    SetCAggTextAnnot(map, &pt);
    SetCAggAnnotContents(map, s, s);
    CreateAnnot(pdDoc(d), map);
  }
  MVStrDelete(c16);
  MVStrDelete(c0);
  std::vector<QPDFObjectHandle> annots = saved(d, 0);
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(annots[0].getKey("/Contents").getUTF8Value(), "A\xE2\x82\xAC\xE4\xB8\xAD");
  EXPECT_EQ(annots[0].getKey("/T").getUTF8Value(), "A\xE2\x82\xAC\xE4\xB8\xAD");
  // The single byte E9 is read back as é, which takes the two bytes C3 A9 in UTF-8.
  EXPECT_EQ(annots[1].getKey("/Contents").getUTF8Value(), "caf\xC3\xA9");
}

} // namespace
