// Exterior orientation by space resection, the orientation report, the collinearity
// transforms and lines and planes in space, on synthetic photographs of known orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "kel/image.h"
#include "kel/orient.h"
#include "kel/space.h"
#include "kel/text.h"
#include "synthetic.h"
#include "testsupport.h"

namespace kel::test {
namespace {

struct FotDeleter {
  void operator()(FotRecord* f) const { FreeMemFot(f); }
};
using FotPtr = std::unique_ptr<FotRecord, FotDeleter>;

double AngleGap(double a, double b) { return std::remainder(a - b, 2 * std::numbers::pi); }

double CameraElevation(const FotRecord& fot) {
  return fot.CotaRef + fot.AltVuelo - fot.Ext->Z0;
}

void ExpectOrientation(const FotRecord& fot, const Truth& t) {
  EXPECT_NEAR(AngleGap(fot.Ext->Omega, t.omega), 0, 1e-6);
  EXPECT_NEAR(AngleGap(fot.Ext->Phi, t.phi), 0, 1e-6);
  EXPECT_NEAR(AngleGap(fot.Ext->Kappa, t.kappa), 0, 1e-6);
  EXPECT_NEAR(fot.Ext->X0, t.X0, 1e-3);
  EXPECT_NEAR(fot.Ext->Y0, t.Y0, 1e-3);
  EXPECT_NEAR(CameraElevation(fot), t.elevation, 1e-3);
}

// Writes the views as VUELO.FLY in `dir` and orients photograph `photo`.
int Orient(const TempDir& dir, const Camera& cam, const std::vector<View>& views, int photo,
           int iterations, FotPtr& fot) {
  WriteFile(dir / "VUELO.FLY", FlyText(cam, views));
  fot.reset(SetMemFot());
  return OriFotExt(fot.get(), 1, photo, (dir / "VUELO.FLY").c_str(), iterations);
}

TEST(OriFotExt, RecoversTheOrientationForEveryHeading) {
  const Camera cam;
  // Headings all round, those between 60 and 120 degrees included.
  for (double degrees : {0.0, 30.0, 60.0, 90.0, 100.0, 120.0, 179.0, -60.0, -95.0, -150.0}) {
    SCOPED_TRACE(degrees);
    Truth t;
    t.kappa = degrees * std::numbers::pi / 180;
    TempDir dir;
    FotPtr fot;
    ASSERT_EQ(Orient(dir, cam, {{t, Spread(t, 4, 2500)}}, 1, 10, fot), kOk);
    ExpectOrientation(*fot, t);
    EXPECT_LT(fot->Ext->EmcExt, 1e-9);
  }
}

TEST(OriFotExt, AnOrdinaryScanOfAVerticalPhotographHasTheUsualAngles) {
  // A near-vertical photograph, its y axis to the north, scanned north up: small omega and
  // phi, kappa as it was, the north at the top of the image and the east on the right.
  Camera cam;
  cam.scan_angle = 0;
  Truth t;
  t.omega = 0.002;
  t.phi = -0.003;
  t.kappa = 0.0;
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, Spread(t, 3, 2500)}}, 1, 10, fot), kOk);
  ExpectOrientation(*fot, t);
  const ExtRecord& e = *fot->Ext;
  const PuntoExt* north = &e.Puntos[0];
  const PuntoExt* east = &e.Puntos[0];
  for (int i = 1; i < e.NPuntos; ++i) {
    if (e.Puntos[i].Y > north->Y) north = &e.Puntos[i];
    if (e.Puntos[i].X > east->X) east = &e.Puntos[i];
  }
  EXPECT_LT(north->Fila, cam.scan_cy - 3000);
  EXPECT_GT(east->Col, cam.scan_cx + 3000);
  EXPECT_GT(north->yf, 0.05);
  EXPECT_GT(east->xf, 0.05);

  // The same control measured on a mirrored scan fits no camera: the resection does not
  // hand back a mirrored orientation as if it were one.
  cam.mirrored = true;
  const int mirrored = Orient(dir, cam, {{t, Spread(t, 3, 2500)}}, 1, 10, fot);
  EXPECT_TRUE(mirrored != kOk || fot->Ext->EmcExt > 1e-4) << mirrored;
}

