// The aggregate value: ownership, copies, equality, the order of preference of every kind,
// the defaults, and the rules between the plain kinds.
#include "host/files/streams.h"
#include "host/pdmodel/pages.h"
#include "plugin/script/CAggImpl.h"
#include "plugin/util/CLSText.h"
#include "plugin/util/miMemory.h"
#include "tests/unit/agg_support.h"

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using aggtest::AggTest;
using aggtest::fx;
using aggtest::map;
using aggtest::str;
using aggtest::text;
using aggtest::thrownBy;
using aggtest::vec;
using K = CAgg::CAggType;

int gClipboardReturned = 0;
// It only counts and does not call the entry it replaces, because the test passes a made-up handle
// that nothing may follow.
void countClipboard(PDActionClipboardData) {
  ++gClipboardReturned;
}
int gStreamsClosed = 0;
// Holds the close entry that was in the table before SetUp replaced it, so that countClose can
// pass the call on.
HFTEntry gRealClose = nullptr;
// Counts and then really closes, so streams are still released while the tests watch how often it
// happens.
void countClose(LSStm s) {
  ++gStreamsClosed;
  reinterpret_cast<void (*)(LSStm)>(gRealClose)(s);
}

// toLSAtom() turns the void value into an atom in place and returns a reference to it, which is
// then filled.
CAgg atomAgg(LSAtom atom) {
  CAgg a;
  a.toLSAtom() = atom;
  return a;
}
// The call is made for its side effect: asking a void value for an atom map makes it an empty one.
CAgg atomMapAgg() {
  CAgg a;
  a.toLSAtomMap();
  return a;
}

// Puts counting functions into the host's function tables. The counters are global, so they are
// zeroed before each test.
class AggValueTest : public AggTest {
protected:
  void SetUp() override {
    AggTest::SetUp();
    gClipboardReturned = 0;
    gStreamsClosed = 0;
    gPDModelHFT[PDModel_ActionClipboardDataDestroy_sel] =
        reinterpret_cast<HFTEntry>(&countClipboard);
    // The old entry must be saved before the next line replaces it. Saved afterwards, it would be
    // countClose itself, which would then call itself without end.
    gRealClose = gLudoSupportHFT[LudoSupport_StreamClose_sel];
    gLudoSupportHFT[LudoSupport_StreamClose_sel] = reinterpret_cast<HFTEntry>(&countClose);
  }
};

TEST_F(AggValueTest, CopiesAreDeepAndAssignmentSurvivesItsOwnParts) {
  CAgg inner = map({{"x", CAgg(1)}});
  CAgg outer = map({{"m", inner}, {"v", vec({CAgg(2), CAgg(3)})}});
  CAgg copy(outer);
  // The write goes two levels down, so a copy that shared its inner containers would show up in
  // outer.
  copy["m"]["x"] = CAgg(9);
  copy["v"][1] = CAgg(7);
  EXPECT_EQ(outer["m"]["x"].toLSInt32(), 1);
  EXPECT_EQ(outer["v"][1].toLSInt32(), 3);
  EXPECT_NE(copy, outer);

  CAgg self(outer);
  self = self;
  EXPECT_EQ(self, outer);
  // The right side lives inside the left one.
  self = self["m"];
  // The assignment has to secure the inner map before it lets go of the old outer one; freeing the
  // target first would destroy the source.
  EXPECT_EQ(self, inner);
  CAgg v = vec({vec({CAgg(5)})});
  // The same hazard with a vector: the source is an element of the storage being replaced.
  v = v[0];
  EXPECT_EQ(v, vec({CAgg(5)}));

  CAgg none;
  EXPECT_EQ(none.getType(), CAgg::kvoid);
  EXPECT_EQ(none, CAgg());

  // Moves leave the source void, also when it lives inside the target.
  CAgg moved = map({{"m", inner}});
  // The source is a part of the target here, so its content has to be taken out before the old map
  // goes.
  moved = std::move(moved["m"]);
  EXPECT_EQ(moved, inner);
  CAgg src = str("s");
  CAgg dst(std::move(src));
  // A value moved from is void, not merely unspecified, so it can still be used.
  EXPECT_EQ(src.getType(), CAgg::kvoid);
  EXPECT_EQ(text(dst), "s");
}

