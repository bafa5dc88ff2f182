/*
 * Rounds by truncating first and then stepping one away from zero where needed; the cast comes
 * last, after clamping, because casting an out-of-range double is undefined.
 */
#include "plugin/util/miRounding.h"

#include <cmath>

namespace {
int32_t clampToInt(double t) {
  if (std::isnan(t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}
} // namespace

int32_t miFloor(double x) {
  double t = std::trunc(x);
  if (x > 0.0 || x == t) return clampToInt(t);
  return clampToInt(std::trunc(x - 1.0));
}

int32_t miCeil(double x) {
  double t = std::trunc(x);
  if (x < 0.0 || x == t) return clampToInt(t);
  return clampToInt(std::trunc(x + 1.0));
}

// Exact halves go toward zero: 2.5 gives 2 and -2.5 gives -2.
int32_t miRoundToInt(double x) {
  double t = std::trunc(x);
  double f = x - t;
  if (x > 0.0) return clampToInt(f > 0.5 ? t + 1.0 : t);
  return clampToInt(f < -0.5 ? t - 1.0 : t);
}
