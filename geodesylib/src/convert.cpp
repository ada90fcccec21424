// Selection of the projection of a record, and normalisation of geographic coordinates.
#include <cmath>
#include <cstring>

#include "geodesy.h"
#include "kel/text.h"

namespace kel::geo {
namespace {

// One value per projection routine; kNone means no row of Select applies, and GeoToPla and
// PlaToGeo then return kErrReadFileData.
enum class Method { kNone, kLcc2, kLcc1, kTmerc, kMerc, kMoll, kStere, kGeographic, kCea };

// The rows in their order; a row applies only when its parameters are given, otherwise
// the next rows are tried. The one-parallel cone's inverse also needs the central meridian.
Method Select(RefRecord& r, bool inverse) {
  // Upper-cases Proyec in place, so the record itself changes; for example "mercator" then matches
  // "MERCATOR".
  UpperAsciiInPlace(r.Proyec);
  const std::string_view p(r.Proyec);
  if (p == "LAMBERT_CONFORMAL_CONIC") {
    if (LatGiven(r.fp1) && LatGiven(r.fp2) && LonGiven(r.l0) && LatGiven(r.f0)) {
      // Equal standard parallels are the cone of one parallel.
      return r.fp1 == r.fp2 ? Method::kLcc1 : Method::kLcc2;
    }
    // Fallback when fp2 or l0 is missing. It is the one-parallel cone, and it needs l0 only for
    // the inverse, which adds l0 to the recovered longitude.
    if (LatGiven(r.fp1) && LatGiven(r.f0) && (!inverse || LonGiven(r.l0))) return Method::kLcc1;
  }
  // Transverse Mercator is chosen with no parameter test here.
  if (p == "TRANSVERSE_MERCATOR") return Method::kTmerc;
  if (p == "MERCATOR" && LatGiven(r.fp1) && LatGiven(r.f0) && LonGiven(r.l0)) return Method::kMerc;
  if (p == "MOLLWEIDE" && LatGiven(r.f0) && LonGiven(r.l0)) return Method::kMoll;
  // lbp is tested against the longitude sentinel -181, not the latitude one.
  if (p == "STEREOGRAPHIC" && LatGiven(r.f0) && LonGiven(r.l0) && LonGiven(r.lbp)) {
    return Method::kStere;
  }
  if (p == "GEOGRAPHIC") return Method::kGeographic;
  if (p == "CYLINDRICAL_EQUAL_AREA" && LatGiven(r.f0) && LonGiven(r.l0)) return Method::kCea;
  return Method::kNone;
}

// Dispatches on the selected method. kNone, or any value without a case, ends in kErrReadFileData.
int Forward(RefRecord& r, Method m) {
  switch (m) {
    case Method::kLcc2: return LccForward(r, true);
    case Method::kLcc1: return LccForward(r, false);
    case Method::kTmerc: return TmercForward(r);
    case Method::kMerc: return MercForward(r);
    case Method::kMoll: return MollForward(r);
    case Method::kStere: return StereForward(r);
    case Method::kGeographic: return GeographicForward(r);
    case Method::kCea: return CeaForward(r);
    case Method::kNone: break;
  }
  return kErrReadFileData;
}

int Inverse(RefRecord& r, Method m) {
  switch (m) {
    case Method::kLcc2: return LccInverse(r, true);
    case Method::kLcc1: return LccInverse(r, false);
    case Method::kTmerc: return TmercInverse(r);
    case Method::kMerc: return MercInverse(r);
    case Method::kMoll: return MollInverse(r);
    case Method::kStere: return StereInverse(r);
    case Method::kGeographic: return GeographicInverse(r);
    case Method::kCea: return CeaInverse(r);
    case Method::kNone: break;
  }
  return kErrReadFileData;
}

// ENDEF's zero axes fail this test, so its records load but every conversion stops here with
// kErrCalcSysRef.
bool EllipsoidDefined(const RefRecord& r) { return r.SemiA > 0 && r.SemiB > 0; }

// Across a pole the meridian continues on the other side of the globe.
void OtherSide(double& lon) { lon = lon >= 0 ? lon - 180.0 : lon + 180.0; }

}  // namespace
}  // namespace kel::geo

using namespace kel::geo;

extern "C" int GeoToPla(RefRecord* ref) {
  if (!ref) return kErrSysRefMemory;
  // Selection comes first: an unknown or underspecified projection reports kErrReadFileData even
  // when the ellipsoid is also undefined.
  const Method m = Select(*ref, false);
  if (m == Method::kNone) return kErrReadFileData;
  if (!EllipsoidDefined(*ref)) return kErrCalcSysRef;
  if (!std::isfinite(ref->Lon) || !std::isfinite(ref->Lat)) return kErrCalcSysRef;
  if (const int code = Forward(*ref, m)) return code;
  // A projection can return kOk yet leave an infinite or NaN result, so the output is checked
  // again.
  return std::isfinite(ref->Xpla) && std::isfinite(ref->Ypla) ? kOk : kErrCalcSysRef;
}

extern "C" int PlaToGeo(RefRecord* ref) {
  if (!ref) return kErrSysRefMemory;
  const Method m = Select(*ref, true);
  if (m == Method::kNone) return kErrReadFileData;
  if (!EllipsoidDefined(*ref)) return kErrCalcSysRef;
  if (!std::isfinite(ref->Xpla) || !std::isfinite(ref->Ypla)) return kErrCalcSysRef;
  if (const int code = Inverse(*ref, m)) return code;
  return std::isfinite(ref->Lon) && std::isfinite(ref->Lat) ? kOk : kErrCalcSysRef;
}

// A null record is accepted and returns 0.
extern "C" int ChekLonlat(RefRecord* ref) {
  if (!ref) return kOk;
  double& lon = ref->Lon;
  double& lat = ref->Lat;
  // Non-finite values stay as they are: the conversions reject them with 53.
  if (!std::isfinite(lon) || !std::isfinite(lat)) return kOk;
  // Examples: 370 becomes 10 through fmod. 540 gives 180, which stays. -190 gives -190, which
  // becomes 170.
  if (lon > 180.0) {
    const double r = std::fmod(lon, 360.0);
    lon = r > 180.0 ? r - 360.0 : r;
  } else if (lon < -180.0) {
    const double r = std::fmod(lon, 360.0);
    lon = r < -180.0 ? r + 360.0 : r;
  }
  // Example: latitude 100 gives r = 100, so the latitude becomes 80 and longitude 30 moves to
  // -150. Latitude 300 gives r = 300, past 270, so it becomes -60 and the longitude stays.
  if (lat > 90.0) {
    const double r = std::fmod(lat, 360.0);
    if (r <= 90.0) {
      lat = r;
    } else if (r <= 270.0) {
      lat = 180.0 - r;
      OtherSide(lon);
    } else {
      lat = r - 360.0;
    }
  } else if (lat < -90.0) {
    // Mirror of the northern case: -100 becomes -80 with the longitude moved across, and -300
    // becomes 60.
    const double r = std::fmod(lat, 360.0);
    if (r >= -90.0) {
      lat = r;
    } else if (r >= -270.0) {
      lat = -(180.0 + r);
      OtherSide(lon);
    } else {
      lat = r + 360.0;
    }
  }
  return kOk;
}
