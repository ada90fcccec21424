// The reference record: allocation, and loading a named system (built-in or from the
// reference systems file).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ellipsoids.h"
#include "geodesy.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/reffile.h"
#include "kel/refsys.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel::geo {
namespace {

// kUtmZones bounds the name search in ParseUtmName, and kFalseOriginLimit is the largest false
// easting or northing, in either sign, that StoreBody accepts from the file.
constexpr int kUtmZones = 60;
constexpr double kFalseOriginLimit = 25000000.0;
// Built-in UTM zones: International 1924 with the ED50 offsets.
constexpr const char* kUtmEllipsoid = "INTERNATIONAL";
constexpr int16_t kUtmDx = -86, kUtmDy = -98, kUtmDz = -119;

// Zeroes the per-point inputs and results, so a freshly loaded system carries no coordinates left
// over from the previous one.
void ClearWorkFields(RefRecord& r) {
  r.Lon = r.Lat = r.Alt = r.Xgeo = r.Ygeo = r.Zgeo = r.Xpla = r.Ypla = 0;
}

// The parameters that a built-in system does not give.
void SetUngivenParameters(RefRecord& r) {
  // The sentinels kNoLatitude and kNoLongitude mark an angle as absent; LatitudeOk and LongitudeOk
  // accept them besides the real ranges.
  r.fcp = kNoLatitude;
  r.lcp = kNoLongitude;
  r.fp1 = r.fp2 = r.fve = kNoLatitude;
  r.lbp = kNoLongitude;
  r.femc = r.hpse = r.fecp = 0;
}

// "RNDEF" gets placeholder names and zeroed derived fields set here directly, without
// ComputeDerived.
void LoadUndefined(RefRecord& r) {
  CopyField(r.Proyec, sizeof r.Proyec, "PNDEF");
  CopyField(r.Elipsoide, sizeof r.Elipsoide, "ENDEF");
  r.SemiA = r.SemiB = 0;
  r.dx = r.dy = r.dz = 0;
  r.f0 = kNoLatitude;
  r.l0 = kNoLongitude;
  r.X0 = r.Y0 = 0;
  SetUngivenParameters(r);
  r.Exc = r.Exc2 = 0;
  r.N0 = r.N1 = r.N2 = r.M0 = r.M1 = r.M2 = 0;
  r.Iso0 = r.Iso1 = r.Iso2 = r.Par0 = r.Par1 = r.Par2 = r.T0 = r.T1 = r.T2 = r.R0 = 0;
  ClearWorkFields(r);
}

// Zone and hemisphere of "UTM<zone>N" / "UTM<zone>S", zone 1..60 without leading zeros.
bool ParseUtmName(const std::string& name, int& zone, char& hemisphere) {
  // Builds each of the 120 exact names and compares them whole, so "UTM030N" or "UTM61S" match
  // nothing and fall through to the file.
  for (int z = 1; z <= kUtmZones; ++z) {
    for (char h : {'S', 'N'}) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "UTM%d%c", z, h);
      if (name == buf) {
        zone = z;
        hemisphere = h;
        return true;
      }
    }
  }
  return false;
}

int LoadUtm(RefRecord& r, int zone, char hemisphere) {
  CopyField(r.Proyec, sizeof r.Proyec, "TRANSVERSE_MERCATOR");
  CopyField(r.Elipsoide, sizeof r.Elipsoide, kUtmEllipsoid);
  const Ellipsoid* e = FindEllipsoid(kUtmEllipsoid);
  r.SemiA = e->a;
  r.SemiB = e->b;
  r.Hemis = hemisphere;
  r.Huso = static_cast<int16_t>(zone);
  r.dx = kUtmDx;
  r.dy = kUtmDy;
  r.dz = kUtmDz;
  // Central meridian of the zone: zone 30 gives (0)*6-3 = -3, zone 1 gives -177 and zone 60 gives
  // 177.
  r.l0 = (zone - 30) * 6 - 3;
  r.f0 = 0;
  r.X0 = 500000;
  r.Y0 = hemisphere == 'N' ? 0 : 10000000;
  SetUngivenParameters(r);
  ClearWorkFields(r);
  // Runs last, after every parameter is set; its code is the result of the load.
  return ComputeDerived(r);
}

