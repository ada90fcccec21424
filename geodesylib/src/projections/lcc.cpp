// Lambert conformal conic with two standard parallels (cone constant from the radii of the
// parallels) or one (n = sin fp1); ellipsoidal, scale 1 on the standard parallels.
#include <cmath>

#include "../geodesy.h"

namespace kel::geo {
namespace {

// No cone is drawn when its mean parallel lies within this many degrees of the equator.
constexpr double kEquatorBand = 1.0;
// Points this many degrees beyond the mean parallel towards the far pole are refused.
constexpr double kFarPoleReach = 89.0;

struct Cone {
  double n = 0;     // cone constant
  double F = 0;     // radius scale
  double rho0 = 0;  // radius of the parallel of origin
  double mean = 0;  // mean parallel, degrees
};

int ConeOf(const RefRecord& r, bool two_parallels, Cone& cone) {
  cone.mean = two_parallels ? (r.fp1 + r.fp2) / 2.0 : r.fp1;
  if (cone.mean > -kEquatorBand && cone.mean < kEquatorBand) return kErrReadFileData;
  if (two_parallels) {
    cone.n = (std::log(r.Par1) - std::log(r.Par2)) / (r.Iso2 - r.Iso1);
    cone.F = std::pow(r.T1, cone.n) * r.Par1 / cone.n;
  } else {
    const double phi1 = r.fp1 * kDegToRad;
    cone.n = std::sin(phi1);
    cone.F = std::pow(r.T1, cone.n) * r.N1 / std::tan(phi1);
  }
  if (!(cone.n != 0.0) || !std::isfinite(cone.n) || !std::isfinite(cone.F)) {
    return kErrReadFileData;
  }
  cone.rho0 = cone.F / std::exp(cone.n * r.Iso0);
  return std::isfinite(cone.rho0) ? kOk : kErrCalcSysRef;
}

}  // namespace

int LccForward(RefRecord& r, bool two_parallels) {
  Cone cone;
  if (const int code = ConeOf(r, two_parallels, cone)) return code;
  if ((cone.mean > 0 && r.Lat <= cone.mean - kFarPoleReach) ||
      (cone.mean < 0 && r.Lat >= cone.mean + kFarPoleReach)) {
    return kErrCalcSysRef;
  }
  ChekLonlat(&r);
  // The longitude from the central meridian is taken the short way round before it is
  // folded into the cone.
  const double theta = cone.n * WrapDegrees(r.Lon - r.l0) * kDegToRad;
  const double iso = IsometricLatitude(r.Lat * kDegToRad, r.Exc);
  // At the pole on the cone's side the apex: rho 0.
  const double rho = cone.F / std::exp(cone.n * iso);
  r.Xpla = rho * std::sin(theta) + r.X0;
  r.Ypla = cone.rho0 + r.Y0 - rho * std::cos(theta);
  return kOk;
}

int LccInverse(RefRecord& r, bool two_parallels) {
  Cone cone;
  if (const int code = ConeOf(r, two_parallels, cone)) return code;
  const double dy = cone.rho0 - (r.Ypla - r.Y0);
  const double dx = r.Xpla - r.X0;
  const double rho = std::sqrt(dx * dx + dy * dy);
  if (rho == 0.0) {  // the apex
    r.Lat = cone.n > 0 ? 90.0 : -90.0;
    r.Lon = r.l0;
    return kOk;
  }
  const double T = std::pow(std::fabs(cone.F) / rho, 1.0 / cone.n);
  double chi = 0;
  if (!CheckedAsin(std::tanh(std::log(T)), chi)) return kErrCalcSysRef;
  r.Lat = ConformalToGeodetic(chi, r.Exc * r.Exc) * kRadToDeg;
  // The angle in the cone keeps its quadrant; on a southern cone both axes turn round.
  const double sign = cone.n > 0 ? 1.0 : -1.0;
  r.Lon = r.l0 + std::atan2(sign * dx, sign * dy) / cone.n * kRadToDeg;
  ChekLonlat(&r);
  return kOk;
}

}  // namespace kel::geo
