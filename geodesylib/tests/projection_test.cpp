// Conversions on their own: the worked examples, the selection of the projection, the
// edges of each projection's domain, normalisation and datum shifts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "refhelpers.h"

namespace kel::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int Forward(RefRecord& r, double lon, double lat) {
  r.Lon = lon;
  r.Lat = lat;
  return GeoToPla(&r);
}

int Inverse(RefRecord& r, double x, double y) {
  r.Xpla = x;
  r.Ypla = y;
  return PlaToGeo(&r);
}

TEST(Projections, Utm30nWorkedExample) {
  RefPtr r = LoadRef("UTM30N");
  ASSERT_EQ(Forward(*r, -2, 40), kOk);
  EXPECT_NEAR(r->Xpla, 585364.32, 0.01);
  EXPECT_NEAR(r->Ypla, 4428311.99, 0.01);
  ASSERT_EQ(Inverse(*r, r->Xpla, r->Ypla), kOk);
  EXPECT_NEAR(r->Lon, -2, 1e-7);
  EXPECT_NEAR(r->Lat, 40, 1e-7);
  // Southern zone: the same point mirrored lands 10 000 km up.
  RefPtr s = LoadRef("UTM30S");
  ASSERT_EQ(Forward(*s, -2, -40), kOk);
  EXPECT_NEAR(s->Xpla, 585364.32, 0.01);
  EXPECT_NEAR(s->Ypla, 10000000 - 4428311.99, 0.01);
}

TEST(Projections, LambertWorkedExampleOnClarke1866) {
  RefPtr r = MakeRef({.projection = "LAMBERT_CONFORMAL_CONIC", .ellipsoid = "CLARKE1866",
                      .l0 = -96, .f0 = 23, .fp1 = 33, .fp2 = 45});
  ASSERT_EQ(Forward(*r, -75, 35), kOk);
  // The worked figures are given to 0.1 m; the cone itself (PROJ's lcc gives the same)
  // lands at 1894410.8984, 1564649.4785.
  EXPECT_NEAR(r->Xpla, 1894410.9, 0.05);
  EXPECT_NEAR(r->Ypla, 1564649.5, 0.05);
  EXPECT_NEAR(r->Xpla, 1894410.8984, 0.01);
  EXPECT_NEAR(r->Ypla, 1564649.4785, 0.01);
  ASSERT_EQ(Inverse(*r, 1894410.9, 1564649.5), kOk);
  EXPECT_NEAR(r->Lon, -75, 1e-6);
  EXPECT_NEAR(r->Lat, 35, 1e-6);
}

