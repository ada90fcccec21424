// Every projection against PROJ on a grid of points over its valid area, both ways, with
// the PROJ definition built from the reference record. Plane coordinates agree to 1 mm and
// geographic ones to 1e-9 degrees, except where this system's own series is an
// approximation: the truncated transverse Mercator, whose bound each case states.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kel/text.h"
#include "refhelpers.h"

namespace kel::test {
namespace {

constexpr double kPlaneTolerance = 1e-3;    // metres
constexpr double kAngleTolerance = 1e-9;    // degrees

// One PROJ operation from a "+proj=..." definition; angles in degrees at this interface.
class ProjOp {
 public:
  explicit ProjOp(const std::string& definition) {
    ctx_ = proj_context_create();
    pj_ = proj_create(ctx_, definition.c_str());
  }
  ~ProjOp() {
    if (pj_) proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  ProjOp(const ProjOp&) = delete;
  ProjOp& operator=(const ProjOp&) = delete;
  bool ok() const { return pj_ != nullptr; }

  bool Forward(double lon, double lat, double& x, double& y) const {
    PJ_COORD c = proj_coord(proj_torad(lon), proj_torad(lat), 0, 0);
    c = proj_trans(pj_, PJ_FWD, c);
    x = c.xy.x;
    y = c.xy.y;
    return std::isfinite(x) && std::isfinite(y) && x != HUGE_VAL;
  }
  bool Inverse(double x, double y, double& lon, double& lat) const {
    PJ_COORD c = proj_coord(x, y, 0, 0);
    c = proj_trans(pj_, PJ_INV, c);
    lon = proj_todeg(c.lp.lam);
    lat = proj_todeg(c.lp.phi);
    return std::isfinite(lon) && std::isfinite(lat) && c.lp.lam != HUGE_VAL;
  }
  // Geographic degrees through a pipeline (datum shifts): input and output in degrees.
  bool Trans(double lon, double lat, double& out_lon, double& out_lat) const {
    PJ_COORD c = proj_coord(lon, lat, 0, 0);
    c = proj_trans(pj_, PJ_FWD, c);
    out_lon = c.v[0];
    out_lat = c.v[1];
    return std::isfinite(out_lon) && std::isfinite(out_lat);
  }

 private:
  PJ_CONTEXT* ctx_ = nullptr;
  PJ* pj_ = nullptr;
};

std::string Axes(const RefRecord& r) { return FormatC(" +a=%.17g +b=%.17g", r.SemiA, r.SemiB); }
std::string Sphere(const RefRecord& r) { return FormatC(" +R=%.17g", r.R0); }
std::string Origin(const RefRecord& r) {
  return FormatC(" +lon_0=%.17g +x_0=%.17g +y_0=%.17g", r.l0, r.X0, r.Y0);
}

// The PROJ definition of a record's projection.
std::string ProjDefinition(const RefRecord& r) {
  const std::string p = r.Proyec;
  if (p == "TRANSVERSE_MERCATOR") {
    // The series counts northings from the equator with the scale 0.9996.
    return "+proj=tmerc +lat_0=0 +k_0=0.9996" + Origin(r) + Axes(r);
  }
  if (p == "LAMBERT_CONFORMAL_CONIC") {
    const double fp2 = r.fp2 == -91 ? r.fp1 : r.fp2;
    return FormatC("+proj=lcc +lat_1=%.17g +lat_2=%.17g +lat_0=%.17g", r.fp1, fp2, r.f0) +
           Origin(r) + Axes(r);
  }
  if (p == "MERCATOR") return FormatC("+proj=merc +lat_ts=%.17g", r.fp1) + Origin(r) + Axes(r);
  if (p == "MOLLWEIDE") return "+proj=moll" + Origin(r) + Sphere(r);
  if (p == "STEREOGRAPHIC") {
    const double c = std::cos(r.lbp * 3.14159265359 / 360.0);
    return FormatC("+proj=stere +lat_0=%.17g +k_0=%.17g", r.f0, c * c) + Origin(r) + Sphere(r);
  }
  if (p == "CYLINDRICAL_EQUAL_AREA") return "+proj=cea" + Origin(r) + Sphere(r);
  return {};
}

struct Area {
  double lon_min, lon_max, lat_min, lat_max;
  int steps;
};

// Largest differences over a grid of an area, forward in metres and inverse in degrees.
struct Agreement {
  double forward = 0, inverse = 0;
  int points = 0;
};

Agreement Compare(RefRecord& r, const Area& area) {
  const ProjOp proj(ProjDefinition(r));
  EXPECT_TRUE(proj.ok()) << ProjDefinition(r);
  Agreement worst;
  if (!proj.ok()) return worst;
  for (int i = 0; i <= area.steps; ++i) {
    for (int j = 0; j <= area.steps; ++j) {
      const double lon = area.lon_min + (area.lon_max - area.lon_min) * i / area.steps;
      const double lat = area.lat_min + (area.lat_max - area.lat_min) * j / area.steps;
      double px = 0, py = 0;
      if (!proj.Forward(lon, lat, px, py)) continue;
      r.Lon = lon;
      r.Lat = lat;
      EXPECT_EQ(GeoToPla(&r), kOk) << lon << " " << lat;
      worst.forward = std::max({worst.forward, std::fabs(r.Xpla - px), std::fabs(r.Ypla - py)});
      r.Xpla = px;
      r.Ypla = py;
      EXPECT_EQ(PlaToGeo(&r), kOk) << px << " " << py;
      double dlon = std::fabs(r.Lon - lon);
      dlon = std::min(dlon, 360.0 - dlon);
      if (std::fabs(lat) < 89.9999) worst.inverse = std::max(worst.inverse, dlon);
      worst.inverse = std::max(worst.inverse, std::fabs(r.Lat - lat));
      ++worst.points;
    }
  }
  return worst;
}

TEST(ProjOracle, ExactProjectionsAgreeToAMillimetre) {
  struct Case {
    const char* what;
    RefPtr ref;
    Area area;
  };
  Case cases[] = {
      {"ETRS89_LCC (two parallels)", LoadRef("ETRS89_LCC"), {-30, 50, 25, 80, 40}},
      {"ED50_LCC1 (one parallel)", LoadRef("ED50_LCC1"), {-40, 35, 10, 85, 40}},
      {"southern cone, two parallels on Bessel",
       MakeRef({.projection = "LAMBERT_CONFORMAL_CONIC", .ellipsoid = "BESSEL1841", .l0 = 135,
                .f0 = -30, .X0 = 1000, .Y0 = -500, .fp1 = -18, .fp2 = -36}),
       {100, 170, -60, 0, 40}},
      {"WGS84_MERC", LoadRef("WGS84_MERC"), {-180, 180, -84, 84, 40}},
      {"mercator true scale at 41 N on Krassovsky",
       MakeRef({.projection = "MERCATOR", .ellipsoid = "KRASSOVSKY", .l0 = 20, .f0 = 0,
                .X0 = 300, .Y0 = 7000, .fp1 = 41}),
       {-159, 199, -80, 80, 40}},
      {"WGS84_MOLL", LoadRef("WGS84_MOLL"), {-179.5, 179.5, -89.5, 89.5, 40}},
      {"WGS84_POLN (polar stereographic)", LoadRef("WGS84_POLN"), {-180, 180, 0.5, 90, 40}},
      {"oblique stereographic on Airy with scale",
       MakeRef({.projection = "STEREOGRAPHIC", .ellipsoid = "AIRY", .l0 = 5.4, .f0 = 52.1,
                .X0 = 155000, .Y0 = 463000, .lbp = 1.5}),
       {-60, 70, 10, 90, 40}},
      {"WGS84_CEA", LoadRef("WGS84_CEA"), {-180, 180, -85, 85, 40}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.ref);
    const Agreement a = Compare(*c.ref, c.area);
    EXPECT_GT(a.points, 1000);
    EXPECT_LT(a.forward, kPlaneTolerance);
    EXPECT_LT(a.inverse, kAngleTolerance);
  }
}

// The truncated series against exact transverse Mercator. The meridian arc, cut after
// e^6, is off by up to 1.05 cm (the floor next to the central meridian); the longitude
// terms, cut after the fourth power, add 0.1 m at 3 degrees and 3.4 m at 6. The inverse
// series, cut one power earlier, is 1e-7 degrees off near the meridian and 1.4e-4 (about
// 16 m) at 6 degrees. Table: degrees from the central meridian, forward bound in metres,
// inverse bound in degrees.
TEST(ProjOracle, TransverseMercatorWithinItsSeriesBound) {
  struct Band {
    double from_cm;
    double metres;
    double degrees;
  };
  const Band bands[] = {
      {0.5, 0.011, 1e-7},
      {1.0, 0.012, 1e-7},
      {3.0, 0.11, 5e-6},
      {6.0, 3.5, 1.5e-4},
  };
  for (const char* name : {"UTM30N", "UTM1S", "WGS84_UTM29N", "ETRS89_UTM31N"}) {
    RefPtr r = LoadRef(name);
    for (const auto& b : bands) {
      SCOPED_TRACE(testing::Message() << name << " within " << b.from_cm << " degrees");
      const Agreement a = Compare(*r, {r->l0 - b.from_cm, r->l0 + b.from_cm, -80, 84, 30});
      EXPECT_GT(a.points, 900);
      EXPECT_LT(a.forward, b.metres);
      EXPECT_LT(a.inverse, b.degrees);
    }
  }
}

TEST(ProjOracle, DatumShiftAgreesWithThreeParameterHelmert) {
  // ED50 to WGS84 through PROJ's geocentric translation; the shift here keeps the height
  // at zero and takes the latitude in one step, which leaves the stated bound.
  auto pipeline = [](const RefRecord& src, const RefRecord& dst) {
    return FormatC(
        "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
        "+step +proj=cart +a=%.17g +b=%.17g "
        "+step +proj=helmert +x=%d +y=%d +z=%d "
        "+step +inv +proj=cart +a=%.17g +b=%.17g "
        "+step +proj=unitconvert +xy_in=rad +xy_out=deg",
        src.SemiA, src.SemiB, src.dx - dst.dx, src.dy - dst.dy, src.dz - dst.dz, dst.SemiA,
        dst.SemiB);
  };
  RefPtr ed50 = LoadRef("GEO_ED50"), wgs = LoadRef("GEO_WGS84");
  const ProjOp epsg(pipeline(*ed50, *wgs));
  ASSERT_TRUE(epsg.ok());
  double worst_lat = 0, worst_lon = 0;
  for (double lon = -20; lon <= 40; lon += 3) {
    for (double lat = 27; lat <= 72; lat += 3) {
      double plon = 0, plat = 0;
      ASSERT_TRUE(epsg.Trans(lon, lat, plon, plat));
      ed50->Lon = lon;
      ed50->Lat = lat;
      ASSERT_EQ(DatumToDatum(ed50.get(), wgs.get()), kOk);
      worst_lon = std::max(worst_lon, std::fabs(wgs->Lon - plon) * std::cos(lat * M_PI / 180));
      worst_lat = std::max(worst_lat, std::fabs(wgs->Lat - plat));
    }
  }
  // In metres on the ground (one degree of latitude is about 111 km).
  EXPECT_LT(worst_lon * 111320, 0.01);
  EXPECT_LT(worst_lat * 111320, 1.0);

  // The built-in zones carry the same ED50 offsets: through them, the same shift.
  RefPtr utm = LoadRef("UTM30N");
  RefPtr utm_wgs = LoadRef("WGS84_UTM30N");
  for (double lat : {36.0, 40.0, 43.5}) {
    utm->Lon = -3;
    utm->Lat = lat;
    ASSERT_EQ(DatumToDatum(utm.get(), utm_wgs.get()), kOk);
    double plon = 0, plat = 0;
    ASSERT_TRUE(epsg.Trans(-3, lat, plon, plat));
    const double north = (utm_wgs->Lat - plat) * 111320;
    const double east = (utm_wgs->Lon - plon) * 111320 * std::cos(lat * M_PI / 180);
    EXPECT_LT(std::hypot(north, east), 1.0) << lat;
  }
}

}  // namespace
}  // namespace kel::test
