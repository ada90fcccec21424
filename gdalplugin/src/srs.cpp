// Spatial references of KEL reference systems: the reference record of a system (built-in
// UTM zone or entry of the reference systems file) expressed as a GDAL spatial reference,
// and the system a spatial reference names when an image is written.
#include "srs.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpl_conv.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/reffile.h"
#include "kel/refsys.h"
#include "kel/text.h"
#include "ogr_p.h"

namespace kel::gdal {
namespace {

// The library's reference record loader marks parameters that are not given with these.
constexpr double kNoLatitude = -91.0;
constexpr double kNoLongitude = -181.0;
bool LatGiven(double v) { return v != kNoLatitude; }
bool LonGiven(double v) { return v != kNoLongitude; }

// Scale on the central meridian of the transverse Mercator of every system.
constexpr double kTmScale = 0.9996;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kArcSecond = kDegToRad / 3600.0;

struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};
using RefPtr = std::unique_ptr<RefRecord, RefDeleter>;

// Ellipsoids of the reference record that have a registered definition. The record keeps
// the semi-minor axis rounded to the centimetre; the registered axis and flattening are
// used when they agree with it to that rounding.
struct RegisteredEllipsoid {
  const char* word;
  int code;
};
constexpr RegisteredEllipsoid kRegistered[] = {
    {"WGS84", 7030},       {"GRS1980", 7019},     {"INTERNATIONAL", 7022},
    {"AIRY", 7001},        {"MODIFIED_AIRY", 7002}, {"AUSTRALIAN_NATIONAL", 7003},
    {"BESSEL1841", 7004},  {"CLARKE1866", 7008},  {"CLARKE1880", 7012},
    {"HELMERT1906", 7020}, {"KRASSOVSKY", 7024},  {"WGS72", 7043}};
constexpr double kAxisRounding = 0.01;

struct EllipsoidDef {
  std::string name;
  double a = 0;
  double inverse_flattening = 0;
  int code = 0;  // registered code, 0 when none
};

EllipsoidDef EllipsoidOf(const RefRecord& r) {
  const std::string word = std::string(FieldText(r.Elipsoide, sizeof r.Elipsoide));
  EllipsoidDef def{word, r.SemiA, r.SemiA > r.SemiB ? r.SemiA / (r.SemiA - r.SemiB) : 0.0, 0};
  for (const auto& reg : kRegistered) {
    if (word != reg.word) continue;
    char* name = nullptr;
    double a = 0, invf = 0;
    if (OSRGetEllipsoidInfo(reg.code, &name, &a, &invf) != OGRERR_NONE) break;
    const double b = invf > 0 ? a * (1.0 - 1.0 / invf) : a;
    if (a == r.SemiA && std::fabs(b - r.SemiB) <= kAxisRounding) {
      def = {name ? name : word, a, invf, reg.code};
    }
    CPLFree(name);
    break;
  }
  return def;
}

// The datum's name: the usual one when the ellipsoid and its shift to WGS84 are those of a
// well-known datum, else one built from the ellipsoid.
std::string DatumName(const EllipsoidDef& e, const RefRecord& r) {
  const bool no_shift = r.dx == 0 && r.dy == 0 && r.dz == 0;
  if (e.code == 7030 && no_shift) return "WGS_1984";
  if (e.code == 7019 && no_shift) return "European_Terrestrial_Reference_System_1989";
  if (e.code == 7022 && r.dx == -86 && r.dy == -98 && r.dz == -119) return "European_Datum_1950";
  return "Unknown_based_on_" + e.name + "_ellipsoid";
}

// The geographic part: the record's ellipsoid and datum shift, or the sphere of radius R0
// of the projections drawn on it.
void SetGeographic(const RefRecord& r, bool sphere, const char* angular_unit, double radians,
                   OGRSpatialReference& srs) {
  if (sphere) {
    srs.SetGeogCS("Sphere of the reference system", "Sphere", "Sphere", r.R0, 0.0, "Greenwich",
                  0.0, angular_unit, radians);
    return;
  }
  const EllipsoidDef e = EllipsoidOf(r);
  const bool no_shift = r.dx == 0 && r.dy == 0 && r.dz == 0;
  if (e.code == 7030 && no_shift && radians == CPLAtof(SRS_UA_DEGREE_CONV)) {
    srs.SetWellKnownGeogCS("WGS84");  // the registered WGS 84 itself
    return;
  }
  const std::string datum = DatumName(e, r);
  srs.SetGeogCS(datum.c_str(), datum.c_str(), e.name.c_str(), e.a, e.inverse_flattening,
                "Greenwich", 0.0, angular_unit, radians);
  srs.SetTOWGS84(r.dx, r.dy, r.dz);
}

enum class Kind { kNone, kGeographic, kProjectedEllipsoid, kProjectedSphere };

// The projection of a loaded record, chosen as the record's conversions choose it.
Kind SetProjection(const RefRecord& r, OGRSpatialReference& srs) {
  const std::string p = std::string(FieldText(r.Proyec, sizeof r.Proyec));
  if (p == "LAMBERT_CONFORMAL_CONIC" && LatGiven(r.fp1) && LatGiven(r.f0) && LonGiven(r.l0)) {
    const bool two = LatGiven(r.fp2) && r.fp1 != r.fp2;
    if (two) {
      srs.SetLCC(r.fp1, r.fp2, r.f0, r.l0, r.X0, r.Y0);
    } else if (r.f0 == r.fp1) {
      srs.SetLCC1SP(r.f0, r.l0, 1.0, r.X0, r.Y0);
    } else {
      // One standard parallel with its own origin: the cone of two equal parallels.
      srs.SetLCC(r.fp1, r.fp1, r.f0, r.l0, r.X0, r.Y0);
    }
    return Kind::kProjectedEllipsoid;
  }
  if (p == "TRANSVERSE_MERCATOR") {
    srs.SetTM(0.0, r.l0, kTmScale, r.X0, r.Y0);
    return Kind::kProjectedEllipsoid;
  }
  if (p == "MERCATOR" && LatGiven(r.fp1) && LatGiven(r.f0) && LonGiven(r.l0)) {
    // Northings count from the parallel f0: a false northing of Y0 - Par1 * ln T(f0), to the
    // millimetre (at f0 = 0 the record's rounded pi leaves a fraction of a micrometre).
    const double false_northing = std::round((r.Y0 - r.Par1 * r.Iso0) * 1000.0) / 1000.0;
    if (r.fp1 == 0.0) {
      srs.SetMercator(0.0, r.l0, 1.0, r.X0, false_northing);
    } else {
      srs.SetMercator2SP(r.fp1, 0.0, r.l0, r.X0, false_northing);
    }
    return Kind::kProjectedEllipsoid;
  }
  // The spherical projections shift latitudes by f0; only f0 = 0 is a common definition.
  if (p == "MOLLWEIDE" && r.f0 == 0.0 && LonGiven(r.l0)) {
    srs.SetMollweide(r.l0, r.X0, r.Y0);
    return Kind::kProjectedSphere;
  }
  if (p == "CYLINDRICAL_EQUAL_AREA" && r.f0 == 0.0 && LonGiven(r.l0)) {
    srs.SetCEA(0.0, r.l0, r.X0, r.Y0);
    return Kind::kProjectedSphere;
  }
  if (p == "STEREOGRAPHIC" && LatGiven(r.f0) && LonGiven(r.l0) && LonGiven(r.lbp)) {
    const double c = std::cos(r.lbp * kDegToRad / 2.0);
    srs.SetStereographic(r.f0, r.l0, c * c, r.X0, r.Y0);
    return Kind::kProjectedSphere;
  }
  if (p == "GEOGRAPHIC") return Kind::kGeographic;
  return Kind::kNone;
}

bool Build(const RefRecord& r, const std::string& name, std::string_view unit,
           OGRSpatialReference& srs) {
  OGRSpatialReference probe;
  const Kind kind = SetProjection(r, probe);
  if (kind == Kind::kNone) return false;
  OGRSpatialReference built;
  built.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (kind != Kind::kGeographic) {
    built.SetProjCS(name.c_str());
    SetProjection(r, built);
  }
  if (kind == Kind::kGeographic) {
    if (unit == "GRADO") {
      SetGeographic(r, false, SRS_UA_DEGREE, CPLAtof(SRS_UA_DEGREE_CONV), built);
    } else if (unit == "SEGUNDO") {
      SetGeographic(r, false, "arc-second", kArcSecond, built);
    } else {
      return false;
    }
  } else {
    if (unit != "METRO" && unit != "KMETRO") return false;
    SetGeographic(r, kind == Kind::kProjectedSphere, SRS_UA_DEGREE, CPLAtof(SRS_UA_DEGREE_CONV),
                  built);
    if (unit == "KMETRO") built.SetLinearUnitsAndUpdateParameters("kilometre", 1000.0);
  }
  srs = std::move(built);
  return true;
}

bool LoadReference(std::string name, RefRecord& r) {
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  return CargaRef(&r, text.data()) == kOk;
}

// Every system an image may name: the built-in UTM zones, then the file's entries.
std::vector<std::string> CandidateNames() {
  std::vector<std::string> names;
  for (char h : {'N', 'S'}) {
    for (int zone = 1; zone <= 60; ++zone) names.push_back("UTM" + std::to_string(zone) + h);
  }
  RefFileReader reader;
  if (reader.Open() != kOk) return names;
  RefEntryHead head;
  RefEntryBody body;
  while (reader.read() < reader.count()) {
    if (reader.NextHead(head) != kOk || reader.NextBody(body) != kOk) break;
    names.push_back(head.name);
  }
  return names;
}

// The projection's definition string with a null shift to WGS84 left out (a datum that
// coincides with WGS84 needs none).
std::string ProjString(const OGRSpatialReference& srs) {
  char* text = nullptr;
  if (srs.exportToProj4(&text) != OGRERR_NONE || !text) {
    CPLFree(text);
    return {};
  }
  std::string s = text;
  CPLFree(text);
  const std::string null_shift = " +towgs84=0,0,0,0,0,0,0";
  if (const auto at = s.find(null_shift); at != std::string::npos) s.erase(at, null_shift.size());
  if (const auto at = s.find(" +datum=WGS84"); at != std::string::npos) {
    s.replace(at, 13, " +ellps=WGS84");
  }
  return s;
}

}  // namespace

