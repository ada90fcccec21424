// Constants and small helpers shared by the projections of the reference systems library.
#pragma once

#include <cmath>

#include "kel/refsys.h"

namespace kel::geo {

// The library's rounded values of pi: stored coordinates were computed with them.
inline constexpr double kPi = 3.14159265359;
inline constexpr double kHalfPi = 1.570796326795;
inline constexpr double kQuarterPi = 0.7853981633975;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;

// Sentinels of parameters that are not given (tested for exact equality).
inline constexpr double kNoLatitude = -91.0;
inline constexpr double kNoLongitude = -181.0;
inline bool LatGiven(double v) { return v != kNoLatitude; }
inline bool LonGiven(double v) { return v != kNoLongitude; }

// Tolerance of the arcsine and arccosine domain checks: arguments this close beyond +-1
// are rounding and clamp; farther beyond (or NaN) the point cannot be converted.
inline constexpr double kDomainSlack = 1e-12;

// asin of `s` into `out`; false (code 53) when |s| > 1 + kDomainSlack or NaN.
inline bool CheckedAsin(double s, double& out) {
  if (!(std::fabs(s) <= 1.0 + kDomainSlack)) return false;
  out = std::asin(s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s));
  return true;
}

// The isometric latitude ln T(phi) on an ellipsoid of eccentricity e; +-infinity at the
// poles (also for latitudes that the rounded pi puts a hair beyond them).
double IsometricLatitude(double phi, double e);

// Geodetic latitude from the conformal latitude chi (the series shared by the Lambert
// conic and Mercator inverses); e2 is the squared eccentricity.
double ConformalToGeodetic(double chi, double e2);

// Reduces an angle in degrees into [-180, 180].
inline double WrapDegrees(double v) {
  if (v >= -180.0 && v <= 180.0) return v;
  double r = std::fmod(v, 360.0);
  if (r > 180.0) r -= 360.0;
  else if (r < -180.0) r += 360.0;
  return r;
}

// The projections: forward reads Lon/Lat and writes Xpla/Ypla, inverse the other way.
// Each returns 0, 52 or 53; the caller has checked that the inputs are finite and that
// the ellipsoid is defined.
int TmercForward(RefRecord& r);
int TmercInverse(RefRecord& r);
int LccForward(RefRecord& r, bool two_parallels);
int LccInverse(RefRecord& r, bool two_parallels);
int MercForward(RefRecord& r);
int MercInverse(RefRecord& r);
int MollForward(RefRecord& r);
int MollInverse(RefRecord& r);
int StereForward(RefRecord& r);
int StereInverse(RefRecord& r);
int CeaForward(RefRecord& r);
int CeaInverse(RefRecord& r);
int GeographicForward(RefRecord& r);
int GeographicInverse(RefRecord& r);

// The derived constants of a loaded record: 0 or 53.
int ComputeDerived(RefRecord& r);

}  // namespace kel::geo