TEST(Resect, ConvergesFromGoodAndPoorStartValues) {
  const Camera cam;
  Truth t;
  t.omega = 0.05;
  t.phi = -0.04;
  t.kappa = 2.2;
  t.elevation = 5600;  // 400 m below the flight level
  // The camera stands off the middle of its control points.
  std::vector<GroundPoint> points = Spread(t, 3, 2000);
  for (auto& p : points) p.X += 900;
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, points}}, 1, 0, fot), kOk);
  ExtRecord& e = *fot->Ext;
  const double depth = kAltVuelo + kCotaRef - t.elevation;
  struct Start {
    const char* what;
    double X0, Y0, Z0, omega, phi, kappa;
    int iterations;
  };
  const Start starts[] = {
      {"good", t.X0 + 2, t.Y0 - 3, depth + 1, t.omega + 1e-3, t.phi - 1e-3, t.kappa + 2e-3, 4},
      {"poor", t.X0 - 2500, t.Y0 + 2000, depth + 1500, 0, 0, t.kappa - 0.6, 20},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.what);
    e.X0 = s.X0;
    e.Y0 = s.Y0;
    e.Z0 = s.Z0;
    e.Omega = s.omega;
    e.Phi = s.phi;
    e.Kappa = s.kappa;
    ASSERT_EQ(Resect(*fot, s.iterations), kOk);
    ExpectOrientation(*fot, t);
  }
  // The start values of the photograph itself.
  ASSERT_EQ(ResectionStart(*fot), kOk);
  EXPECT_EQ(e.Omega, 0);
  EXPECT_EQ(e.Z0, 0);
  EXPECT_NEAR(AngleGap(e.Kappa, t.kappa), 0, 0.1);
  ASSERT_EQ(Resect(*fot, 10), kOk);
  ExpectOrientation(*fot, t);
}

TEST(OriFotExt, IterationsZeroIsOneStep) {
  const Camera cam;
  const Truth t;
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, Spread(t, 3, 2500)}}, 1, 0, fot), kOk);
  FotPtr start(SetMemFot());
  ASSERT_EQ(CargaFot(start.get(), 1, 1, (dir / "VUELO.FLY").c_str()), kOk);
  ASSERT_EQ(ResectionStart(*start), kOk);
  const ExtRecord& a = *start->Ext;
  const ExtRecord& b = *fot->Ext;
  EXPECT_DOUBLE_EQ(b.X0, a.X0 + b.Correc[0]);
  EXPECT_DOUBLE_EQ(b.Z0, a.Z0 + b.Correc[2]);
  EXPECT_DOUBLE_EQ(b.Kappa, a.Kappa + b.Correc[5]);
  EXPECT_NE(b.Correc[2], 0);
  // The rotation and residuals belong to the corrected orientation.
  double rot[3][3];
  RotationMatrix(b.Omega, b.Phi, b.Kappa, rot);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(b.Rot[i][j], rot[i][j]);
  }
}

TEST(OriFotExt, ThreePointsFitExactly) {
  const Camera cam;
  const Truth t;
  const std::vector<GroundPoint> three = {
      {1, t.X0 - 2000, t.Y0 - 1500, 650}, {2, t.X0 + 2200, t.Y0 - 900, 820},
      {3, t.X0 + 300, t.Y0 + 2400, 700}};
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, three}}, 1, 10, fot), kOk);
  EXPECT_LT(fot->Ext->EmcExt, 1e-12);
  ExpectOrientation(*fot, t);
}

