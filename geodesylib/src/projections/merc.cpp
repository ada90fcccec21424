// Mercator on the ellipsoid, true scale on the parallel fp1, northings counted from f0.
#include <algorithm>
#include <cmath>

#include "../geodesy.h"

namespace kel::geo {
namespace {

// Latitudes beyond this are drawn on this parallel: the map stops short of the poles.
constexpr double kMercatorLimit = 85.0;

}  // namespace

int MercForward(RefRecord& r) {
  if (!(r.Par1 > 0)) return kErrCalcSysRef;  // true scale at a pole: no map
  r.Lon = r.Lon - r.l0;
  ChekLonlat(&r);
  r.Lat = std::clamp(r.Lat, -kMercatorLimit, kMercatorLimit);
  const double lambda = r.Lon * kDegToRad;
  r.Ypla = (IsometricLatitude(r.Lat * kDegToRad, r.Exc) - r.Iso0) * r.Par1 + r.Y0;
  r.Xpla = lambda * r.Par1 + r.X0;
  return kOk;
}

int MercInverse(RefRecord& r) {
  if (!(r.Par1 > 0) || !std::isfinite(r.Iso0)) return kErrCalcSysRef;
  const double psi = (r.Ypla - r.Y0) / r.Par1 + r.Iso0;
  double chi = 0;
  if (!CheckedAsin(std::tanh(psi), chi)) return kErrCalcSysRef;
  r.Lat = ConformalToGeodetic(chi, r.Exc * r.Exc) * kRadToDeg;
  r.Lon = (r.Xpla - r.X0) / r.Par1 * kRadToDeg + r.l0;
  ChekLonlat(&r);
  return kOk;
}

}  // namespace kel::geo