TEST(Projections, SelectionRows) {
  struct Case {
    const char* what;
    EntryParams p;
    int forward, inverse;
  };
  const Case cases[] = {
      {"cone near the equator", {.projection = "LAMBERT_CONFORMAL_CONIC", .f0 = 0, .fp1 = 0.5},
       kErrReadFileData, kErrReadFileData},
      {"cone of one parallel", {.projection = "lambert_conformal_conic", .f0 = 40, .fp1 = 40},
       kOk, kOk},
      {"cone of two equal parallels",
       {.projection = "LAMBERT_CONFORMAL_CONIC", .f0 = 40, .fp1 = 40, .fp2 = 40}, kOk, kOk},
      {"cone without origin latitude",
       {.projection = "LAMBERT_CONFORMAL_CONIC", .f0 = -91, .fp1 = 40, .fp2 = 50},
       kErrReadFileData, kErrReadFileData},
      {"mercator without true-scale parallel", {.projection = "MERCATOR", .fp1 = -91},
       kErrReadFileData, kErrReadFileData},
      {"mollweide without origin latitude", {.projection = "MOLLWEIDE", .f0 = -91},
       kErrReadFileData, kErrReadFileData},
      {"stereographic without lbp", {.projection = "STEREOGRAPHIC", .f0 = 40, .lbp = -181},
       kErrReadFileData, kErrReadFileData},
      {"gnomonic", {.projection = "GNOMONIC"}, kErrReadFileData, kErrReadFileData},
      {"pndef", {.projection = "PNDEF"}, kErrReadFileData, kErrReadFileData},
      {"transverse mercator needs nothing", {.projection = "TRANSVERSE_MERCATOR", .f0 = -91},
       kOk, kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int code = -1;
    RefPtr r = MakeRef(c.p, &code);
    ASSERT_EQ(code, kOk);
    EXPECT_EQ(Forward(*r, 2, 45), c.forward);
    EXPECT_EQ(Inverse(*r, 1000, 2000), c.inverse);
  }
}

TEST(Projections, EqualParallelsAreTheConeOfOneParallel) {
  RefPtr one = MakeRef({.projection = "LAMBERT_CONFORMAL_CONIC", .l0 = -3, .f0 = 40, .fp1 = 40});
  RefPtr two = MakeRef(
      {.projection = "LAMBERT_CONFORMAL_CONIC", .l0 = -3, .f0 = 40, .fp1 = 40, .fp2 = 40});
  ASSERT_EQ(Forward(*one, 5, 50), kOk);
  ASSERT_EQ(Forward(*two, 5, 50), kOk);
  EXPECT_DOUBLE_EQ(one->Xpla, two->Xpla);
  EXPECT_DOUBLE_EQ(one->Ypla, two->Ypla);
}

TEST(Projections, LambertApexFarPoleAndQuadrants) {
  RefPtr r = LoadRef("ED50_LCC1");  // one parallel at 40 N, origin 40 N 3 W
  // The apex: the pole on the cone's side.
  ASSERT_EQ(Forward(*r, 50, 90), kOk);
  const double apex_x = r->Xpla, apex_y = r->Ypla;
  EXPECT_NEAR(apex_x, 600000, 1e-6);
  ASSERT_EQ(Inverse(*r, apex_x, apex_y), kOk);
  EXPECT_EQ(r->Lat, 90);
  EXPECT_EQ(r->Lon, -3);
  // Towards the far pole the cone ends.
  EXPECT_EQ(Forward(*r, 0, -49), kErrCalcSysRef);
  EXPECT_EQ(Forward(*r, 0, -48.9), kOk);
  // Longitudes whose angle in the cone passes 90 degrees keep their side, and the
  // antimeridian is crossed the short way.
  for (double lon : {150.0, -160.0, 177.0, -179.5, 179.5}) {
    SCOPED_TRACE(lon);
    ASSERT_EQ(Forward(*r, lon, 60), kOk);
    ASSERT_EQ(Inverse(*r, r->Xpla, r->Ypla), kOk);
    EXPECT_NEAR(r->Lon, lon, 1e-9);
    EXPECT_NEAR(r->Lat, 60, 1e-9);
  }
  // A southern cone mirrors a northern one.
  RefPtr south = MakeRef({.projection = "LAMBERT_CONFORMAL_CONIC", .l0 = -3, .f0 = -40,
                          .fp1 = -35, .fp2 = -45});
  RefPtr north = MakeRef(
      {.projection = "LAMBERT_CONFORMAL_CONIC", .l0 = -3, .f0 = 40, .fp1 = 35, .fp2 = 45});
  ASSERT_EQ(Forward(*south, 100, -50), kOk);
  ASSERT_EQ(Forward(*north, 100, 50), kOk);
  EXPECT_NEAR(south->Xpla, north->Xpla, 1e-6);
  EXPECT_NEAR(south->Ypla, -north->Ypla, 1e-6);
  ASSERT_EQ(Inverse(*south, south->Xpla, south->Ypla), kOk);
  EXPECT_NEAR(south->Lon, 100, 1e-9);
  EXPECT_NEAR(south->Lat, -50, 1e-9);
}

TEST(Projections, MercatorStopsAt85) {
  RefPtr r = LoadRef("WGS84_MERC");
  ASSERT_EQ(Forward(*r, 10, 85), kOk);
  const double y85 = r->Ypla;
  ASSERT_EQ(Forward(*r, 10, 89), kOk);
  EXPECT_EQ(r->Ypla, y85);
  ASSERT_EQ(Forward(*r, 10, 90), kOk);
  EXPECT_EQ(r->Ypla, y85);
  ASSERT_EQ(Forward(*r, 10, -90), kOk);
  EXPECT_NEAR(r->Ypla, -y85, 1e-4);  // the rounded pi is not quite symmetric
  // The true-scale parallel at a pole draws no map.
  RefPtr polar = MakeRef({.projection = "MERCATOR", .fp1 = 90});
  EXPECT_EQ(Forward(*polar, 10, 10), kErrCalcSysRef);
}

TEST(Projections, GeographicCopiesForwardAndChecksInverse) {
  RefPtr r = LoadRef("GEO_WGS84");
  ASSERT_EQ(Forward(*r, 200, 95), kOk);
  EXPECT_EQ(r->Xpla, 200);
  EXPECT_EQ(r->Ypla, 95);
  EXPECT_EQ(Inverse(*r, 200, 10), kErrReadFileData);
  EXPECT_EQ(Inverse(*r, 10, -90.5), kErrReadFileData);
  ASSERT_EQ(Inverse(*r, -180, 90), kOk);
  EXPECT_EQ(r->Lon, -180);
  EXPECT_EQ(r->Lat, 90);
}

TEST(Projections, MollweidePolesAndEllipse) {
  RefPtr r = LoadRef("WGS84_MOLL");
  ASSERT_EQ(Forward(*r, 120, 90), kOk);
  const double top = r->Ypla;
  EXPECT_NEAR(r->Xpla, 0, 1e-4);
  EXPECT_NEAR(top, std::sqrt(2.0) * r->R0, 1e-6);
  ASSERT_EQ(Inverse(*r, 0, top), kOk);  // no division by zero at the pole
  // The rounded pi of the latitude equation leaves the pole itself 2e-5 degrees short.
  EXPECT_NEAR(r->Lat, 90, 3e-5);
  EXPECT_EQ(Inverse(*r, 1000, top), kErrCalcSysRef);
  EXPECT_EQ(Inverse(*r, 0, top * 1.01), kErrCalcSysRef);
  ASSERT_EQ(Forward(*r, 180, 0), kOk);
  const double right = r->Xpla;
  EXPECT_EQ(Inverse(*r, right * 1.001, 0), kErrCalcSysRef);
  // The auxiliary angle is solved, not stepped: round trips hold everywhere, also next to
  // the equator and the poles.
  for (double lat : {0.0, 1e-9, -1e-7, 0.0005, 30.0, -60.0, 89.0, 89.999, -89.9999}) {
    for (double lon : {-179.0, 0.5, 90.0}) {
      SCOPED_TRACE(lat);
      ASSERT_EQ(Forward(*r, lon, lat), kOk);
      ASSERT_EQ(Inverse(*r, r->Xpla, r->Ypla), kOk);
      EXPECT_NEAR(r->Lat, lat, 1e-9);
      if (std::fabs(lat) < 89.99) {
        EXPECT_NEAR(r->Lon, lon, 1e-9);
      }
    }
  }
}

TEST(Projections, StereographicHemisphere) {
  RefPtr r = LoadRef("WGS84_POLN");
  ASSERT_EQ(Forward(*r, 45, 90), kOk);
  EXPECT_NEAR(r->Xpla, 2000000, 1e-6);
  EXPECT_NEAR(r->Ypla, 2000000, 1e-6);
  ASSERT_EQ(Forward(*r, 45, 0), kOk);  // the equator: exactly 90 degrees away
  EXPECT_EQ(Forward(*r, 45, -0.001), kErrCalcSysRef);
  ASSERT_EQ(Inverse(*r, 2000000, 2000000), kOk);
  EXPECT_NEAR(r->Lat, 90, 1e-10);
  // Next to the pole the inverse keeps its precision.
  ASSERT_EQ(Forward(*r, 30, 89.9999999), kOk);
  ASSERT_EQ(Inverse(*r, r->Xpla, r->Ypla), kOk);
  EXPECT_NEAR(r->Lat, 89.9999999, 1e-11);
  EXPECT_NEAR(r->Lon, 30, 1e-6);
}

// The arc-second series written out term by term, its foot point found by the plain
// fixed-point loop: the library's multiple-angle forms and Newton's foot point must give
// the same coordinates.
struct SeriesTm {
  double a, e2;
  double l0, X0, Y0;
  static constexpr double kPi = 3.14159265359, k0 = 0.9996;
  double s1 = std::sin(1e-6 * 4.848136811);
  double ep2() const { return e2 / (1 - e2); }
  double A() const {
    return a * (1 - e2) * (1 + 0.75 * e2 + 0.703125 * e2 * e2 + 175.0 / 256 * e2 * e2 * e2);
  }
  double B() const { return a * (1 - e2) * (0.75 * e2 + 0.9375 * e2 * e2 + 1.025390625 * e2 * e2 * e2) / 2; }
  double C() const { return a * (1 - e2) * (0.234375 * e2 * e2 + 0.41015625 * e2 * e2 * e2) / 4; }
  double D() const { return a * (1 - e2) * (0.068359375 * e2 * e2 * e2) / 6; }

  void Forward(double lon, double lat, double& x, double& y) const {
    const double phi = lat * kPi / 180;
    const double S = A() * phi - B() * std::sin(2 * phi) + C() * std::sin(4 * phi) - D() * std::sin(6 * phi);
    const double N = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double eta2 = ep2() * std::cos(phi) * std::cos(phi);
    const double p = (lon * 3600 - l0 * 3600) * 0.0001;
    const double sn = std::sin(phi), cs = std::cos(phi), t2 = std::tan(phi) * std::tan(phi);
    y = k0 * S + p * p * (N * sn * cs / 2) * s1 * s1 * k0 * 1e8 +
        std::pow(p, 4) * (N * sn * std::pow(cs, 3) / 24) * std::pow(s1, 4) * k0 * 1e16 *
            (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) + Y0;
    x = p * (N * cs) * s1 * k0 * 1e4 +
        std::pow(p, 3) * (N * std::pow(cs, 3) / 6) * std::pow(s1, 3) * k0 * 1e12 * (1 - t2 + eta2) + X0;
  }
  void Inverse(double x, double y, double& lon, double& lat) const {
    x -= X0;
    y -= Y0;
    double phi = (y / k0) / A();
    for (int i = 0; i < 30; ++i) {
      const double next = (y / k0 + B() * std::sin(2 * phi) - C() * std::sin(4 * phi) +
                           D() * std::sin(6 * phi)) / A();
      const bool done = std::fabs(next - phi) <= 1e-12;
      phi = next;
      if (done) break;
    }
    const double N = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double t = std::tan(phi), eta2 = ep2() * std::cos(phi) * std::cos(phi), q = 1e-6 * x;
    const double vii = q * q * 1e12 * t / (k0 * k0 * s1 * 2 * N * N);
    const double viii = std::pow(q, 4) * 1e24 * t / (std::pow(k0, 4) * s1 * 24 * std::pow(N, 4)) *
                        (5 + 3 * t * t + 6 * eta2 - 6 * eta2 * t * t - 3 * eta2 * eta2 -
                         9 * eta2 * eta2 * t * t);
    lat = (phi * 180 / kPi * 3600 - (1 + eta2) * vii + viii) / 3600;
    const double ix = 1e6 * q / (s1 * std::cos(phi) * N * k0);
    const double xp = std::pow(q, 3) * 1e18 / (std::pow(k0, 3) * s1 * std::cos(phi) * 6 * std::pow(N, 3)) *
                      (1 + 2 * t * t + eta2);
    lon = (ix - xp) / 3600 + l0;
  }
};

TEST(Projections, TransverseMercatorIsTheArcSecondSeries) {
  for (const char* name : {"UTM30N", "UTM7S", "WGS84_UTM28N"}) {
    SCOPED_TRACE(name);
    RefPtr r = LoadRef(name);
    const SeriesTm series{r->SemiA, r->Exc * r->Exc, r->l0, r->X0, r->Y0};
    for (double dlon = -6; dlon <= 6; dlon += 0.75) {
      for (double lat = -80; lat <= 84; lat += 4) {
        double x = 0, y = 0, lon = 0, back_lat = 0;
        series.Forward(r->l0 + dlon, lat, x, y);
        ASSERT_EQ(Forward(*r, r->l0 + dlon, lat), kOk);
        EXPECT_NEAR(r->Xpla, x, 1e-6);
        EXPECT_NEAR(r->Ypla, y, 1e-6);
        series.Inverse(x, y, lon, back_lat);
        ASSERT_EQ(Inverse(*r, x, y), kOk);
        EXPECT_NEAR(r->Lon, lon, 1e-10);
        EXPECT_NEAR(r->Lat, back_lat, 1e-10);
      }
    }
  }
}

TEST(Projections, TransverseMercatorFootPointEnds) {
  RefPtr r = LoadRef("UTM30N");
  // A northing whose foot-point iteration would flip between two neighbouring doubles.
  ASSERT_EQ(Inverse(*r, 500000, 7726959.206116136), kOk);
  EXPECT_NEAR(r->Lon, -3, 1e-12);
  // Beyond the pole there is no foot point.
  EXPECT_EQ(Inverse(*r, 500000, 10100000), kErrCalcSysRef);
  // The poles and the antimeridian (zone 1 reaches past it the short way).
  ASSERT_EQ(Forward(*r, 40, 90), kOk);
  EXPECT_NEAR(r->Xpla, 500000, 1e-3);
  RefPtr z1 = LoadRef("UTM1N");
  ASSERT_EQ(Forward(*z1, 179, 50), kOk);
  const double x_east = z1->Xpla;
  ASSERT_EQ(Forward(*z1, -181, 50), kOk);  // the same meridian, 4 degrees west of -177
  EXPECT_NEAR(x_east, z1->Xpla, 1e-6);
  EXPECT_LT(x_east, 250000);
  ASSERT_EQ(Inverse(*z1, x_east, z1->Ypla), kOk);
  EXPECT_NEAR(z1->Lon, 179, 5e-5);  // the series' bound 4 degrees from the central meridian
}

TEST(Projections, NonFiniteInputGivesACode) {
  const char* names[] = {"UTM30N",     "ETRS89_LCC", "ED50_LCC1", "WGS84_MERC",
                         "WGS84_MOLL", "WGS84_POLN", "WGS84_CEA"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    RefPtr r = LoadRef(name);
    for (double bad : {kNaN, kInf, -kInf}) {
      EXPECT_EQ(Forward(*r, bad, 10), kErrCalcSysRef);
      EXPECT_EQ(Forward(*r, 10, bad), kErrCalcSysRef);
      EXPECT_EQ(Inverse(*r, bad, 10), kErrCalcSysRef);
      EXPECT_EQ(Inverse(*r, 10, bad), kErrCalcSysRef);
    }
    // Very large but finite plane coordinates end with a code or a finite point.
    const int code = Inverse(*r, 1e300, -1e300);
    if (code == kOk) {
      EXPECT_TRUE(std::isfinite(r->Lon) && std::isfinite(r->Lat));
    } else {
      EXPECT_TRUE(code == kErrCalcSysRef || code == kErrReadFileData);
    }
  }
}

TEST(ChekLonlat, Normalises) {
  struct Case {
    double lon, lat, want_lon, want_lat;
  };
  const Case cases[] = {
      {190, 10, -170, 10},  {-190, 10, 170, 10},   {10, 100, -170, 80},
      {-10, -100, 170, -80}, {0, 300, 0, -60},      {0, 450, 0, 90},
      {20, -450, 20, -90},  {540, 0, 180, 0},      {-900, 0, -180, 0},
      {180, 90, 180, 90},   {725, 270, -175, -90}, {30, -300, 30, 60},
  };
  RefPtr r = NewRef();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
    r->Lon = c.lon;
    r->Lat = c.lat;
    EXPECT_EQ(ChekLonlat(r.get()), kOk);
    EXPECT_DOUBLE_EQ(r->Lon, c.want_lon);
    EXPECT_DOUBLE_EQ(r->Lat, c.want_lat);
  }
  r->Lon = kNaN;
  r->Lat = kInf;
  EXPECT_EQ(ChekLonlat(r.get()), kOk);
  EXPECT_TRUE(std::isnan(r->Lon));
}