TEST_F(AggValueTest, EqualityByKind) {
  // These pairs show that only the components a colour space uses are compared. CMYK uses four, so
  // a difference in the last one counts; Gray uses one, so the 1s and 2s behind the 5 do not
  // matter; None uses none at all.
  PDColorValue cmyk1{PDColorSpaceCMYK, {0, 0, 0, fx(1)}}, cmyk2{PDColorSpaceCMYK, {0, 0, 0, 0}};
  PDColorValue t1{PDColorSpaceNone, {1, 2, 3, 4}}, t2{PDColorSpaceNone, {0, 0, 0, 0}};
  PDColorValue g1{PDColorSpaceGray, {5, 1, 1, 1}}, g2{PDColorSpaceGray, {5, 2, 2, 2}};
  LSStm s = LudoSupport_MemoryStream("abc", 3);
  // Equality needs the same kind, so 1 and 1.0 differ. Two stream values are equal when they hold
  // the same stream, whatever their second argument. Maps of unequal size are tried both ways
  // round, so a check that one side is contained in the other would not be enough.
  struct Case {
    CAgg a, b;
    bool equal;
  } cases[] = {
      {CAgg(1), CAgg(1.0), false},
      {CAgg(1), CAgg(1), true},
      {CAgg(cmyk1), CAgg(cmyk2), false},
      {CAgg(t1), CAgg(t2), true},
      {CAgg(g1), CAgg(g2), true},
      {CAgg(s, 1), CAgg(s, 0), true},
      {map({{"a", CAgg(1)}}), map({{"a", CAgg(1)}}), true},
      {map({{"a", CAgg(1)}}), map({{"a", CAgg(1)}, {"b", CAgg(2)}}), false},
      {map({{"a", CAgg(1)}, {"b", CAgg(2)}}), map({{"a", CAgg(1)}}), false},
      {vec({CAgg(1)}), vec({CAgg(1), CAgg(2)}), false},
      {str("abc"), str("abc"), true},
      {str("abc"), str("abd"), false},
      {CAgg(PDPage(nullptr)), CAgg(PDPage(nullptr)), true},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
    // Both operators are checked for each pair, so they cannot drift apart.
    EXPECT_EQ(c.a != c.b, !c.equal) << "case " << i;
    ++i;
  }
  EXPECT_EQ(MyLFPDColorValueEqual(&g1, nullptr), 0);
  PDColorValue odd{5, {0, 0, 0, 0}};
  // For a space number that is not known, a colour equals itself by address, but not a copy with
  // the same content, as the next check shows.
  EXPECT_EQ(MyLFPDColorValueEqual(&odd, &odd), 1);
  PDColorValue odd2 = odd;
  EXPECT_EQ(MyLFPDColorValueEqual(&odd, &odd2), 0);
  LudoSupport_StreamClose(s);
}

TEST_F(AggValueTest, PagesHoldOneReferencePerValue) {
  host::kel::Document& d = open("one_page.pdf");
  PDPage page = PDModel_DocAcquirePage(pdDoc(d), 0);
  // The base count includes the reference acquired above, which belongs to the test and is given
  // back at the end.
  const int base = host::pdmodel::pageRefCount(page);
  {
    CAgg a(page);
    CAgg b(a);
    // Each value adds a reference of its own, so a and its copy b make two.
    EXPECT_EQ(host::pdmodel::pageRefCount(page), base + 2);
    // This comparison must precede the next line, which turns a into an integer.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.toLSInt32(), 0); // its index; the reference goes with the page kind
    // Only b still holds the page.
    EXPECT_EQ(host::pdmodel::pageRefCount(page), base + 1);
  }
  EXPECT_EQ(host::pdmodel::pageRefCount(page), base);
  CAgg none(PDPage(nullptr));
  // A null page has no index and gives -1, which cannot be confused with the first page, 0.
  EXPECT_EQ(none.toLSInt32(), -1);
  PDModel_PageRelease(page);
}

