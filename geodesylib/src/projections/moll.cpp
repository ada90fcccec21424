// Mollweide on the sphere of radius R0, latitudes counted from f0.
#include <cmath>

#include "../geodesy.h"

namespace kel::geo {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kThetaTolerance = 1e-12;
constexpr int kThetaIterations = 50;
// Plane distance (metres) within which a point is taken as the pole itself, where the
// ellipse has no width.
constexpr double kPoleReach = 1e-3;

// The auxiliary angle theta of 2 theta + sin 2 theta = pi sin phi, by Newton's iteration on
// t = 2 theta kept inside its bracket. Near the poles the equation has a triple root, so
// the start there comes from its cubic approximation.
double AuxiliaryAngle(double lat) {
  if (lat == 90.0) return kHalfPi;
  if (lat == -90.0) return -kHalfPi;
  const double phi = lat * kDegToRad;
  const double k = kPi * std::fabs(std::sin(phi));
  const double sign = phi < 0 ? -1.0 : 1.0;
  double lo = 0.0, hi = kPi;
  double t = kPi - k < 0.1 ? kPi - std::cbrt(6.0 * (kPi - k)) : 2.0 * std::fabs(phi);
  for (int i = 0; i < kThetaIterations; ++i) {
    const double f = t + std::sin(t) - k;
    if (f == 0) break;
    if (f > 0) hi = t;
    else lo = t;
    const double d = 1.0 + std::cos(t);
    double next = d > 0 ? t - f / d : (lo + hi) / 2.0;
    if (!(next > lo && next < hi)) next = (lo + hi) / 2.0;
    const double step = std::fabs(next - t);
    t = next;
    if (step < kThetaTolerance) break;
  }
  return sign * t / 2.0;
}

}  // namespace

int MollForward(RefRecord& r) {
  const double R = r.R0;
  r.Lon = r.Lon - r.l0;
  r.Lat = r.Lat - r.f0;
  ChekLonlat(&r);
  const double theta = AuxiliaryAngle(r.Lat);
  const double lambda = r.Lon * kDegToRad;
  r.Xpla = 2.0 * kSqrt2 * R * lambda * std::cos(theta) / kPi + r.X0;
  r.Ypla = kSqrt2 * R * std::sin(theta) + r.Y0;
  return kOk;
}

int MollInverse(RefRecord& r) {
  const double R = r.R0;
  if (!(R > 0)) return kErrCalcSysRef;
  double theta = 0, phi = 0;
  if (!CheckedAsin((r.Ypla - r.Y0) / (kSqrt2 * R), theta)) return kErrCalcSysRef;
  if (!CheckedAsin((2.0 * theta + std::sin(2.0 * theta)) / kPi, phi)) return kErrCalcSysRef;
  // Half the width of the ellipse at this height; beyond it there is no point of the map.
  const double x = r.Xpla - r.X0;
  const double half_width = 2.0 * kSqrt2 * R * std::cos(theta);
  double lambda = 0;
  if (std::fabs(x) > kPoleReach || half_width > kPoleReach) {
    lambda = kPi * x / half_width;
    if (!(std::fabs(lambda) <= kPi * (1.0 + kDomainSlack))) return kErrCalcSysRef;
  }  // else the point of a pole: every longitude meets there
  r.Lat = phi * kRadToDeg + r.f0;
  r.Lon = lambda * kRadToDeg + r.l0;
  ChekLonlat(&r);
  return kOk;
}

}  // namespace kel::geo