TEST(DatumToDatum, SameDatumGivesThePointBack) {
  RefPtr a = LoadRef("UTM30N"), b = LoadRef("UTM31N");
  for (double lat : {-89.5, -30.0, 0.0, 45.0, 90.0}) {
    a->Lon = -2.5;
    a->Lat = lat;
    ASSERT_EQ(DatumToDatum(a.get(), b.get()), kOk);
    EXPECT_NEAR(b->Lat, lat, 1e-10);
    if (std::fabs(lat) < 90) {
      EXPECT_NEAR(b->Lon, -2.5, 1e-11);
    }
  }
}

// The ED50 systems of the bundled file carry the built-in zones' offsets: a point taken
// from a built-in zone to them moves by the projections alone.
TEST(DatumToDatum, BundledEd50AgreesWithBuiltinZones) {
  RefPtr utm = LoadRef("UTM30N");
  for (const char* name : {"GEO_ED50", "ED50_LCC1"}) {
    SCOPED_TRACE(name);
    RefPtr ed50 = LoadRef(name);
    EXPECT_EQ(ed50->dx, utm->dx);
    EXPECT_EQ(ed50->dy, utm->dy);
    EXPECT_EQ(ed50->dz, utm->dz);
    EXPECT_EQ(ed50->SemiA, utm->SemiA);
    EXPECT_EQ(ed50->SemiB, utm->SemiB);
  }
  RefPtr geo = LoadRef("GEO_ED50");
  const struct {
    double x, y;
  } points[] = {{440000, 4474000}, {210000, 4100000}, {700000, 4800000}};
  for (const auto& p : points) {
    utm->Xpla = p.x;
    utm->Ypla = p.y;
    ASSERT_EQ(PlaToGeo(utm.get()), 0);
    const double lon = utm->Lon, lat = utm->Lat;
    ASSERT_EQ(DatumToDatum(utm.get(), geo.get()), 0);
    // One step of the latitude on the way back leaves far less than a millimetre.
    EXPECT_NEAR(geo->Lon, lon, 1e-9);
    EXPECT_NEAR(geo->Lat, lat, 1e-8);
  }
}