TEST_F(AggValueTest, ClipboardDataIsSharedAndHandedBackByTheLast) {
  // The handle is an arbitrary number. It is only stored, compared and passed to the counting
  // function.
  PDActionClipboardData data = reinterpret_cast<PDActionClipboardData>(0x1234);
  {
    CAgg a(data);
    {
      CAgg b(a);
      CAgg c;
      // Assignment shares the data just as the copy constructor does, so three values hold it at
      // this point.
      c = b;
      EXPECT_EQ(a, c);
    }
    // Two holders are gone, but a still has the data, so nothing has been handed back yet.
    EXPECT_EQ(gClipboardReturned, 0);
    // With the argument 0 the caller only looks: the value stays responsible and hands the data
    // back when it goes.
    EXPECT_EQ(a.toPDActionClipboardData(0), data);
  }
  EXPECT_EQ(gClipboardReturned, 1);
  {
    CAgg a(data);
    // With the argument 1 the caller takes the data over. The result refers to a place inside a,
    // so it must not be used once the next conversion has changed the kind.
    PDActionClipboardData& held = a.toPDActionClipboardData(1);
    EXPECT_EQ(held, data);
    a.convert(CAgg::kLSInt32); // reaches nothing: the integer default
    EXPECT_EQ(a.getType(), CAgg::kLSInt32);
  }
  // The reference asked for makes the data the caller's: it is not handed back.
  EXPECT_EQ(gClipboardReturned, 1);
}

TEST_F(AggValueTest, StreamsCloseOnceWhenAskedAndReadAcrossBlocks) {
  {
    CAgg a(LudoSupport_MemoryStream("x", 1), 1);
    CAgg b(a);
    CAgg c(LudoSupport_MemoryStream("y", 1), 0);
  }
  // a and b share one stream and close it once between them. The stream in c was passed with 0, so
  // the value does not close it.
  EXPECT_EQ(gStreamsClosed, 1);

  // A UTF-16 stream over several blocks keeps every unit.
  std::string utf16("\xFE\xFF", 2);
  // The mark takes 2 bytes and 4999 units take 9998, which makes 10000. Two of three high bytes
  // are zero, so a reader that stops at a zero byte loses text, and a dropped or doubled byte at a
  // block edge breaks the comparison.
  for (int i = 0; i < 4999; ++i) {
    utf16.push_back(char(i % 3 == 0 ? 0x04 : 0x00));
    utf16.push_back(char('A' + i % 26));
  }
  ASSERT_EQ(utf16.size(), 10000u);
  // The values above have already closed one stream, so the count starts again here.
  gStreamsClosed = 0;
  CAgg u(LudoSupport_MemoryStream(utf16.data(), int32_t(utf16.size())), 1);
  CAgg shared(u);
  MVStr s = u.toMVStr();
  EXPECT_EQ(MVStrGetEncoding(s), 2u);
  // The byte order mark stays in the text, so the bytes match the input exactly.
  EXPECT_EQ(std::string(MVStrGetBytes(s), MVStrGetLen(s)), utf16);
  // Reading closes the stream at once, although shared still refers to it.
  EXPECT_EQ(gStreamsClosed, 1);
  // The copy that shared the stream reads nothing again and closes nothing.
  EXPECT_EQ(text(shared), "");
  EXPECT_EQ(gStreamsClosed, 1);

  // Zero bytes inside an 8-bit stream are kept.
  const std::string bytes("a\0b\xFE\xFF", 5);
  // The length is given because the bytes contain a zero. FE FF stands at the end here, not at the
  // start, so it does not make the text UTF-16.
  CAgg z(LudoSupport_MemoryStream(bytes.data(), 5), 0);
  EXPECT_EQ(text(z), bytes);
  EXPECT_EQ(MVStrGetEncoding(z.toMVStr()), 1u);

  CAgg n(LudoSupport_MemoryStream("12", 2), 1);
  // The number is reached through the content: the stream is read as the text "12" and that is
  // parsed.
  EXPECT_EQ(n.toLSInt32(), 12);
  CAgg empty(LSStm(nullptr), 1);
  EXPECT_EQ(text(empty), "");
}

