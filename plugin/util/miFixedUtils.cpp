/*
 * Does geometry on 16.16 values: rectangles and matrices stay in fixed point, while distances and
 * the quad test are worked out in double. Scaling and translation act on the output side of a
 * matrix and rotation on its input side, so the order of calls matters. LFFixedRectRotate builds
 * on the matrix functions, turning an identity matrix and passing the rectangle through it.
 */
#include "miFixedUtils.h"

#include "plugin/shell/miHFT.h"
#include "hostapi/fixed.h"

#include <cmath>

namespace {

LSFixed roundToFixed(double x) {
  return LSFixedFromDoubleHalfUp(x);
}

double toDouble(LSFixed f) {
  return LSFixedToFloat(f);
}

} // namespace

void LFFixedRectSet(LSFixedRect* r, LSFixed left, LSFixed bottom, LSFixed right, LSFixed top) {
  if (!r) return;
  r->left = left;
  r->bottom = bottom;
  r->right = right;
  r->top = top;
}

// Negative amounts grow the rectangle. Nothing stops the sides from crossing: sides at 0 and 10
// inset by 6 end at 6 and 4, which LFFixedRectEmpty reports as empty.
void LFFixedRectInset(LSFixedRect* r, LSFixed dx, LSFixed dy) {
  if (!r) return;
  r->left += dx;
  r->right -= dx;
  r->bottom += dy;
  r->top -= dy;
}

LSBool LFFixedRectEmpty(const LSFixedRect* r) {
  return !r || r->left > r->right || r->bottom > r->top;
}

// The result is built in a local, so out may be a or b. It is stored even when empty, and
// rectangles that only share an edge count as meeting.
LSBool LFFixedRectIntersect(LSFixedRect* out, const LSFixedRect* a, const LSFixedRect* b) {
  if (!out || !a || !b) return 0;
  LSFixedRect r;
  r.left = a->left > b->left ? a->left : b->left;
  r.top = a->top < b->top ? a->top : b->top;
  r.right = a->right < b->right ? a->right : b->right;
  r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
  *out = r;
  return !LFFixedRectEmpty(out);
}

void LFFixedRectDelta(LSFixedRect* r, const LSFixedRect* delta) {
  if (!r || !delta) return;
  r->left += delta->left;
  r->top += delta->top;
  r->right += delta->right;
  r->bottom += delta->bottom;
}

void LFFixedRectRotate(LSFixedRect* out, const LSFixedRect* in, int16_t degrees) {
  LSFixedMatrix m;
  LFFixedMatrixSet(&m, LSFixedOne, 0, 0, LSFixedOne, 0, 0);
  LFFixedMatrixRotate(&m, degrees);
  LudoSupport_RectTransform(out, &m, in);
}

void LFFixedMatrixSet(LSFixedMatrix* m, LSFixed a, LSFixed b, LSFixed c, LSFixed d, LSFixed h,
                      LSFixed v) {
  if (!m) return;
  m->a = a;
  m->b = b;
  m->c = c;
  m->d = d;
  m->h = h;
  m->v = v;
}

// Scales the resulting x and y, so the offsets h and v are scaled along: a translation by 10 and
// then a scale of 2 leaves h at 20, the other order at 10.
void LFFixedMatrixScale(LSFixedMatrix* m, LSFixed sx, LSFixed sy) {
  if (!m) return;
  m->a = LudoSupport_FixedMul(m->a, sx);
  m->c = LudoSupport_FixedMul(m->c, sx);
  m->h = LudoSupport_FixedMul(m->h, sx);
  m->b = LudoSupport_FixedMul(m->b, sy);
  m->d = LudoSupport_FixedMul(m->d, sy);
  m->v = LudoSupport_FixedMul(m->v, sy);
}

void LFFixedMatrixTranslate(LSFixedMatrix* m, LSFixed dx, LSFixed dy) {
  if (!m) return;
  m->h += dx;
  m->v += dy;
}

void LFFixedMatrixRotate(LSFixedMatrix* m, int16_t degrees) {
  if (!m) return;
  // 2 * acos(0) is pi. The cosine of 90 degrees comes out as a tiny non-zero double, which the
  // rounding below turns into 0, so quarter turns get exact entries.
  const double theta = degrees * (2 * std::acos(0.0)) / 180.0;
  // Rounded to nearest on both sides of zero, so cos 180 is exactly -1.
  const LSFixed cs = roundToFixed(std::cos(theta));
  const LSFixed sn = roundToFixed(std::sin(theta));
  const LSFixedMatrix r = {cs, sn, -sn, cs, 0, 0};
  const LSFixedMatrix old = *m;
  LudoSupport_MatrixConcat(m, &r, &old);
}

// Measures to the segment, not to the endless line. len is the squared length, and t places the
// point's projection between 0 at the first end and 1 at the second. For (0,0) to (10,0) and the
// point (13,4), t is 1.3, so the distance is taken to (10,0) and is 5.
double LFLineToPointDist(double x1, double y1, double x2, double y2, double px, double py) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = dx * dx + dy * dy;
  if (std::fabs(len) <= 1e-30) return std::hypot(px - x1, py - y1);
  const double t = ((px - x1) * dx + (py - y1) * dy) / len;
  if (t < 0.0) return std::hypot(px - x1, py - y1);
  if (t > 1.0) return std::hypot(px - x2, py - y2);
  return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

LSFixed LFLineToPointDistFixed(const LSFixedPoint* end1, const LSFixedPoint* end2,
                               const LSFixedPoint* point) {
  const double d = LFLineToPointDist(toDouble(end1->h), toDouble(end1->v), toDouble(end2->h),
                                     toDouble(end2->v), toDouble(point->h), toDouble(point->v));
  return LSFixedFromDoublePlusHalf(d);
}

// The point is inside when it lies on the same side of all four edges (cross products of one
// sign), taking the edges top left, top right, bottom right, bottom left, around.
LSBool LFFixedPointInQuad(const LSFixedQuad* quad, const LSFixedPoint* point) {
  // br comes before bl so that neighbours in the array share an edge; the index (i + 1) % 4 below
  // closes the ring.
  const LSFixedPoint corners[4] = {quad->tl, quad->tr, quad->br, quad->bl};
  const double px = toDouble(point->h), py = toDouble(point->v);
  // Within the corners' bounding box first, so a quad flattened to a line holds only its
  // own segment.
  double minX = toDouble(corners[0].h), maxX = minX, minY = toDouble(corners[0].v), maxY = minY;
  for (const LSFixedPoint& c : corners) {
    minX = std::fmin(minX, toDouble(c.h));
    maxX = std::fmax(maxX, toDouble(c.h));
    minY = std::fmin(minY, toDouble(c.v));
    maxY = std::fmax(maxY, toDouble(c.v));
  }
  if (px < minX || px > maxX || py < minY || py > maxY) return 0;
  bool anyPositive = false, anyNegative = false;
  for (int i = 0; i < 4; ++i) {
    const LSFixedPoint& a = corners[i];
    const LSFixedPoint& b = corners[(i + 1) % 4];
    const double ax = toDouble(a.h), ay = toDouble(a.v);
    const double cross = (toDouble(b.h) - ax) * (py - ay) - (toDouble(b.v) - ay) * (px - ax);
    // A zero cross product puts the point on the line of that edge and sets neither flag, which is
    // why the border counts as inside.
    if (cross > 0) anyPositive = true;
    if (cross < 0) anyNegative = true;
    if (anyPositive && anyNegative) return 0;
  }
  return 1;
}