bool LatitudeOk(double v) { return (v >= -90.0 && v <= 90.0) || v == kNoLatitude; }
bool LongitudeOk(double v) { return (v >= -180.0 && v <= 180.0) || v == kNoLongitude; }
// File offsets arrive as 64-bit values and are checked before the narrowing casts below, so
// anything outside -32768..32767 is rejected instead of wrapping.
bool OffsetOk(std::int64_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// Copies one entry's numbers into the record with the ranges of the file: 0 or 51.
int StoreBody(RefRecord& r, const RefEntryBody& b) {
  // Fields are written before the angle checks, so a rejected entry still leaves its numbers in
  // the record.
  if (!OffsetOk(b.dx) || !OffsetOk(b.dy) || !OffsetOk(b.dz)) return kErrReadSysRef;
  r.dx = static_cast<int16_t>(b.dx);
  r.dy = static_cast<int16_t>(b.dy);
  r.dz = static_cast<int16_t>(b.dz);
  r.l0 = b.l0, r.f0 = b.f0, r.X0 = b.X0, r.Y0 = b.Y0, r.lcp = b.lcp, r.fcp = b.fcp;
  r.fp1 = b.fp1, r.fp2 = b.fp2, r.fve = b.fve, r.lbp = b.lbp;
  r.femc = b.femc, r.hpse = b.hpse, r.fecp = b.fecp;
  // The central meridian must be given; the other angles may be left out.
  if (!(b.l0 >= -180.0 && b.l0 <= 180.0) || !LatitudeOk(b.f0)) return kErrReadSysRef;
  // Written as a negated <= so that a NaN false origin fails the check too.
  if (!(std::fabs(b.X0) <= kFalseOriginLimit) || !(std::fabs(b.Y0) <= kFalseOriginLimit)) {
    return kErrReadSysRef;
  }
  if (!LongitudeOk(b.lcp) || !LatitudeOk(b.fcp)) return kErrReadSysRef;
  if (!LatitudeOk(b.fp1) || !LatitudeOk(b.fp2)) return kErrReadSysRef;
  if (!LatitudeOk(b.fve) || !LongitudeOk(b.lbp)) return kErrReadSysRef;
  return kOk;
}

// Reads entries in file order up to the one named `wanted`; every entry before it is
// validated, so a damaged entry makes the later ones unreachable.
int LoadFromFile(RefRecord& r, const std::string& wanted, RefFileReader& reader) {
  RefEntryHead head;
  RefEntryBody body;
  while (reader.read() < reader.count()) {
    if (const int code = reader.NextHead(head)) return code;
    // A name must fit in its field with a byte to spare; longer ones fail the whole load.
    if (head.projection.size() >= sizeof r.Proyec || head.ellipsoid.size() >= sizeof r.Elipsoide) {
      return kErrReadSysRef;
    }
    // The copy comes first because NomProyOk and NomElipOk check the record's own fields.
    CopyField(r.Proyec, sizeof r.Proyec, head.projection);
    CopyField(r.Elipsoide, sizeof r.Elipsoide, head.ellipsoid);
    if (const int code = NomProyOk(r.Proyec)) return code;
    if (const int code = NomElipOk(r.Elipsoide)) return code;
    const Ellipsoid* e = FindEllipsoid(r.Elipsoide);
    if (!e) return kErrEllipsoid;
    r.SemiA = e->a;
    r.SemiB = e->b;
    if (const int code = reader.NextBody(body)) return code;
    if (const int code = StoreBody(r, body)) return code;
    // Every earlier entry has overwritten the record too; only the match sets the name, hemisphere
    // 'T' and kRefFileZone.
    if (head.name == wanted) {
      CopyField(r.Nombre, sizeof r.Nombre, head.name);
      r.Hemis = 'T';
      r.Huso = kRefFileZone;
      ClearWorkFields(r);
      return ComputeDerived(r);
    }
  }
  return kErrReadSysRef;
}

// The built-in names, or null when the file must be read; *code holds the result.
bool LoadBuiltin(RefRecord& r, const std::string& wanted, int& code) {
  // Built-in names are tried before the file is opened, so file entries with these names are never
  // reached.
  if (wanted == "RNDEF") {
    LoadUndefined(r);
    code = kOk;
    return true;
  }
  int zone = 0;
  char hemisphere = 0;
  if (ParseUtmName(wanted, zone, hemisphere)) {
    code = LoadUtm(r, zone, hemisphere);
    return true;
  }
  return false;
}

template <typename OpenReader>
int Load(RefRecord* ref, char* name, OpenReader open) {
  if (!ref) return kErrSysRefMemory;
  if (!name) return kErrReadSysRef;
  // Upper-cases the caller's buffer in place; the built-in names and file matching are therefore
  // case-insensitive for ASCII.
  UpperAsciiInPlace(name);
  const std::string wanted = name;
  int code = kOk;
  if (LoadBuiltin(*ref, wanted, code)) return code;
  RefFileReader reader;
  // A failing open returns its own code; built-in names never open anything.
  if (const int open_code = open(reader)) return open_code;
  return LoadFromFile(*ref, wanted, reader);
}

}  // namespace
}  // namespace kel::geo

namespace kel {
int CargaRefFromText(RefRecord* ref, char* name, std::string text) {
  // The text is moved into the reader, which parses it instead of the reference systems file.
  return Guarded([&] {
    return geo::Load(ref, name,
                     [&](RefFileReader& reader) { return reader.OpenText(std::move(text)); });
  });
}
}  // namespace kel

extern "C" RefRecord* SetMemRef(void) {
  // calloc gives an all-zero record, or null, which Load reports as kErrSysRefMemory.
  return static_cast<RefRecord*>(std::calloc(1, sizeof(RefRecord)));
}

extern "C" int FreeMemRef(RefRecord* ref) {
  std::free(ref);
  return kOk;
}

extern "C" int CargaRef(RefRecord* ref, char* name) {
  return kel::Guarded([&] {
    // Reads the reference systems file through RefFileReader::Open.
    return kel::geo::Load(ref, name, [](kel::RefFileReader& reader) { return reader.Open(); });
  });
}