// The first preference of every kind: what it becomes when only its own kind is refused.
TEST_F(AggValueTest, EachKindMovesToItsFirstPreference) {
  host::kel::Document& d = open("annots_links.pdf");
  KelDoc kd = kelDoc(d);
  // This reference belongs to the test and is released at the end. The value built from the page
  // is separate from it.
  PDPage page = PDModel_DocAcquirePage(pdDoc(d), 0);
  PDAnnot annot = PDModel_PageGetAnnot(page, 0);
  LSStm stm = LudoSupport_MemoryStream("s", 1);
  CLSText t;
  t.set(int32_t(5));
  LSTimeRec time{2020, 1, 5, 4, 7, 9, 0, 0, 0};
  LSFixedRect rect{0, 0, 0, 0};
  LSFixedPoint point{0, 0};
  LSFixedQuad quad{};
  LSFixedMatrix matrix{};
  PDColorValue color{PDColorSpaceGray, {0, 0, 0, 0}};
  // The annotation is put in through the reference that toPDAnnot() returns after turning the void
  // value into that kind.
  CAgg annotAgg;
  annotAgg.toPDAnnot() = annot;
  struct Case {
    CAgg value;
    // The expected kind is the first choice of the source kind. An integer goes to double, but a
    // double goes to text, not back to integer; the two map kinds go to each other; a vector goes
    // to a text map.
    K expected;
  } cases[] = {
      {CAgg(Kel_NewInteger(kd, 0, 1)), CAgg::kCKelObjShadow},
      {CAgg(kd), CAgg::kPDDoc},
      {annotAgg, CAgg::kKelObj},
      {CAgg(page), CAgg::kKelObj},
      {CAgg(pdDoc(d)), CAgg::kKelDoc},
      {CAgg(t), CAgg::kMVStr},
      {str("x"), CAgg::kCLSText},
      {atomAgg(Core_Atom("Text")), CAgg::kCLSText},
      {CAgg(1), CAgg::kdouble},
      {CAgg(1.5), CAgg::kCLSText},
      {CAgg(color), CAgg::kvector},
      {CAgg(time), CAgg::kCLSText},
      {CAgg(rect), CAgg::kvector},
      {CAgg(point), CAgg::kvector},
      {CAgg(quad), CAgg::kvector},
      {CAgg(matrix), CAgg::kvector},
      {CAgg(CKelObjShadow(Kel_NewInteger(kd, 0, 1))), CAgg::kKelObj},
      {map({}), CAgg::kLSAtommap},
      {atomMapAgg(), CAgg::kmap},
      {vec({}), CAgg::kmap},
      {CAgg(stm, 1), CAgg::kMVStr},
      {CAgg(PDActionClipboardData(nullptr)), CAgg::kKelObj},
      {CAgg(LVIcon(nullptr)), CAgg::kLSBool},
  };
  // The LSBool value is made by conversion from void and is checked after the loop.
  CAgg b;
  b.convert(CAgg::kLSBool);
  for (Case& c : cases) {
    // The kind is read first because convertAway changes it, and the failure message still needs
    // the old one.
    const K from = c.value.getType();
    c.value.convertAway(from);
    EXPECT_EQ(c.value.getType(), c.expected) << "from kind " << from;
  }
  // An LSBool's first preference is a text.
  b.convertAway(CAgg::kLSBool);
  EXPECT_EQ(b.getType(), CAgg::kCLSText);
  PDModel_PageRelease(page);
}

TEST_F(AggValueTest, DefaultsFromVoid) {
  // Going by number instead of by a list means that a kind added below kKinds is tested without a
  // change here.
  for (int k = 1; k < CAgg::kKinds; ++k) {
    CAgg a;
    a.convert(K(k));
    EXPECT_EQ(a.getType(), K(k)) << k;
  }
  CAgg a;
  EXPECT_EQ(Kel_GetType(a.toKelObj(nullptr)), KelNull);
  EXPECT_EQ(Kel_GetType(CAgg().toCKelObjShadow(nullptr).getKelObj()), KelNull);
  // Each request uses a new void value. A second request on the same one would test a conversion
  // between two kinds, not the default.
  EXPECT_EQ(CAgg().toKelDoc(), nullptr);
  EXPECT_EQ(CAgg().toPDPage(), nullptr);
  EXPECT_EQ(CAgg().toPDDoc(), nullptr);
  EXPECT_EQ(CAgg().toLVIcon(), nullptr);
  EXPECT_EQ(CAgg().toLSStm(), nullptr);
  EXPECT_TRUE(CAgg().toCLSText().isEmpty());
  CAgg s;
  // An empty default text has encoding 1, unlike a text made from an integer, which has 0.
  EXPECT_EQ(MVStrGetEncoding(s.toMVStr()), 1u);
  EXPECT_EQ(text(s), "");
  EXPECT_EQ(CAgg().toLSInt32(), 0);
  EXPECT_EQ(CAgg().toLSAtom(), LSAtomNull);
  EXPECT_EQ(CAgg().toLSBool(), 0);
  EXPECT_EQ(CAgg().todouble(), 0.0);
  PDColorValue c = CAgg().toPDColorValueRec();
  EXPECT_EQ(c.space, PDColorSpaceGray);
  EXPECT_EQ(c.value[0], 0);
  // The default time has no fixed value to compare with, so only a lower bound for the year is
  // checked.
  EXPECT_GE(CAgg().toLSTimeRec().year, 2020);
  // The default matrix is the identity. In 16.16 fixed point 0x10000 is 1.0, and the joined fields
  // below are 0 only if all four are.
  LSFixedMatrix m = CAgg().toFixedMatrix();
  EXPECT_EQ(m.a, 0x10000);
  EXPECT_EQ(m.d, 0x10000);
  EXPECT_EQ(m.b | m.c | m.h | m.v, 0);
  LSFixedQuad q = CAgg().toFixedQuad();
  EXPECT_EQ(q.tl.h | q.br.v, 0);
  EXPECT_TRUE(CAgg().toMap().empty());
  EXPECT_TRUE(CAgg().toLSAtomMap().empty());
  EXPECT_TRUE(CAgg().toVector().empty());
  EXPECT_EQ(CAgg().toPDActionClipboardData(0), nullptr);
}

