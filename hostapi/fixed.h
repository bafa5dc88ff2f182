/* 16.16 fixed-point numbers (LSFixed, types.h): the one home of their conversions.

   From a double, three roundings are in use, each named for its rule; all hold the result to
   the 32-bit range, and NaN gives 0:
   - LSFixedFromDoubleNearest: to the nearest 1/65536, halves away from zero (the host's
     arithmetic and its reading of PDF numbers);
   - LSFixedFromDoubleHalfUp: to the nearest 1/65536, halves towards +infinity (aggregates,
     rotations: -0.5/65536 rounds to 0, -1 stays exactly -1);
   - LSFixedFromDoublePlusHalf: times 65536, plus 0.5, truncated toward zero (script numbers,
     distances, settings, colours). Below -0.5/65536 this is one unit above the nearest; it is
     the rule those values have always been read by.
   To a double: LSFixedToDouble exactly, LSFixedToFloat rounded to single precision. */
#ifndef HOSTAPI_FIXED_H
#define HOSTAPI_FIXED_H

#include "types.h"

#include <math.h>
#include <stdint.h>

#define LSFixedOne 0x10000 /* 1.0 */

/* A count of 1/65536 units held to the 32-bit range, truncated toward zero; NaN gives 0. */
static inline LSFixed LSFixedSaturate(double units) {
  if (units != units) return 0;
  if (units >= 2147483647.0) return INT32_MAX;
  if (units <= -2147483648.0) return INT32_MIN;
  return (LSFixed)units;
}

static inline LSFixed LSFixedFromDoubleNearest(double v) {
  return LSFixedSaturate(round(v * 65536.0));
}

static inline LSFixed LSFixedFromDoubleHalfUp(double v) {
  return LSFixedSaturate(floor(v * 65536.0 + 0.5));
}

static inline LSFixed LSFixedFromDoublePlusHalf(double v) {
  return LSFixedSaturate(v * 65536.0 + 0.5);
}

static inline double LSFixedToDouble(LSFixed f) {
  return f / 65536.0;
}

static inline float LSFixedToFloat(LSFixed f) {
  return (float)(f / 65536.0);
}

/* A whole number in 16.16, held to the range (a sum of two 32-bit numbers too). */
static inline LSFixed LSFixedFromInt(int64_t n) {
  if (n < -32768) return INT32_MIN;
  if (n > 32767) return INT32_MAX;
  return (LSFixed)(n * LSFixedOne);
}

/* The nearest whole number, halves away from zero (no overflow at the ends of the range). */
static inline int32_t LSFixedRoundToInt(LSFixed f) {
  int64_t v = f;
  if (v < 0) return (int32_t)(-((0x8000 - v) >> 16));
  return (int32_t)((v + 0x8000) >> 16);
}

#endif
