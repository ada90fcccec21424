// Plain geographic coordinates: the plane coordinates are longitude and latitude.
#include "../geodesy.h"

namespace kel::geo {

int GeographicForward(RefRecord& r) {
  r.Xpla = r.Lon;
  r.Ypla = r.Lat;
  return kOk;
}

int GeographicInverse(RefRecord& r) {
  if (!(r.Ypla >= -90.0 && r.Ypla <= 90.0 && r.Xpla >= -180.0 && r.Xpla <= 180.0)) {
    return kErrReadFileData;
  }
  r.Lon = r.Xpla;
  r.Lat = r.Ypla;
  return kOk;
}

}  // namespace kel::geo
