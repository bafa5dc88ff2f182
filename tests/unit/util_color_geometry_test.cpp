// Colour values and 16.16 geometry, over the host's fixed-point arithmetic.
#include "host/kel/document.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miColor.h"
#include "plugin/util/miFixedUtils.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using testenv::LibraryTest;

// Checks colour values and geometry whose numbers are 16.16 fixed point, where 0x10000 is 1.0. The
// helpers fx and color turn plain decimals into such values, and tables of cases pass them through
// the call under test. A colour is a space code with up to four components: 0 is gray, 1 RGB, 2
// CMYK, and 127 carries no components. Conversions allow a difference of 2 units, while white and
// the quarter turns of a matrix must be exact.
const LSFixed kOne = 0x10000;

// Rounds to the nearest unit: 0.1 becomes 6554, which prints as 0.100006 in the scripts.
LSFixed fx(double v) {
  return static_cast<LSFixed>(std::lround(v * 65536.0));
}
PDColorValue color(int8_t space, double a, double b = 0, double c = 0, double d = 0) {
  PDColorValue v;
  LFPDColorValueSet(&v, space, fx(a), fx(b), fx(c), fx(d));
  return v;
}
std::string script(const PDColorValue& c, bool stroke) {
  char out[kColorScriptSize];
  return LFPDColorValueGetScript(&c, out, sizeof out, stroke);
}

TEST_F(LibraryTest, ColourConversions) {
  // CMYK to RGB adds black to each ink, caps the sum at 1.0 and subtracts it from 1.0: cyan 0.5
  // with black 0.6 gives red 0, the others 0.4. To gray, the inks are weighted first: 1 - (0.3 *
  // 0.5 + 0.6) = 0.25. Gray to CMYK uses black alone, RGB to CMYK uses none.
  struct Case {
    PDColorValue from;
    int8_t to;
    PDColorValue want;
  } cases[] = {
      {color(1, 1, 1, 1), 0, color(0, 1)}, // white stays exactly 1.0
      {color(2, 0.5, 0, 0, 0.6), 1, color(1, 0, 0.4, 0.4)},
      {color(2, 0.5, 0, 0, 0.6), 0, color(0, 0.25)},
      {color(2, 1, 1, 1, 1), 0, color(0, 0)}, // above 1.0: black
      {color(0, 0.25), 1, color(1, 0.25, 0.25, 0.25)},
      {color(0, 0.25), 2, color(2, 0, 0, 0, 0.75)},
      {color(1, 1, 0, 0.5), 2, color(2, 0, 1, 0.5, 0)},
      {color(127, 0), 1, color(1, 0.5, 0.5, 0.5)},
      {color(1, 0.2, 0.3, 0.4), 127, color(127, 0)},
  };
  for (const Case& c : cases) {
    PDColorValue v = c.from;
    EXPECT_TRUE(LFPDColorValueConvert(&v, c.to));
    EXPECT_EQ(v.space, c.want.space);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(v.value[i], c.want.value[i], 2) << int(c.from.space) << "->" << int(c.to);
  }
  PDColorValue white = color(1, 1, 1, 1);
  LFPDColorValueConvert(&white, 0);
  EXPECT_EQ(white.value[0], kOne);
  PDColorValue v = color(1, 0.2, 0.3, 0.4);
  const PDColorValue before = v;
  // No conversion to space 3 exists, and a refused one must leave the value as it was.
  EXPECT_FALSE(LFPDColorValueConvert(&v, 3));
  EXPECT_TRUE(LFPDColorValueEqual(&v, &before));

  PDColorValue a = color(1, 0.2, 0.3, 0.4), b = a;
  b.value[3] = 99; // unused by RGB
  EXPECT_TRUE(LFPDColorValueEqual(&a, &b));
  b.value[2] = 0;
  EXPECT_FALSE(LFPDColorValueEqual(&a, &b));
  EXPECT_FALSE(LFPDColorValueEqual(&a, nullptr));
  PDColorValue odd = color(5, 0), odd2 = odd;
  // A space outside the known ones equals only itself by address, not a copy with the same
  // contents.
  EXPECT_FALSE(LFPDColorValueEqual(&odd, &odd2));
  EXPECT_TRUE(LFPDColorValueEqual(&odd, &odd));
  EXPECT_TRUE(LFPDColorValueIs(&a, 1));
}