TEST(OriFotExt, DegenerateControlFailsWithItsCode) {
  const Camera cam;
  const Truth t;
  const GroundPoint a{1, t.X0 - 2000, t.Y0 - 1500, 650}, b{2, t.X0 + 2200, t.Y0 - 900, 820},
      c{3, t.X0 + 300, t.Y0 + 2400, 700};
  struct Case {
    const char* what;
    std::vector<GroundPoint> points;
    int code;
  };
  const Case cases[] = {
      {"two points", {a, b}, kErrShortControlPoints},
      {"no points", {}, kErrShortControlPoints},
      {"one place three times", {a, {2, a.X, a.Y, a.Z}, {3, a.X, a.Y, a.Z}}, kErrShortControlPoints},
      {"collinear points",
       {a, b, {3, (a.X + b.X) / 2, (a.Y + b.Y) / 2, (a.Z + b.Z) / 2}},
       kErrSingularMatrix},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    FotPtr fot;
    EXPECT_EQ(Orient(dir, cam, {{t, k.points}}, 1, 5, fot), k.code);
  }
  // A control point above the camera is behind it, and the words say which.
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, {a, b, c}}}, 1, 5, fot), kOk);
  fot->Ext->Puntos[1].Hrel = fot->Ext->Z0 - 10;
  ClearErrorDetail();
  EXPECT_EQ(Resect(*fot, 0), kErrRaysDivZero);
  EXPECT_NE(TakeErrorDetail().find("el punto de apoyo 2 queda detras de la camara"),
            std::string::npos);
  // Control above the flight level (a flight height too low for it): every point is behind
  // the camera from the first step on, and the words say so.
  TempDir high;
  const std::vector<GroundPoint> above = {
      {1, a.X, a.Y, 7500}, {2, b.X, b.Y, 7600}, {3, c.X, c.Y, 7550}};
  ClearErrorDetail();
  EXPECT_EQ(Orient(high, cam, {{t, above}}, 1, 5, fot), kErrRaysDivZero);
  EXPECT_NE(TakeErrorDetail().find("todos los puntos de apoyo quedan detras de la camara"),
            std::string::npos);
}

TEST(OriFotExt, UsesTheFirst500PointsAndTheReportListsThem) {
  const Camera cam;
  const Truth t;
  std::vector<GroundPoint> points = Spread(t, 23, 2800);  // 529 points
  points.resize(501);
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, points}}, 1, 5, fot), kOk);
  EXPECT_EQ(fot->Ext->NPuntos, 501);
  ExpectOrientation(*fot, t);
  const std::string report = dir / "ORIENTA.TXT";
  ASSERT_EQ(FileExt(fot.get(), report.c_str()), kOk);
  const std::string text = ReadFile(report);
  int lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, 13 + 500);
  EXPECT_NE(text.find("\n600      0.00000000"), std::string::npos);
  EXPECT_EQ(text.find("\n601 "), std::string::npos);
}

TEST(FileExt, ReportsTheOrientationInItsLayout) {
  const Camera cam;
  Truth t;
  t.omega = 0.01;
  t.phi = 0.02;
  t.kappa = -0.5;
  t.X0 = 450123.25;
  t.Y0 = 4401234.75;
  t.elevation = 6150.5;
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, Spread(t, 2, 2500)}}, 1, 10, fot), kOk);
  const std::string path = dir / "ORIENTA.TXT";
  ASSERT_EQ(FileExt(fot.get(), path.c_str()), kOk);
  const ExtRecord& e = *fot->Ext;
  const double deg = 180 / 3.141592;
  std::string want = FormatC("Escala Media=%12.3f \n", e.Escala) +
                     "Punto principal, coordenadas imagen:\n" +
                     FormatC("ppx=%12.3f ppy=%12.3f \n", fot->PPx, fot->PPy) +
                     "Orientacion interna (en pixels)\n" +
                     FormatC("Raiz del error medio cuadratico: %12.3f\n", 0.0) +
                     "Parametros de Orientacion Externa (sexagesimales):\n" +
                     FormatC("om=%12.3f fi=%12.3f k=%12.3f \n", 0.01 * deg, 0.02 * deg, -0.5 * deg) +
                     // The camera's elevation, where it truly is.
                     "X0=  450123.250 Y0= 4401234.750 Z0=    6150.500 \n" + "Resolucion:\n" +
                     FormatC("Fotograma(mm):   0.020000  Terreno(m): %10.6f \n", e.PixTer) +
                     "Errorx Errory en Fotograma(mm) y en Terreno(m):\n";
  for (unsigned id = 101; id <= 104; ++id) {
    want += FormatC("%-6u   0.00000000  0.00000000 0.00000000  0.00000000 \n", id);
  }
  want += "Raiz del error medio cuadratico en Terreno(m):\n0.00000000\n";
  EXPECT_EQ(ReadFile(path), want);
  // Escala: terrain distance over photo distance of the farthest pair; PixTer in metres.
  EXPECT_NEAR(e.Escala, (t.elevation - 700) / 0.1525, 0.03 * e.Escala);
  EXPECT_DOUBLE_EQ(e.PixTer, e.Escala * cam.resol / 1e6);
  EXPECT_EQ(FileExt(fot.get(), (dir / "no/such/dir/R.TXT").c_str()), kErrOpenFile);
}

