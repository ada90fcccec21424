// Datum change: a three-parameter shift through geocentric coordinates at zero height.
#include <cmath>

#include "geodesy.h"

namespace kel::geo {
namespace {

bool Defined(const RefRecord& r) { return r.SemiA > 0 && r.SemiB > 0; }

}  // namespace
}  // namespace kel::geo

using namespace kel::geo;

extern "C" int DatumToDatum(RefRecord* src, RefRecord* dst) {
  if (!src || !dst) return kErrSysRefMemory;
  if (!Defined(*src) || !Defined(*dst)) return kErrCalcSysRef;
  if (!std::isfinite(src->Lon) || !std::isfinite(src->Lat)) return kErrCalcSysRef;
  // Geocentric coordinates on the source ellipsoid.
  ChekLonlat(src);
  src->Alt = 0;
  const double e2s = src->Exc * src->Exc;
  const double phi = src->Lat * kDegToRad, lambda = src->Lon * kDegToRad;
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double N = src->SemiA / std::sqrt(1.0 - e2s * sp * sp);
  src->Xgeo = (N + src->Alt) * cp * std::cos(lambda);
  src->Ygeo = (N + src->Alt) * cp * std::sin(lambda);
  src->Zgeo = ((1.0 - e2s) * N + src->Alt) * sp;
  // Both offsets lead to WGS84: through it, the point moves by the source's offset and
  // back by the destination's.
  dst->Xgeo = src->Xgeo + (src->dx - dst->dx);
  dst->Ygeo = src->Ygeo + (src->dy - dst->dy);
  dst->Zgeo = src->Zgeo + (src->dz - dst->dz);
  // Back to geographic on the destination ellipsoid; the latitude in one step, which is
  // exact on the ellipsoid and, for the hundred metres or so that a shift lifts a point off
  // it, within about 0.4 m of the iterated latitude.
  dst->Alt = 0;
  const double e2d = dst->Exc * dst->Exc;
  const double X = dst->Xgeo, Y = dst->Ygeo, Z = dst->Zgeo;
  dst->Lon = std::atan2(Y, X) * kRadToDeg;
  dst->Lat = std::atan2(Z, std::sqrt(X * X + Y * Y) * (1.0 - e2d)) * kRadToDeg;
  ChekLonlat(dst);
  return std::isfinite(dst->Lon) && std::isfinite(dst->Lat) ? kOk : kErrCalcSysRef;
}
