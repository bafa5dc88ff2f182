// The 16.16 conversions and the UTF-16 surrogate arithmetic both sides share.
#include "hostapi/fixed.h"
#include "hostapi/utf16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Writing the inputs as multiples of this unit puts them exactly on or beside a rounding boundary.
// It is a power of two, so 0.5 * kU has no error of its own.
const double kU = 1.0 / 65536; // one unit of 16.16

// The rules part only below zero. For -0.5 units, nearest gives -1 and the other two give 0. For
// -0.7 units, adding a half leaves -0.2: half-up takes the floor, -1, while plus-half cuts it to
// 0. Values out of range stop at the limits and NaN gives 0.
TEST(Fixed, FromDoubleByEachRule) {
  struct {
    double v;
    LSFixed nearest, halfUp, plusHalf;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 0x10000, 0x10000, 0x10000},
      {-1, -0x10000, -0x10000, -0xFFFF}, // plus a half, truncated: one above below -0.5 units
      {1.5, 0x18000, 0x18000, 0x18000},
      {0.5 * kU, 1, 1, 1},
      {-0.5 * kU, -1, 0, 0},
      {-1.5 * kU, -2, -1, -1},
      {-0.7 * kU, -1, -1, 0},
      {0.3 * kU, 0, 0, 0},
      {-0.3 * kU, 0, 0, 0},
      {32767.99999, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
      {1e300, INT32_MAX, INT32_MAX, INT32_MAX},
      {-1e300, INT32_MIN, INT32_MIN, INT32_MIN},
      {-32768, INT32_MIN, INT32_MIN, INT32_MIN + 1},
      {kNaN, 0, 0, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(LSFixedFromDoubleNearest(c.v), c.nearest) << c.v;
    EXPECT_EQ(LSFixedFromDoubleHalfUp(c.v), c.halfUp) << c.v;
    EXPECT_EQ(LSFixedFromDoublePlusHalf(c.v), c.plusHalf) << c.v;
  }
}

TEST(Fixed, ToNumbersAndWholeNumbers) {
  struct {
    LSFixed f;
    double exact;
    float single;
    int32_t rounded;
  } cases[] = {
      {0, 0, 0.0f, 0},
      {0x10000, 1, 1.0f, 1},
      {-0x18000, -1.5, -1.5f, -2}, // halves away from zero
      {0x8000, 0.5, 0.5f, 1},
      {0x7FFF, 0x7FFF / 65536.0, float(0x7FFF / 65536.0), 0},
      {0x12345678, 0x12345678 / 65536.0, float(0x12345678 / 65536.0), 0x1234},
      {INT32_MAX, INT32_MAX / 65536.0, float(INT32_MAX / 65536.0), 32768},
      {INT32_MIN, -32768, -32768.0f, -32768},
  };
  for (auto& c : cases) {
    // Exact comparison is right here: a double holds any 32-bit integer, and dividing by 65536
    // changes only the exponent.
    EXPECT_EQ(LSFixedToDouble(c.f), c.exact) << c.f;
    EXPECT_EQ(LSFixedToFloat(c.f), c.single) << c.f;
    EXPECT_EQ(LSFixedRoundToInt(c.f), c.rounded) << c.f;
  }
  // From its highest to its lowest set bit this value spans 26 bits, and a float keeps 24.
  EXPECT_NE(double(LSFixedToFloat(0x12345678)), LSFixedToDouble(0x12345678))
      << "single precision drops the last bits";
  // 32768 is one more than 16.16 can hold and stops at INT32_MAX, while -32768 fits exactly as
  // INT32_MIN.
  struct {
    int32_t n;
    LSFixed f;
  } whole[] = {{0, 0},
               {1, LSFixedOne},
               {-1, -LSFixedOne},
               {32767, 0x7FFF0000},
               {32768, INT32_MAX},
               {-32768, INT32_MIN},
               {-32769, INT32_MIN},
               {INT32_MAX, INT32_MAX},
               {INT32_MIN, INT32_MIN}};
  for (auto& w : whole)
    EXPECT_EQ(LSFixedFromInt(w.n), w.f) << w.n;
}

TEST(UTF16, SurrogatesBothWays) {
  // For 0x1F600, taking off 0x10000 leaves 0xF600. Its upper bits, 0x3D, go to 0xD83D and its
  // lower ten, 0x200, to 0xDE00.
  struct {
    uint32_t cp;
    uint16_t high, low;
  } pairs[] = {{0x10000, 0xD800, 0xDC00},
               {0x1F600, 0xD83D, 0xDE00},
               {0x10FFFF, 0xDBFF, 0xDFFF},
               {0x2A6D6, 0xD869, 0xDED6}};
  for (auto& p : pairs) {
    EXPECT_EQ(LSUnicodeHighSurrogate(p.cp), p.high) << std::hex << p.cp;
    EXPECT_EQ(LSUnicodeLowSurrogate(p.cp), p.low) << std::hex << p.cp;
    EXPECT_EQ(LSUnicodeFromSurrogates(p.high, p.low), p.cp) << std::hex << p.cp;
  }
  // The edges of both ranges, and 0x1D800, which would pass for a high surrogate if the test
  // looked at 16 bits only.
  struct {
    uint32_t u;
    bool high, low;
  } units[] = {{0xD7FF, false, false},  {0xD800, true, false}, {0xDBFF, true, false},
               {0xDC00, false, true},   {0xDFFF, false, true}, {0xE000, false, false},
               {0x1D800, false, false}, {0, false, false}};
  for (auto& u : units) {
    EXPECT_EQ(LSUnicodeIsHighSurrogate(u.u) != 0, u.high) << std::hex << u.u;
    EXPECT_EQ(LSUnicodeIsLowSurrogate(u.u) != 0, u.low) << std::hex << u.u;
    EXPECT_EQ(LSUnicodeIsSurrogate(u.u) != 0, u.high || u.low) << std::hex << u.u;
  }
}

} // namespace