TEST(Collinearity, ImageToGroundToImageRoundTrips) {
  const Camera cam;
  Truth t;
  t.omega = 0.03;
  t.phi = 0.02;
  t.kappa = 0.7;
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, Spread(t, 4, 2500)}}, 1, 10, fot), kOk);
  for (double col = 300; col < 11500; col += 1370) {
    for (double row = 300; row < 11500; row += 1530) {
      double X, Y, c, r;
      ASSERT_EQ(FotToTer(fot.get(), col, row, &X, &Y, 800), kOk);
      ASSERT_EQ(TerToFot(fot.get(), X, Y, 800, &c, &r), kOk);
      // Within the one-step reverse of the distortion (10 pixels at the corners).
      EXPECT_NEAR(c, col, 0.1);
      EXPECT_NEAR(r, row, 0.1);
    }
  }
  // A control point lands where it was measured, and its ray meets the ground there.
  const PuntoExt& p = fot->Ext->Puntos[5];
  double c, r, X, Y;
  ASSERT_EQ(TerToFot(fot.get(), p.X, p.Y, p.Z, &c, &r), kOk);
  EXPECT_NEAR(c, p.Col, 0.05);
  EXPECT_NEAR(r, p.Fila, 0.05);
  ASSERT_EQ(FotToTer(fot.get(), p.Col, p.Fila, &X, &Y, p.Z), kOk);
  EXPECT_NEAR(X, p.X, 1e-3);
  EXPECT_NEAR(Y, p.Y, 1e-3);
  // The camera plane: no image position.
  fot->Ext->Rot[0][2] = fot->Ext->Rot[1][2] = fot->Ext->Rot[2][2] = 0;
  EXPECT_EQ(TerToFot(fot.get(), p.X, p.Y, p.Z, &c, &r), kErrRaysDivZero);
}

// A REAL elevation model of `size` x `size` cells of `cell` metres centred on (cx, cy),
// heights from `height` at the cell centres, written as MDT.IMX in `dir`.
template <typename Height>
std::string WriteModel(const TempDir& dir, double cx, double cy, int size, double cell,
                       Height height) {
  const double min_x = cx - size * cell / 2, max_y = cy + size * cell / 2;
  std::string raw(static_cast<std::size_t>(size) * size * sizeof(float), '\0');
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      const float z = static_cast<float>(height(min_x + (c + 0.5) * cell, max_y - (r + 0.5) * cell));
      std::memcpy(&raw[(static_cast<std::size_t>(r) * size + c) * sizeof(float)], &z, sizeof z);
    }
  }
  WriteFile(dir / "MDT1.RAW", raw);
  std::unique_ptr<CabRecord, int (*)(CabRecord*)> cab(SetMemCab(), FreeMemCab);
  std::strcpy(cab->version, "1.0");
  std::strcpy(cab->description, "MDT de prueba");
  std::strcpy(cab->date, "13/12/2026");
  std::strcpy(cab->sensor, "MONO");
  std::strcpy(cab->data_type, "REAL");
  cab->columns = cab->rows = size;
  cab->band_count = 1;
  std::strcpy(cab->file_names[1], (dir / "MDT1.RAW").c_str());
  std::strcpy(cab->ref_system, "UTM30N");
  std::strcpy(cab->coord_type, "PLANAS");
  std::strcpy(cab->unit, "METRO");
  cab->min_x = min_x;
  cab->max_x = min_x + size * cell;
  cab->min_y = max_y - size * cell;
  cab->max_y = max_y;
  const std::string path = dir / "MDT.IMX";
  EXPECT_EQ(CreaCab(cab.get(), path.c_str()), kOk);
  return path;
}

