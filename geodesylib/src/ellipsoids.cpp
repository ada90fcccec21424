// The ellipsoids that reference systems may name, and the constants derived from them.
#include <array>
#include <cmath>
#include <string_view>

#include "ellipsoids.h"
#include "geodesy.h"

namespace kel::geo {
namespace {

// Both axes as tabled: b is stored, never recomputed from a flattening, because stored
// coordinates were computed with these values.
constexpr std::array<Ellipsoid, 25> kEllipsoids = {{
    {"WGS84", 6378137.0, 6356752.31},
    {"INTERNATIONAL", 6378388.0, 6356911.95},
    {"AIRY", 6377563.4, 6356256.91},
    {"MODIFIED_AIRY", 6377340.19, 6356034.45},
    {"AUSTRALIAN_NATIONAL", 6378160.0, 6356774.72},
    {"BESSEL1841", 6377397.16, 6356078.96},
    {"CLARKE1866", 6378206.4, 6356583.8},
    {"CLARKE1880", 6378249.15, 6356514.87},
    {"EVEREST1830", 6377276.35, 6356075.41},
    {"EVEREST1948", 6377304.06, 6356103.04},
    {"EVEREST1956", 6377301.24, 6356100.23},
    {"EVEREST1969", 6377295.66, 6356094.67},
    {"FISCHER1960", 6378166.0, 6356784.28},
    {"MODIFIED_FISCHER1960", 6378155.0, 6356773.32},
    {"FISCHER1968", 6378150.0, 6356768.34},
    {"GRS1980", 6378137.0, 6356752.31},
    {"HELMERT1906", 6378200.0, 6356818.17},
    {"HOUGH", 6378270.0, 6356794.34},
    {"KRASSOVSKY", 6378245.0, 6356863.02},
    {"SGS85", 6378136.0, 6356751.3},
    {"SOUTH_AMERICAN1969", 6378160.0, 6356774.72},
    {"WGS60", 6378165.0, 6356783.29},
    {"WGS66", 6378145.0, 6356759.77},
    {"WGS72", 6378135.0, 6356750.52},
    {"ENDEF", 0.0, 0.0},  // undefined: every conversion through it fails with 53
}};

// N, M, Iso, Par and T at one latitude; all zero for a latitude that is not given.
struct LatitudeConstants {
  double N = 0, M = 0, Iso = 0, Par = 0, T = 0;
};

int ConstantsAt(double lat, double a, double e, LatitudeConstants& out) {
  out = {};
  if (!(lat >= -90.0 && lat <= 90.0)) return kOk;
  const double phi = lat * kDegToRad;
  const double s = std::sin(phi);
  const double e2 = e * e;
  out.N = a / std::sqrt(1.0 - e2 * s * s);
  out.M = (1.0 - e2) * out.N;
  double chi = 0;
  if (!CheckedAsin(e * s, chi)) return kErrCalcSysRef;
  out.Iso = IsometricLatitude(phi, e);
  out.T = std::exp(out.Iso);  // +inf at the north pole, 0 at the south pole
  // At the poles the parallel is a point; the rounded pi would leave a tiny negative cosine.
  out.Par = (lat == 90.0 || lat == -90.0) ? 0.0 : out.N * std::cos(phi);
  return kOk;
}

}  // namespace

const Ellipsoid* FindEllipsoid(std::string_view name) {
  for (const auto& e : kEllipsoids) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

std::span<const Ellipsoid> Ellipsoids() { return kEllipsoids; }

double IsometricLatitude(double phi, double e) {
  const double num = std::tan(phi / 2.0 + kQuarterPi);
  // Beyond the pole by rounding the tangent changes sign or vanishes: the pole itself.
  if (phi > 0 && !(num > 0 && std::isfinite(num))) return HUGE_VAL;
  if (phi < 0 && !(num > 0)) return -HUGE_VAL;
  const double chi = std::asin(e * std::sin(phi));
  return std::log(num) - e * std::log(std::tan(chi / 2.0 + kQuarterPi));
}

double ConformalToGeodetic(double chi, double e2) {
  const double e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  return chi + (e2 / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0) * std::sin(2.0 * chi) +
         (7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0) * std::sin(4.0 * chi) +
         (7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0) * std::sin(6.0 * chi) +
         (4279.0 * e8 / 161280.0) * std::sin(8.0 * chi);
}

int ComputeDerived(RefRecord& r) {
  r.Exc = r.Exc2 = 0;
  r.N0 = r.N1 = r.N2 = r.M0 = r.M1 = r.M2 = 0;
  r.Iso0 = r.Iso1 = r.Iso2 = r.Par0 = r.Par1 = r.Par2 = r.T0 = r.T1 = r.T2 = r.R0 = 0;
  const double a = r.SemiA, b = r.SemiB;
  if (a == 0.0 && b == 0.0) return kOk;  // ENDEF: loads, converts nothing
  if (!(a > 0 && b > 0 && b <= a)) return kErrCalcSysRef;
  r.Exc = std::sqrt(1.0 - (b / a) * (b / a));
  r.Exc2 = std::sqrt(a * a - b * b) / b;
  LatitudeConstants c;
  if (const int code = ConstantsAt(r.f0, a, r.Exc, c)) return code;
  r.N0 = c.N, r.M0 = c.M, r.Iso0 = c.Iso, r.Par0 = c.Par, r.T0 = c.T;
  r.R0 = std::sqrt(r.N0 * r.M0);
  if (const int code = ConstantsAt(r.fp1, a, r.Exc, c)) return code;
  r.N1 = c.N, r.M1 = c.M, r.Iso1 = c.Iso, r.Par1 = c.Par, r.T1 = c.T;
  if (const int code = ConstantsAt(r.fp2, a, r.Exc, c)) return code;
  r.N2 = c.N, r.M2 = c.M, r.Iso2 = c.Iso, r.Par2 = c.Par, r.T2 = c.T;
  return kOk;
}

}  // namespace kel::geo
