// Helpers on the host's 16.16 rectangles, matrices, points and quads. A null rectangle or
// matrix makes the setters, LFFixedRectInset, LFFixedRectDelta and the matrix functions do
// nothing.
#ifndef PLUGIN_UTIL_MIFIXEDUTILS_H
#define PLUGIN_UTIL_MIFIXEDUTILS_H

#include "hostapi/types.h"

#include <cstdint>

void LFFixedRectSet(LSFixedRect* r, LSFixed left, LSFixed bottom, LSFixed right, LSFixed top);
void LFFixedRectInset(LSFixedRect* r, LSFixed dx, LSFixed dy);
// Empty: null, left > right or bottom > top.
LSBool LFFixedRectEmpty(const LSFixedRect* r);
LSBool LFFixedRectIntersect(LSFixedRect* out, const LSFixedRect* a, const LSFixedRect* b);
void LFFixedRectDelta(LSFixedRect* r, const LSFixedRect* delta);
void LFFixedRectRotate(LSFixedRect* out, const LSFixedRect* in, int16_t degrees);
void LFFixedMatrixSet(LSFixedMatrix* m, LSFixed a, LSFixed b, LSFixed c, LSFixed d, LSFixed h,
                      LSFixed v);
void LFFixedMatrixScale(LSFixedMatrix* m, LSFixed sx, LSFixed sy);
void LFFixedMatrixTranslate(LSFixedMatrix* m, LSFixed dx, LSFixed dy);
// The rotation goes before the matrix; cosine and sine are rounded to the nearest 1/65536.
void LFFixedMatrixRotate(LSFixedMatrix* m, int16_t degrees);
double LFLineToPointDist(double x1, double y1, double x2, double y2, double px, double py);
LSFixed LFLineToPointDistFixed(const LSFixedPoint* end1, const LSFixedPoint* end2,
                               const LSFixedPoint* point);
// Inside or on the edge of a convex quad, whichever way round its corners go.
LSBool LFFixedPointInQuad(const LSFixedQuad* quad, const LSFixedPoint* point);

#endif
