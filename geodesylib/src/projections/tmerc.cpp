// Transverse Mercator in the UTM formulation worked in arc-seconds, scale 0.9996 on the
// central meridian. The series is truncated (about 4 mm from exact at 1 degree from the
// central meridian, 0.1 m at 3, 3.4 m at 6); grids stored in this system depend on it, so
// it is kept as it is.
#include <cmath>

#include "../geodesy.h"

namespace kel::geo {
namespace {

constexpr double kK0 = 0.9996;
// The sine of one arc-second.
const double kS1 = std::sin(1e-6 * 4.848136811);
// The foot-point latitude stops when a step is this small or after this many steps.
constexpr double kFootTolerance = 1e-12;
constexpr int kFootIterations = 30;

// Meridian-arc coefficients A' B' C' D' of the ellipsoid.
struct Arc {
  double A, B, C, D, e2, ep2;
};

Arc ArcOf(const RefRecord& r) {
  const double a = r.SemiA;
  const double e2 = r.Exc * r.Exc, e4 = e2 * e2, e6 = e4 * e2;
  const double base = a * (1.0 - e2);
  return {base * (1.0 + 0.75 * e2 + 0.703125 * e4 + (175.0 / 256.0) * e6),
          base * (0.75 * e2 + 0.9375 * e4 + 1.025390625 * e6) / 2.0,
          base * (0.234375 * e4 + 0.41015625 * e6) / 4.0,
          base * (0.068359375 * e6) / 6.0,
          e2,
          e2 / (1.0 - e2)};
}

// B' sin 2phi - C' sin 4phi + D' sin 6phi from one sine and cosine.
double Periodic(const Arc& k, double s, double c) {
  const double s2 = 2.0 * s * c, c2 = c * c - s * s;
  const double s4 = 2.0 * s2 * c2, c4 = c2 * c2 - s2 * s2;
  const double s6 = s4 * c2 + c4 * s2;
  return k.B * s2 - k.C * s4 + k.D * s6;
}

}  // namespace

int TmercForward(RefRecord& r) {
  const Arc k = ArcOf(r);
  const double phi = r.Lat * kDegToRad;
  const double s = std::sin(phi), c = std::cos(phi);
  const double S = k.A * phi - Periodic(k, s, c);
  const double N = r.SemiA / std::sqrt(1.0 - k.e2 * s * s);
  const double eta2 = k.ep2 * c * c;
  const double t2 = (s * s) / (c * c);
  // Longitude from the central meridian in units of 10^4 arc-seconds, taken the short way.
  const double p = WrapDegrees(r.Lon - r.l0) * 3600.0 * 0.0001;
  const double p2 = p * p;
  const double s1 = kS1, s12 = s1 * s1;
  r.Ypla = kK0 * S + p2 * (N * s * c / 2.0) * s12 * kK0 * 1e8 +
           p2 * p2 * (N * s * c * c * c / 24.0) * s12 * s12 * kK0 * 1e16 *
               (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2) +
           r.Y0;
  r.Xpla = p * (N * c) * s1 * kK0 * 1e4 +
           p2 * p * (N * c * c * c / 6.0) * s12 * s1 * kK0 * 1e12 * (1.0 - t2 + eta2) + r.X0;
  return kOk;
}

int TmercInverse(RefRecord& r) {
  const Arc k = ArcOf(r);
  const double x = r.Xpla - r.X0, y = r.Ypla - r.Y0;
  const double m = y / kK0;
  // The foot point solves A' phi - (B' sin 2phi - C' sin 4phi + D' sin 6phi) = y / k0;
  // Newton's steps reach the root of the same equation in two or three steps.
  double phi = m / k.A;
  for (int i = 0; i < kFootIterations; ++i) {
    const double s = std::sin(phi), c = std::cos(phi);
    const double c2 = c * c - s * s, s2 = 2.0 * s * c;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2.0 * s2 * c2;
    const double c6 = c4 * c2 - s4 * s2;
    const double f = k.A * phi - Periodic(k, s, c) - m;
    const double df = k.A - 2.0 * k.B * c2 + 4.0 * k.C * c4 - 6.0 * k.D * c6;
    const double step = f / df;
    phi -= step;
    if (std::fabs(step) <= kFootTolerance) break;
  }
  // A northing beyond the pole has no foot point.
  if (!(std::fabs(phi) < kHalfPi)) return kErrCalcSysRef;
  const double s = std::sin(phi), c = std::cos(phi);
  const double N = r.SemiA / std::sqrt(1.0 - k.e2 * s * s);
  const double t = s / c, t2 = t * t;
  const double eta2 = k.ep2 * c * c, eta4 = eta2 * eta2;
  const double q = 1e-6 * x, q2 = q * q;
  const double k02 = kK0 * kK0;
  const double N2 = N * N;
  const double vii = q2 * 1e12 * t / (k02 * kS1 * 2.0 * N2);
  const double viii = q2 * q2 * 1e24 * t / (k02 * k02 * kS1 * 24.0 * N2 * N2) *
                      (5.0 + 3.0 * t2 + 6.0 * eta2 - 6.0 * eta2 * t2 - 3.0 * eta4 - 9.0 * eta4 * t2);
  r.Lat = (phi * kRadToDeg * 3600.0 - (1.0 + eta2) * vii + viii) / 3600.0;
  const double ix = 1e6 * q / (kS1 * c * N * kK0);
  const double xp = q2 * q * 1e18 / (k02 * kK0 * kS1 * c * 6.0 * N2 * N) * (1.0 + 2.0 * t2 + eta2);
  r.Lon = WrapDegrees((ix - xp) / 3600.0 + r.l0);
  return kOk;
}

}  // namespace kel::geo