TEST_F(LibraryTest, ColourPackingAndBytes) {
  PDColorValue c;
  LFPDColorValueFromRGB(&c, 255, 0, 128);
  EXPECT_EQ(c.value[0], 0x10000);
  EXPECT_EQ(c.value[1], 0);
  // 128 / 255 * 65536 is about 32896.502, rounded up to 0x8081.
  EXPECT_EQ(c.value[2], 0x8081);
  uint16_t r, g, b;
  PDColorValue gray = color(0, 1);
  ASSERT_TRUE(LFPDColorValueGetRGB(&gray, &r, &g, &b));
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
  ASSERT_TRUE(LFPDColorValueGetRGB(&c, &r, &g, &b));
  EXPECT_EQ(b, 128);

  // The lowest byte is the last component: blue 00 here, and 0x44 in the CMYK value below.
  LSInt32ToPDColorValue(0x00FF8000u, &c, 1);
  EXPECT_EQ(c.space, 1);
  EXPECT_EQ(c.value[0], kOne);
  EXPECT_EQ(c.value[1], 0x8081);
  EXPECT_EQ(c.value[2], 0);
  LSInt32ToPDColorValue(0x11223344u, &c, 2);
  EXPECT_EQ(c.value[3], LSFixed(0x44 / 255.0f * 65536.0 + 0.5));
  LSInt32ToPDColorValue(0x00000003u, &c, 0);
  // For gray the integer is taken whole, not divided by 255: 3 becomes 3.0.
  EXPECT_EQ(c.value[0], 3 * kOne);
  const PDColorValue kept = c;
  LSInt32ToPDColorValue(0xFFFFFFFFu, &c, 9);
  EXPECT_TRUE(LFPDColorValueEqual(&c, &kept));
}

TEST_F(LibraryTest, ColourScripts) {
  EXPECT_EQ(script(color(1, 1, 0, 0), false), "1 0 0 rg");
  // Equal RGB components shorten to the gray operator; capital letters are for strokes.
  EXPECT_EQ(script(color(1, 0.5, 0.5, 0.5), true), "0.5 G");
  EXPECT_EQ(script(color(0, 0.25), false), "0.25 g");
  EXPECT_EQ(script(color(2, 0.1, 0.2, 0.3, 0.4), true), "0.100006 0.199997 0.300003 0.399994 K");
  EXPECT_EQ(script(color(2, 0.3, 0.3, 0.3, 0.3), false), "0.300003 g");
  EXPECT_EQ(script(color(127, 0), false), "");
  // The widest text fits the documented size.
  PDColorValue wide;
  // Four different values rule out the short gray form, so all four numbers are written, near the
  // negative limit.
  LFPDColorValueSet(&wide, 2, INT32_MIN, INT32_MIN + 1, INT32_MIN + 2, INT32_MIN + 3);
  EXPECT_LT(script(wide, true).size(), kColorScriptSize);
  char small[16];
  EXPECT_EQ(testenv::raisedBy([&] { LFPDColorValueGetScript(&wide, small, sizeof small, 0); }),
            LSErrBadParameter);
}

