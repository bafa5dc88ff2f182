// 16.16 fixed-point arithmetic of "LudoSupport": multiplication (12), matrix concatenation
// (16) and rectangle transformation (19). Products are rounded to the nearest 1/65536 (halves
// away from zero) and held to the 32-bit range.
#include "fixed.h"

#include "error.h"
#include "host.h"
#include "thunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace host {

LSFixed fixedFromDouble(double v) {
  if (std::isnan(v)) return INT32_MIN;
  return LSFixedFromDoubleNearest(v);
}

namespace {

LSFixed clampFixed(double v) {
  return LSFixedSaturate(v);
}

// The exact product of two 16.16 numbers, in units of 1/65536, rounded.
LSFixed mul(LSFixed a, LSFixed b) {
  return clampFixed(std::round(double(int64_t(a) * int64_t(b)) / 65536.0));
}

LSFixed add(LSFixed a, LSFixed b) {
  return clampFixed(double(a) + double(b));
}

LSFixed supFixedMul(LSFixed a, LSFixed b) {
  return mul(a, b);
}

// Points are row vectors: result = first × second, so a point goes through first, then
// through second.
void supMatrixConcat(LSFixedMatrix* result, const LSFixedMatrix* first,
                     const LSFixedMatrix* second) {
  if (!result || !first || !second) throw HostError(LSErrBadParameter, "a matrix is missing");
  const LSFixedMatrix f = *first, s = *second;
  LSFixedMatrix r;
  r.a = add(mul(f.a, s.a), mul(f.b, s.c));
  r.b = add(mul(f.a, s.b), mul(f.b, s.d));
  r.c = add(mul(f.c, s.a), mul(f.d, s.c));
  r.d = add(mul(f.c, s.b), mul(f.d, s.d));
  r.h = add(add(mul(f.h, s.a), mul(f.v, s.c)), s.h);
  r.v = add(add(mul(f.h, s.b), mul(f.v, s.d)), s.v);
  *result = r;
}

// The rectangle's four corners through the matrix; the answer is their bounding box, with
// left <= right and bottom <= top.
void supRectTransform(LSFixedRect* result, const LSFixedMatrix* matrix, const LSFixedRect* rect) {
  if (!result || !matrix || !rect)
    throw HostError(LSErrBadParameter, "a rectangle or matrix is missing");
  const LSFixedMatrix m = *matrix;
  const LSFixed xs[2] = {rect->left, rect->right}, ys[2] = {rect->bottom, rect->top};
  LSFixed minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
  for (LSFixed x : xs)
    for (LSFixed y : ys) {
      const LSFixed px = add(add(mul(x, m.a), mul(y, m.c)), m.h);
      const LSFixed py = add(add(mul(x, m.b), mul(y, m.d)), m.v);
      minX = std::min(minX, px);
      maxX = std::max(maxX, px);
      minY = std::min(minY, py);
      maxY = std::max(maxY, py);
    }
  result->left = minX;
  result->right = maxX;
  result->bottom = minY;
  result->top = maxY;
}

} // namespace

void fillFixedTables(HostTable& support) {
  HOST_FILL(support, LudoSupport, FixedMul, supFixedMul);
  HOST_FILL(support, LudoSupport, MatrixConcat, supMatrixConcat);
  HOST_FILL(support, LudoSupport, RectTransform, supRectTransform);
}

} // namespace host