TEST(DatumToDatum, ShiftsBySourceMinusDestination) {
  // ED50 (offsets to WGS84 -86 -98 -119) to WGS84 moves a point in Spain by about 100 m
  // to the south-west; the way back returns it.
  RefPtr ed50 = LoadRef("GEO_ED50"), wgs = LoadRef("GEO_WGS84");
  ed50->Lon = -3.7;
  ed50->Lat = 40.4;
  ASSERT_EQ(DatumToDatum(ed50.get(), wgs.get()), kOk);
  EXPECT_NEAR(wgs->Xgeo - ed50->Xgeo, -86, 1e-9);
  EXPECT_NEAR(wgs->Zgeo - ed50->Zgeo, -119, 1e-9);
  EXPECT_LT(wgs->Lat, 40.4);
  EXPECT_LT(wgs->Lon, -3.7);
  ASSERT_EQ(DatumToDatum(wgs.get(), ed50.get()), kOk);
  EXPECT_NEAR(ed50->Lon, -3.7, 1e-7);
  EXPECT_NEAR(ed50->Lat, 40.4, 1e-7);
  // On the polar axis the longitude is still a number.
  ed50->Lon = 0;
  ed50->Lat = 90;
  ASSERT_EQ(DatumToDatum(ed50.get(), wgs.get()), kOk);
  EXPECT_TRUE(std::isfinite(wgs->Lon));
  ed50->Lat = kNaN;
  EXPECT_EQ(DatumToDatum(ed50.get(), wgs.get()), kErrCalcSysRef);
}

}  // namespace
}  // namespace kel::test