TEST_F(LibraryTest, ColourArrays) {
  host::kel::Document& d = host::kel::newDocument();
  KelDoc doc = host::kel::kelDocOf(d);
  const PDColorValue rgb = color(1, 0.25, 0.5, 1);
  // The array holds components only, so the space is told from its length when read back: three
  // means RGB, while two fits no space and gives 127.
  KelObj array = LFPDColorValueGetKelObj(doc, &rgb);
  EXPECT_EQ(Kel_ArrayLength(array), 3);
  PDColorValue back;
  ASSERT_EQ(LFPDColorValueFromKelObj(array, &back), &back);
  EXPECT_TRUE(LFPDColorValueEqual(&back, &rgb));
  KelObj two = Kel_NewArray(doc, 0, 2);
  Kel_ArrayPut(two, 0, Kel_NewFixed(doc, 0, kOne));
  Kel_ArrayPut(two, 1, Kel_NewInteger(doc, 0, 0));
  ASSERT_NE(LFPDColorValueFromKelObj(two, &back), nullptr);
  EXPECT_EQ(back.space, 127);
  EXPECT_EQ(LFPDColorValueFromKelObj(Kel_NewDict(doc, 0, 0), &back), nullptr);
  const PDColorValue none = color(127, 0);
  EXPECT_EQ(Kel_ArrayLength(LFPDColorValueGetKelObj(doc, &none)), 0);
  host::kel::closeDocument(d);
}

TEST_F(LibraryTest, FixedRectangles) {
  LSFixedRect r;
  LFFixedRectSet(&r, 0, 0, 10 * kOne, 20 * kOne); // left, bottom, right, top
  EXPECT_EQ(r.top, 20 * kOne);
  LFFixedRectInset(&r, kOne, 2 * kOne);
  EXPECT_EQ(r.left, kOne);
  EXPECT_EQ(r.top, 18 * kOne);
  EXPECT_FALSE(LFFixedRectEmpty(&r));
  EXPECT_TRUE(LFFixedRectEmpty(nullptr));
  LSFixedRect a, b, out;
  LFFixedRectSet(&a, 0, 0, kOne, kOne);
  LFFixedRectSet(&b, kOne, 0, 2 * kOne, kOne);
  EXPECT_TRUE(LFFixedRectIntersect(&out, &a, &b)); // they touch at an edge
  EXPECT_EQ(out.left, kOne);
  EXPECT_EQ(out.right, kOne);
  LFFixedRectSet(&b, 2 * kOne, 0, 3 * kOne, kOne);
  EXPECT_FALSE(LFFixedRectIntersect(&out, &a, &b));
  EXPECT_FALSE(LFFixedRectIntersect(nullptr, &a, &b));
  LSFixedRect delta = {kOne, kOne, kOne, kOne};
  LFFixedRectDelta(&a, &delta);
  EXPECT_EQ(a.left, kOne);
  LFFixedRectInset(nullptr, 1, 1);

  LSFixedRect in, rotated;
  LFFixedRectSet(&in, 0, 0, 2 * kOne, kOne);
  // A point (h, v) turns to (-v, h), so the 2 by 1 rectangle comes out 1 wide and 2 high, left of
  // the origin.
  LFFixedRectRotate(&rotated, &in, 90);
  EXPECT_EQ(rotated.left, -kOne);
  EXPECT_EQ(rotated.right, 0);
  EXPECT_EQ(rotated.bottom, 0);
  EXPECT_EQ(rotated.top, 2 * kOne);
}