// The order of the request does not count; the source kind has its own order, and the first kind
// in it that was asked for wins.
TEST_F(AggValueTest, RequestsPickBySourcePreference) {
  struct Case {
    std::function<CAgg()> make;
    std::vector<K> request;
    K expected;
  } cases[] = {
      {[] { return CAgg(1); }, {CAgg::kvector, CAgg::kmap}, CAgg::kmap},
      {[] { return CAgg(1); }, {CAgg::kLSBool, CAgg::kMVStr, CAgg::kdouble}, CAgg::kdouble},
      {[] {
         return CAgg(PDColorValue{PDColorSpaceGray, {0, 0, 0, 0}});
       },
       {CAgg::kLSInt32},
       CAgg::kLSInt32},
      {[] { return str("5"); }, {CAgg::kLSBool, CAgg::kLSInt32}, CAgg::kLSInt32},
      {[] { return CAgg(2.0); }, {CAgg::kLSTimeRec, CAgg::kLSBool}, CAgg::kLSBool},
      {[] { return vec({}); }, {}, CAgg::kvoid},
      {[] {
         return CAgg(LSFixedPoint{1, 2});
       },
       {CAgg::kFixedQuad, CAgg::kFixedRect},
       CAgg::kFixedRect},
  };
  for (Case& c : cases) {
    CAgg a = c.make();
    // An integer asked for vector or map becomes a map, although vector is named first. With
    // LSBool, text and double on offer it takes double. An empty request matches nothing and
    // leaves void.
    a.convert(c.request);
    EXPECT_EQ(a.getType(), c.expected);
  }
  CAgg list(3);
  // In this form kvoid closes the list of kinds. The number has no content that a map could hold,
  // so the map is empty.
  list.convert(CAgg::kvector, CAgg::kmap, CAgg::kvoid);
  EXPECT_EQ(list.getType(), CAgg::kmap);
  EXPECT_TRUE(list.toMap().empty());
  CAgg stays(3);
  // A value whose kind is in the list stays as it is, even if another kind is named before it.
  stays.convert(CAgg::kMVStr, CAgg::kLSInt32, CAgg::kvoid);
  EXPECT_EQ(stays.getType(), CAgg::kLSInt32);
  // Void may lead a list; the kinds after it still count.
  CAgg led(5);
  led.convert(CAgg::kvoid, CAgg::kMVStr, CAgg::kvoid);
  EXPECT_EQ(led.getType(), CAgg::kMVStr);
  CAgg ledMaps = vec({CAgg(5)});
  ledMaps.toVectorOf(CAgg::kvoid, CAgg::kMVStr, CAgg::kvoid);
  EXPECT_EQ(ledMaps.toVector().at(0).getType(), CAgg::kMVStr);
  CAgg ledAway(5);
  // Here the list names the kinds to leave. Integer is refused, so the value moves on to double.
  ledAway.convertAway(CAgg::kvoid, CAgg::kLSInt32, CAgg::kvoid);
  EXPECT_EQ(ledAway.getType(), CAgg::kdouble);
  CAgg away(3);
  // The value is not of the refused kind, so nothing happens.
  away.convertAway(CAgg::kKelObj);
  EXPECT_EQ(away.getType(), CAgg::kLSInt32);
}

