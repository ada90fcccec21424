// Cylindrical equal-area on the sphere of radius R0, latitudes counted from f0.
#include <cmath>

#include "../geodesy.h"

namespace kel::geo {

int CeaForward(RefRecord& r) {
  const double R = r.R0;
  r.Lon = r.Lon - r.l0;
  r.Lat = r.Lat - r.f0;
  ChekLonlat(&r);
  r.Xpla = r.Lon * kDegToRad * R + r.X0;
  r.Ypla = R * std::sin(r.Lat * kDegToRad) + r.Y0;
  return kOk;
}

int CeaInverse(RefRecord& r) {
  const double R = r.R0;
  if (!(R > 0)) return kErrCalcSysRef;
  double phi = 0;
  if (!CheckedAsin((r.Ypla - r.Y0) / R, phi)) return kErrCalcSysRef;
  r.Lat = phi * kRadToDeg + r.f0;
  r.Lon = (r.Xpla - r.X0) / R * kRadToDeg + r.l0;
  ChekLonlat(&r);
  return kOk;
}

}  // namespace kel::geo