TEST_F(LibraryTest, FixedMatrices) {
  struct Case {
    int16_t degrees;
    LSFixedMatrix want;
  } cases[] = {
      {90, {0, kOne, -kOne, 0, 0, 0}},
      {180, {-kOne, 0, 0, -kOne, 0, 0}}, // exact on the negative side too
      {270, {0, -kOne, kOne, 0, 0, 0}},
      {-90, {0, -kOne, kOne, 0, 0, 0}},
      {0, {kOne, 0, 0, kOne, 0, 0}},
  };
  for (const Case& c : cases) {
    LSFixedMatrix m;
    LFFixedMatrixSet(&m, kOne, 0, 0, kOne, 0, 0);
    LFFixedMatrixRotate(&m, c.degrees);
    EXPECT_EQ(m.a, c.want.a) << c.degrees;
    EXPECT_EQ(m.b, c.want.b) << c.degrees;
    EXPECT_EQ(m.c, c.want.c) << c.degrees;
    EXPECT_EQ(m.d, c.want.d) << c.degrees;
  }
  LSFixedMatrix m;
  LFFixedMatrixSet(&m, kOne, 0, 0, kOne, 3 * kOne, 4 * kOne);
  // Scaling comes after the matrix, so the translation is scaled too: 3 * 2 = 6 and 4 / 2 = 2.
  LFFixedMatrixScale(&m, 2 * kOne, kOne / 2);
  EXPECT_EQ(m.a, 2 * kOne);
  EXPECT_EQ(m.h, 6 * kOne);
  EXPECT_EQ(m.d, kOne / 2);
  EXPECT_EQ(m.v, 2 * kOne);
  LFFixedMatrixTranslate(&m, kOne, -kOne);
  EXPECT_EQ(m.h, 7 * kOne);
  EXPECT_EQ(m.v, kOne);
  // The rotation goes before the matrix: the translation stays the matrix's own.
  LFFixedMatrixRotate(&m, 90);
  EXPECT_EQ(m.h, 7 * kOne);
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, kOne / 2);
  EXPECT_EQ(m.c, -2 * kOne);
  LFFixedMatrixRotate(nullptr, 90);
}

TEST_F(LibraryTest, DistancesAndQuads) {
  // The distance is to the segment, not the endless line: (2, 1) lies beyond the end (1, 0), so it
  // is measured to that end. When both ends coincide it is the distance to that point.
  EXPECT_DOUBLE_EQ(LFLineToPointDist(0, 0, 1, 0, 2, 1), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(LFLineToPointDist(0, 0, 0, 0, 3, 4), 5.0);
  EXPECT_DOUBLE_EQ(LFLineToPointDist(0, 0, 2, 0, 1, 3), 3.0);
  EXPECT_DOUBLE_EQ(LFLineToPointDist(0, 0, 2, 0, -3, 4), 5.0);
  LSFixedPoint e1 = {0, 0}, e2 = {kOne, 0}, p = {2 * kOne, kOne};
  EXPECT_EQ(LFLineToPointDistFixed(&e1, &e2, &p), LSFixed(std::sqrt(2.0) * 65536.0 + 0.5));

  auto pt = [](double h, double v) { return LSFixedPoint{fx(h), fx(v)}; };
  // A rectangle (top above bottom), a rotated square and a skewed quad.
  LSFixedQuad rect = {pt(0, 10), pt(10, 10), pt(0, 0), pt(10, 0)};
  // Corners are given as top left, top right, bottom left, bottom right, which is not the order
  // around the outline; that runs first, second, fourth, third.
  LSFixedQuad diamond = {pt(5, 10), pt(10, 5), pt(0, 5), pt(5, 0)};
  LSFixedQuad skew = {pt(2, 4), pt(8, 4), pt(0, 0), pt(6, 0)};
  LSFixedQuad line = {pt(0, 0), pt(4, 0), pt(0, 0), pt(4, 0)};
  struct Case {
    const LSFixedQuad* q;
    double h, v;
    bool inside;
  } cases[] = {
      {&rect, 5, 5, true},     {&rect, 10, 10, true},  {&rect, 11, 5, false},
      {&rect, 5, -1, false},   {&diamond, 5, 5, true}, {&diamond, 1, 1, false},
      {&diamond, 9, 9, false}, {&skew, 7.5, 3, true},  {&skew, 0.5, 3, false},
      {&skew, 1, 0.5, true},   {&line, 2, 0, true},    {&line, 6, 0, false},
      {&line, 2, 1, false},
  };
  // Edges and corners count as inside: at v = 3 the right side of skew is at 6 + 1.5 = 7.5. The
  // point (1, 1) lies in the bounding box of diamond but outside its slanted sides.
  for (const Case& c : cases) {
    LSFixedPoint point = pt(c.h, c.v);
    EXPECT_EQ(LFFixedPointInQuad(c.q, &point) != 0, c.inside) << c.h << "," << c.v;
  }
}

} // namespace