TEST_F(AggValueTest, NumbersAndTexts) {
  EXPECT_EQ(CAgg(2.7).toLSInt32(), 2);
  // The fraction is cut toward zero; rounding down would give -3.
  EXPECT_EQ(CAgg(-2.7).toLSInt32(), -2);
  CAgg f(1.5);
  EXPECT_EQ(text(f), "1.500000");
  CAgg i(-42);
  EXPECT_EQ(text(i), "-42");
  // A text made from a number carries encoding 0, not the 1 of an empty default text.
  EXPECT_EQ(MVStrGetEncoding(i.toMVStr()), 0u);
  // Doubles from outside saturate; NaN gives 0.
  EXPECT_EQ(CAgg(1e300).toLSInt32(), INT_MAX);
  EXPECT_EQ(CAgg(-1e300).toLSInt32(), INT_MIN);
  EXPECT_EQ(CAgg(std::nan("")).toLSInt32(), 0);
  // 1.2 * 65536 is 78643.2, cut toward zero on both sides of 0. 16.16 reaches only just below
  // 32768, so 1e9 saturates.
  EXPECT_EQ(aggDoubleToFixed(-1.2), -78643);
  EXPECT_EQ(aggDoubleToFixed(1.2), 78643);
  EXPECT_EQ(aggDoubleToFixed(1e9), INT_MAX);
  EXPECT_EQ(aggDoubleToFixed(-1e9), INT_MIN);
  EXPECT_EQ(aggDoubleToFixed(std::nan("")), 0);

  // Only "1" and the word "true" in any mix of cases are true. The whole text has to match, so a
  // trailing space makes it false.
  struct BoolCase {
    const char* text;
    bool value;
  } bools[] = {{"true", true}, {"1", true},  {"TRUE", true}, {"TrUe", true},
               {"yes", false}, {"0", false}, {"", false},    {"true ", false}};
  for (const BoolCase& c : bools)
    EXPECT_EQ(str(c.text).toLSBool() != 0, c.value) << c.text;
  // Empty texts, also one without any bytes, read as nothing.
  for (int k : {CAgg::kLSInt32, CAgg::kLSBool, CAgg::kdouble, CAgg::kLSAtom, CAgg::kLSTimeRec}) {
    CAgg e;
    // held refers to the pointer inside e, so the text put there belongs to e. The old one is
    // deleted first, or it would leak.
    MVStr& held = e.toMVStr();
    MVStrDelete(held);
    held = MVStrNewSizeImpl(0, 1);
    held->length = 0;
    // The buffer is freed before its pointer is cleared. What remains is a text of length 0 with
    // null bytes, so a conversion must look at the length before it reads a first character.
    if (held->bytes) LSIfNotNullFree(held->bytes);
    held->bytes = nullptr;
    held->capacity = 0;
    e.convert(CAgg::CAggType(k));
    EXPECT_EQ(e.getType(), k);
  }
  // Leading digits are used and the rest is ignored; without any digits the result is 0.
  EXPECT_EQ(str("12abc").toLSInt32(), 12);
  EXPECT_EQ(str("x").toLSInt32(), 0);
  EXPECT_DOUBLE_EQ(str("2.5").todouble(), 2.5);
  CAgg t;
  t.toLSBool() = 1;
  EXPECT_EQ(text(t), "true");
  EXPECT_EQ(CAgg(0).toLSBool(), 0);

  CAgg atom;
  atom = atomAgg(Core_Atom("Subtype"));
  // text() converts its argument, so it gets a copy and atom is still an atom for the truth check
  // below.
  CAgg atomText(atom);
  EXPECT_EQ(text(atomText), "Subtype");
  EXPECT_EQ(MVStrGetEncoding(atomText.toMVStr()), 1u);
  EXPECT_EQ(str("Subtype").toLSAtom(), Core_Atom("Subtype"));
  CAgg nullAtom;
  nullAtom.toLSAtom();
  // As a truth value an atom is false only when it is the null atom; the name itself is not read
  // as "true" or "1".
  EXPECT_EQ(nullAtom.toLSBool(), 0);
  EXPECT_NE(atom.toLSBool(), 0);

  CAgg date = str("D:20200105040709Z");
  LSTimeRec r = date.toLSTimeRec();
  EXPECT_EQ(r.year, 2020);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.second, 9);
  CAgg back(r);
  // The first 16 characters are "D:" and 14 digits. What follows them is left out of the
  // comparison.
  EXPECT_EQ(text(back).substr(0, 16), "D:20200105040709");
  CLSText hello;
  hello.set("Hello", CLSText::kPDFText, 0);
  CAgg ht(hello);
  EXPECT_EQ(text(ht), "Hello");
  CAgg toText = str("Hello");
  EXPECT_EQ(toText.toCLSText().compare(hello.get()), 0);
}

