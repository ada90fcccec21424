// Exact signs of the two geometric tests the triangulations rest on: on which side of a
// line a point lies, and whether a point lies inside the circle through three others.
// A fast floating-point evaluation answers when its error bound allows; otherwise the
// sign is computed exactly, so ties and near-ties are decided the same way every time.
#pragma once

#include <cmath>

namespace kel::vec {

double Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);
double InCircleExact(double ax, double ay, double bx, double by, double cx, double cy,
                     double dx, double dy);

// > 0 when c lies to the left of the directed line a→b (a, b, c counter-clockwise),
// < 0 to the right, 0 on the line. Only the sign is meaningful.
inline double Orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
  const double acx = ax - cx, bcy = by - cy, acy = ay - cy, bcx = bx - cx;
  // A difference of two doubles is 0 only when they are equal: with a zero factor on each
  // side (two of the points share a coordinate or coincide) the sign is 0 exactly.
  if ((acx == 0 || bcy == 0) && (acy == 0 || bcx == 0)) return 0;
  const double left = acx * bcy;
  const double right = acy * bcx;
  const double det = left - right;
  constexpr double kBound = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;
  const double bound = kBound * (std::fabs(left) + std::fabs(right));
  if (det > bound || -det > bound) return det;
  return Orient2dExact(ax, ay, bx, by, cx, cy);
}

// > 0 when d lies inside the circle through a, b, c (taken counter-clockwise), < 0
// outside, 0 on it. Only the sign is meaningful.
inline double InCircle(double ax, double ay, double bx, double by, double cx, double cy,
                       double dx, double dy) {
  const double adx = ax - dx, ady = ay - dy;
  const double bdx = bx - dx, bdy = by - dy;
  const double cdx = cx - dx, cdy = cy - dy;
  const double bc = bdx * cdy - cdx * bdy;
  const double ca = cdx * ady - adx * cdy;
  const double ab = adx * bdy - bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * bc + blift * ca + clift * ab;
  const double permanent = (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) * alift +
                           (std::fabs(cdx * ady) + std::fabs(adx * cdy)) * blift +
                           (std::fabs(adx * bdy) + std::fabs(bdx * ady)) * clift;
  constexpr double kBound = (10.0 + 96.0 * 0x1p-53) * 0x1p-53;
  const double bound = kBound * permanent;
  if (det > bound || -det > bound) return det;
  return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

// The side test the triangle networks share: p is "left" of the directed side a→b when
// (a − b) × (p − b) is at least 1e-10; the line itself counts as "right".
inline bool LeftOfSide(double ax, double ay, double bx, double by, double px, double py) {
  return (ax - bx) * (py - by) - (ay - by) * (px - bx) >= 1e-10;
}

}  // namespace kel::vec