TEST(GroundOnModel, FindsTheFirstSurfaceTheRayMeets) {
  const Camera cam;
  Truth t;
  t.omega = 0.02;
  t.phi = -0.01;
  t.kappa = 0.4;
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Orient(dir, cam, {{t, Spread(t, 4, 2500)}}, 1, 10, fot), kOk);
  struct Case {
    const char* what;
    double (*height)(double, double);
  };
  // Gentle ground, where plain steps converge; ridges far steeper than the rays near the
  // edges of the photograph, where they cannot; a wall that hides the ground behind it
  // from the rays that pass over it, where plain steps can settle on the hidden ground.
  const Case cases[] = {
      {"rolling", [](double X, double Y) {
         return 800 + 150 * std::sin((X - 500000) / 900) * std::cos((Y - 4400000) / 700);
       }},
      {"steep ridges", [](double X, double) { return 700 + 350 * std::sin(X / 120); }},
      {"a wall to the west",
       [](double X, double) { return X > 498500 && X < 498700 ? 3000.0 : 650.0; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir mdir;
    const std::string path = WriteModel(mdir, t.X0, t.Y0, 400, 25, k.height);
    ElevationModel model;
    ASSERT_EQ(model.Load(path.c_str()), kOk);
    for (double col = 900; col < 11000; col += 650) {
      for (double row = 900; row < 11000; row += 1300) {
        SCOPED_TRACE(testing::Message() << col << " " << row);
        double X, Y, Z;
        ASSERT_EQ(GroundOnModel(*fot, model, col, row, X, Y, Z), kOk);
        // On the ray, and the surface crosses the ray within a centimetre of it.
        auto over_ground = [&](double z) {
          double x, y, h;
          EXPECT_EQ(FotToTer(fot.get(), col, row, &x, &y, z), kOk);
          return model.Height(x, y, h) && h < z;
        };
        EXPECT_FALSE(over_ground(Z - 0.01));
        EXPECT_TRUE(over_ground(Z + 0.01));
        double c, r, h;
        ASSERT_EQ(TerToFot(fot.get(), X, Y, Z, &c, &r), kOk);
        EXPECT_NEAR(c, col, 0.1);
        EXPECT_NEAR(r, row, 0.1);
        // Nothing of the ground stands between it and the camera.
        for (double up = Z + 0.5; up < model.Highest(); up += 2) {
          double x, y;
          ASSERT_EQ(FotToTer(fot.get(), col, row, &x, &y, up), kOk);
          ASSERT_TRUE(model.Height(x, y, h));
          ASSERT_LT(h, up + 0.01) << "hidden behind ground at " << up;
        }
      }
    }
  }
  // A model that the ray misses.
  TempDir far;
  const std::string path = WriteModel(far, t.X0 + 50000, t.Y0, 20, 25, [](double, double) { return 800.0; });
  ElevationModel model;
  ASSERT_EQ(model.Load(path.c_str()), kOk);
  double X, Y, Z;
  ClearErrorDetail();
  EXPECT_EQ(GroundOnModel(*fot, model, 5800, 5750, X, Y, Z), kErrRayPlane);
  EXPECT_NE(TakeErrorDetail().find("la visual sale del MDT"), std::string::npos);
}

TEST(Space, LinesAndPlanes) {
  const double p[3] = {1, 2, 3}, q[3] = {4, 6, 3};
  Recta3 line;
  ASSERT_EQ(SetRec3(p, q, &line), kOk);
  EXPECT_EQ(line.x, 1);
  EXPECT_EQ(line.dx, 3);
  EXPECT_EQ(line.dy, 4);
  EXPECT_EQ(line.dz, 0);
  EXPECT_EQ(SetRec3(p, p, &line), kErrRaysParallel);

  struct Case {
    const char* what;
    double p1[3], d1[3], p2[3], d2[3];
    int code;
    double A = 0, B = 0, C = 0, D = 0;
  };
  const Case cases[] = {
      {"horizontal plane z = 3", {1, 2, 3}, {1, 0, 0}, {1, 2, 3}, {0, 1, 0}, kOk, 0, 0, -1, 3},
      {"first direction scales the normal", {0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 1}, kOk, 0, 4,
       0, 0},
      {"first direction with x = 0", {0, 0, 5}, {0, 1, 0}, {0, 0, 5}, {0, 0, 1}, kOk, -1, 0, 0, 0},
      {"starting points apart", {0, 0, 0}, {1, 0, 0}, {0, 0, 1e-5}, {0, 1, 0}, kErrRaysParallel},
      {"parallel directions", {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {-2, -2, 0}, kErrRayPlane},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plano3 plane{};
    ASSERT_EQ(SetPla3(c.p1, c.d1, c.p2, c.d2, &plane), c.code);
    if (c.code != kOk) continue;
    EXPECT_DOUBLE_EQ(plane.A, c.A);
    EXPECT_DOUBLE_EQ(plane.B, c.B);
    EXPECT_DOUBLE_EQ(plane.C, c.C);
    EXPECT_DOUBLE_EQ(plane.D + 0.0, c.D);
  }
}

}  // namespace
}  // namespace kel::test