bool SpatialReferenceOf(std::string_view name, std::string_view unit, OGRSpatialReference& srs) {
  srs.Clear();
  RefPtr r(SetMemRef());
  std::string upper = UpperAscii(TrimBlanks(name));
  if (!r || !LoadReference(upper, *r)) return false;
  return Build(*r, upper, unit, srs);
}

HeaderReference HeaderReferenceOf(const OGRSpatialReference& srs) {
  HeaderReference out;
  if (srs.IsEmpty()) return out;
  const bool geographic = srs.IsGeographic();
  // Coordinates in a unit that no header word names keep their values under UNDEF.
  if (geographic) {
    out.coord_type = "LONLAT";
    const double radians = srs.GetAngularUnits();
    out.unit = std::fabs(radians - kDegToRad) < 1e-12    ? "GRADO"
               : std::fabs(radians - kArcSecond) < 1e-15 ? "SEGUNDO"
                                                         : "UNDEF";
  } else if (srs.IsProjected()) {
    out.coord_type = "PLANAS";
    const double metres = srs.GetLinearUnits();
    out.unit = metres == 1.0 ? "METRO" : std::fabs(metres - 1000.0) < 1e-9 ? "KMETRO" : "UNDEF";
  } else {
    return out;
  }
  if (out.unit == "UNDEF") return out;
  const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  RefPtr r(SetMemRef());
  if (!r) return out;
  std::vector<std::pair<std::string, OGRSpatialReference>> candidates;
  for (const std::string& name : CandidateNames()) {
    if (!LoadReference(name, *r)) continue;
    OGRSpatialReference candidate;
    if (!Build(*r, name, out.unit, candidate)) continue;
    if (candidate.IsGeographic() != geographic) continue;
    if (candidate.IsSame(&srs, options)) {
      out.ref_system = name;
      return out;
    }
    candidates.emplace_back(name, std::move(candidate));
  }
  // A registered system whose axes run north then east, or that names its datum otherwise,
  // is still the same system when its projection, ellipsoid and shift are.
  const std::string wanted = ProjString(srs);
  if (wanted.empty()) return out;
  for (const auto& [name, candidate] : candidates) {
    if (ProjString(candidate) == wanted) {
      out.ref_system = name;
      return out;
    }
  }
  return out;
}

}  // namespace kel::gdal