TEST_F(AggValueTest, GeometryAndColours) {
  CAgg r(LSFixedRect{fx(10), fx(20), fx(30), fx(0)});
  CAgg rv(r);
  rv.convert(CAgg::kvector);
  // The fields are given as left, top, right, bottom, but the vector lists left, bottom, right,
  // top, so 20 and 0 change places.
  EXPECT_EQ(rv, vec({CAgg(10.0), CAgg(0.0), CAgg(30.0), CAgg(20.0)}));
  CAgg rp(r);
  // A rectangle becomes its centre: (10 + 30) / 2 = 20 across and (20 + 0) / 2 = 10 up.
  LSFixedPoint c = rp.toFixedPoint();
  EXPECT_EQ(c.h, fx(20));
  EXPECT_EQ(c.v, fx(10));
  CAgg p(LSFixedPoint{fx(1), fx(2)});
  // A single point gives a quad with all four corners on it.
  LSFixedQuad pq = p.toFixedQuad();
  for (const LSFixedPoint& x : {pq.tl, pq.tr, pq.bl, pq.br}) {
    EXPECT_EQ(x.h, fx(1));
    EXPECT_EQ(x.v, fx(2));
  }
  LSFixedQuad q{{0, 0}, {fx(4), fx(1)}, {fx(1), fx(6)}, {fx(3), fx(2)}};
  // Two copies are needed because toFixedRect() changes the kind of the value it is called on.
  CAgg qr(q), qp(q);
  // The rectangle is the box around the corners: h runs from 0 to 4 and v from 0 to 6, with top as
  // the larger v. The point is the middle of that box, (2, 3).
  LSFixedRect box = qr.toFixedRect();
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, fx(6));
  EXPECT_EQ(box.right, fx(4));
  EXPECT_EQ(box.bottom, 0);
  EXPECT_EQ(qp.toFixedPoint().h, fx(2));
  EXPECT_EQ(qp.toFixedPoint().v, fx(3));
  // The halving works on raw sums: an odd sum loses its last unit; extremes do not overflow.
  CAgg odd(LSFixedRect{0, 3, 0, 0});
  EXPECT_EQ(odd.toFixedPoint().v, 1);
  CAgg neg(LSFixedRect{-3, 0, 0, 0});
  // -3 / 2 is cut toward zero and gives -1; a right shift would give -2.
  EXPECT_EQ(neg.toFixedPoint().h, -1);
  CAgg wide(LSFixedRect{INT_MAX, INT_MAX, INT_MAX - 1, INT_MAX});
  // The sum is nearly twice INT_MAX, so it has to be formed in more than 32 bits before it is
  // halved.
  EXPECT_EQ(wide.toFixedPoint().h, INT_MAX - 1);
  CAgg m(LSFixedMatrix{fx(1), fx(2), fx(3), fx(4), fx(5), fx(6)});
  EXPECT_EQ(m.toVector().size(), 6u);
  EXPECT_EQ(m.toVector()[5].todouble(), 6.0);

  // The vector starts with a name for the space, followed by as many numbers as that space uses:
  // none for T, one for G, three for RGB, four for CMYK. The unknown space 9 is written as T.
  struct ColourCase {
    PDColorValue colour;
    CAgg expected;
  } colours[] = {
      {{PDColorSpaceNone, {1, 2, 3, 4}}, vec({str("T")})},
      {{PDColorSpaceGray, {fx(0.5), 0, 0, 0}}, vec({str("G"), CAgg(0.5)})},
      {{PDColorSpaceRGB, {fx(1), 0, fx(0.25), 0}},
       vec({str("RGB"), CAgg(1.0), CAgg(0.0), CAgg(0.25)})},
      {{PDColorSpaceCMYK, {0, 0, 0, fx(1)}},
       vec({str("CMYK"), CAgg(0.0), CAgg(0.0), CAgg(0.0), CAgg(1.0)})},
      {{9, {1, 2, 3, 4}}, vec({str("T")})},
  };
  for (ColourCase& k : colours) {
    CAgg a(k.colour);
    // The cast prints the space as a number in the failure message.
    EXPECT_EQ(a.toVector(), k.expected.toVector()) << int(k.colour.space);
  }
  // A colour has no meaning as an integer, so the integer default comes out.
  EXPECT_EQ(CAgg(PDColorValue{PDColorSpaceRGB, {1, 1, 1, 1}}).toLSInt32(), 0);

  // Only the first and fourth components are checked: v0 shows that reading starts after the
  // space, v3 that it reaches the last place.
  struct VectorColour {
    CAgg v;
    int8_t space;
    LSFixed v0, v3;
  } vectors[] = {
      {vec({str("RGB"), CAgg(1), CAgg(0), CAgg(0)}), PDColorSpaceRGB, fx(1), 0},
      {vec({str("rgb"), CAgg(1), CAgg(0), CAgg(0)}), PDColorSpaceRGB, fx(1), 0},
      {vec({CAgg(2), CAgg(0), CAgg(0), CAgg(0), CAgg(1)}), PDColorSpaceCMYK, 0, fx(1)},
      {vec({CAgg(5)}), PDColorSpaceNone, 0, 0},
      {vec({CAgg(258), CAgg(0.5)}), PDColorSpaceCMYK, fx(0.5), 0},
      {vec({CAgg(2.0)}), PDColorSpaceGray, 0, 0},
      {vec({str("t")}), PDColorSpaceNone, 0, 0},
      {vec({}), PDColorSpaceGray, 0, 0},
      {vec({str("G"), CAgg(1), CAgg(1), CAgg(1), CAgg(1), CAgg(9)}), PDColorSpaceGray, fx(1),
       fx(1)},
  };
  for (VectorColour& k : vectors) {
    // Names match in any case. An integer selects the space by its low byte: 258 is 256 + 2, and 2
    // is CMYK, while 5 is unknown and gives None. A double in front is not taken as a space
    // number, so 2.0 gives Gray, as an empty vector does. Up to four components are stored even
    // for Gray, and the fifth, 9, is dropped.
    PDColorValue got = k.v.toPDColorValueRec();
    EXPECT_EQ(got.space, k.space);
    EXPECT_EQ(got.value[0], k.v0);
    EXPECT_EQ(got.value[3], k.v3);
  }
  CAgg mat = vec({CAgg(1), CAgg(2), CAgg(3)});
  // Places the vector does not fill keep the identity's values, so d is 1 and not 0.
  LSFixedMatrix got = mat.toFixedMatrix();
  EXPECT_EQ(got.a, fx(1));
  EXPECT_EQ(got.b, fx(2));
  EXPECT_EQ(got.c, fx(3));
  EXPECT_EQ(got.d, fx(1));
  EXPECT_EQ(got.h | got.v, 0);
  CAgg pt = vec({CAgg(7)});
  EXPECT_EQ(pt.toFixedPoint().h, fx(7));
  EXPECT_EQ(pt.toFixedPoint().v, 0);
  CAgg rc = vec({CAgg(1), CAgg(2)});
  // The two numbers fill left and bottom, the same order in which a rectangle is written to a
  // vector; the missing ones are 0.
  LSFixedRect rr = rc.toFixedRect();
  EXPECT_EQ(rr.left, fx(1));
  EXPECT_EQ(rr.bottom, fx(2));
  EXPECT_EQ(rr.right | rr.top, 0);
}

TEST_F(AggValueTest, MakeIndependentReadsStreamsAndShadowsObjects) {
  host::kel::Document& d = host::kel::newDocument();
  KelObj obj = Kel_NewInteger(kelDoc(d), 0, 3);
  CAgg a = map({{"o", CAgg(obj)},
                {"s", CAgg(LudoSupport_MemoryStream("txt", 3), 1)},
                {"n", CAgg(4)},
                {"v", vec({CAgg(obj)})}});
  // The walk goes into nested containers, so the object inside "v" becomes a shadow as well.
  // Streams are read into texts, and the plain integer is left as it is.
  a.makeIndependent();
  EXPECT_EQ(a["o"].getType(), CAgg::kCKelObjShadow);
  EXPECT_EQ(a["v"][0].getType(), CAgg::kCKelObjShadow);
  EXPECT_EQ(a["s"].getType(), CAgg::kMVStr);
  EXPECT_EQ(text(a["s"]), "txt");
  EXPECT_EQ(a["n"].getType(), CAgg::kLSInt32);
  // The stream was passed with 1, so reading it also closed it, while a still exists.
  EXPECT_EQ(gStreamsClosed, 1);
}

} // namespace
