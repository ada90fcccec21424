// Conformal transforms and the plane fit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fixtures.h"
#include "kel/helmert.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// Builds a record with only the shift and the three angles set. Every other field starts at zero,
// so the test can check what the transform writes back, such as the scale.
HelmRecord Helm(double x0, double y0, double z0, double omega, double fi, double kappa) {
  HelmRecord rec{};
  rec.X0 = x0;
  rec.Y0 = y0;
  rec.Z0 = z0;
  rec.Omega = omega;
  rec.Fi = fi;
  rec.Kappa = kappa;
  return rec;
}

// Header whose declared extent, -1000 to 1000 on both axes, holds every vertex used below. The
// entities appended after it end with the record "0 0".
const char kHead[] = "RNDEF\n-1000 1000\n-1000 1000\n1 1\n";

// Writes an n by n lattice of one-vertex entities at x0+i, y0+j, each with a height exactly on z0
// + a·i + b·j, so a plane fit must return slopes a and b with no residual. Ids run from 1 to n²,
// so n = 10 gives 100 points.
std::string Grid(double x0, double y0, double z0, double a, double b, int n = 10) {
  std::string text = "RNDEF\n0 1\n0 1\n1 1\n";
  int id = 1;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      text += FormatC("%d 1\n%.3f %.3f %.6f\n", id++, x0 + i, y0 + j, z0 + a * i + b * j);
    }
  }
  return text + "0 0\n";
}

TEST(Helmert, TransformCases) {
  TempDir dir;
  // A point at (10, 20, 30) and a two-vertex entity: the cases check the first vertex and the
  // extent of all three vertices.
  WriteFile(dir / "in.dbv", std::string(kHead) + "1 1\n10 20 30\n2 2\n-5 4 1\n3 -2 7\n0 0\n");
  const std::string in = dir / "in.dbv", out = dir / "out.dbv", back = dir / "back.dbv";
  struct Case {
    const char* what;
    HelmRecord rec;
    int modo_z;
    bool direct;
    double x0, y0, z0;  // expected first vertex
  };
  const Case cases[] = {
      {"identity", Helm(0, 0, 0, 0, 0, 0), 0, true, 10, 20, 30},
      {"shift only, direct", Helm(1, 2, 3, 0, 0, 0), 0, true, 11, 22, 33},
      {"shift only, inverse", Helm(1, 2, 3, 0, 0, 0), 0, false, 9, 18, 27},
      {"kappa 90 turns x to -y", Helm(0, 0, 0, 0, 0, 90), 0, true, -20, 10, 30},
      {"ModoZ 1 direct keeps z + Z0", Helm(0, 0, 10, 33, -20, 70), 1, true, NAN, NAN, 40},
      {"ModoZ 1 inverse keeps z - Z0", Helm(0, 0, 10, 33, -20, 70), 1, false, NAN, NAN, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HelmRecord rec = c.rec;
    // Calls the direct or the inverse transform as the case says; the record is passed by pointer
    // and may be rewritten, so each case works on its own copy.
    ASSERT_EQ((c.direct ? TradVecHelm : TraiVecHelm)(&rec, in.c_str(), out.c_str(), c.modo_z), 0);
    // Helm leaves Escala at 0, so the transform itself must set the scale to 1.
    EXPECT_EQ(rec.Escala, 1);
    Vec v = LoadDbv(out);
    // A NAN x marks the ModoZ 1 cases, where the rotated plan position is not checked and only z
    // is: 30 + 10 = 40 direct, 30 - 10 = 20 inverse.
    if (!std::isnan(c.x0)) {
      EXPECT_NEAR(v->X[0], c.x0, 1e-3);
      EXPECT_NEAR(v->Y[0], c.y0, 1e-3);
    }
    EXPECT_NEAR(v->Z[0], c.z0, 1e-3);
    // The extent is the vertices' own.
    EXPECT_NEAR(v->MinX, std::fmin(std::fmin(v->X[0], v->X[1]), v->X[2]), 1e-3);
    EXPECT_NEAR(v->MaxY, std::fmax(std::fmax(v->Y[0], v->Y[1]), v->Y[2]), 1e-3);
  }

  // The inverse undoes the direct transform with the same record.
  HelmRecord rec = Helm(100, -50, 7, 12.5, -33, 250);
  ASSERT_EQ(TradVecHelm(&rec, in.c_str(), out.c_str(), 0), 0);
  // The direct call reduces kappa in the record by a whole turn, 250 - 360 = -110, and the inverse
  // then reads this reduced value.
  EXPECT_EQ(rec.Kappa, -110);
  ASSERT_EQ(TraiVecHelm(&rec, out.c_str(), back.c_str(), 0), 0);
  Vec v = LoadDbv(back);
  // The third vertex, (3, -2, 7), must come back after the round trip with the same record.
  EXPECT_NEAR(v->X[2], 3, 2e-3);
  EXPECT_NEAR(v->Y[2], -2, 2e-3);
  EXPECT_NEAR(v->Z[2], 7, 2e-3);
}

TEST(Helmert, AnglesReduceByWholeTurnsAndBadArgumentsWriteNothing) {
  // Each angle is a whole number of turns away from -90: 270 is one turn less, -450 one turn more,
  // and the third is over a billion turns away and must still reduce to -90 within 1e-3.
  for (double angle : {270.0, -90.0, 270.0 + 360.0 * 1e9, -450.0}) {
    HelmRecord rec = Helm(0, 0, 0, angle, angle, angle);
    ASSERT_TRUE(kel::vec::SetRotation(rec));
    EXPECT_NEAR(rec.Omega, -90, 1e-3) << angle;
    // With all three angles at -90 this entry of the rotation matrix is -1.
    EXPECT_NEAR(rec.Rot[2][0], -1, 1e-6);
  }
  TempDir dir;
  WriteFile(dir / "in.dbv", std::string(kHead) + "1 1\n10 20 30\n0 0\n");
  const std::string in = dir / "in.dbv", out = dir / "out.dbv";
  HelmRecord rec{};
  // ModoZ takes only 0 or 1, so 2 and -1 are refused. An infinite angle and a half-space of 2 are
  // refused the same way, and none of these calls creates the output file.
  EXPECT_EQ(TradVecHelm(&rec, in.c_str(), out.c_str(), 2), kErrRange);
  EXPECT_EQ(TraiVecHelm(&rec, in.c_str(), out.c_str(), -1), kErrRange);
  rec.Fi = INFINITY;
  EXPECT_EQ(TradVecHelm(&rec, in.c_str(), out.c_str(), 0), kErrRange);
  EXPECT_EQ(SetPlaRef(in.c_str(), out.c_str(), 2), kErrRange);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PlaneFit, SlopesAtMapMagnitudesAndTheReport) {
  TempDir dir;
  // Coordinates near 500000 and 4500000 check that the fit recovers slopes of 0.1 and 0.05 to 1e-9
  // at map magnitudes.
  WriteFile(dir / "utm.dbv", Grid(500000.123, 4500000.456, 100, 0.1, 0.05));
  PlanoRecord plane{};
  ASSERT_EQ(FileInfoPlaFit((dir / "utm.dbv").c_str(), (dir / "utm.txt").c_str(), &plane), 0);
  EXPECT_NEAR(plane.A, 0.1, 1e-9);
  EXPECT_NEAR(plane.B, 0.05, 1e-9);
  EXPECT_NEAR(plane.Rmse, 0, 1e-6);

  // z = 2x + 3 with y varying.
  WriteFile(dir / "p.dbv", std::string(kHead) +
                               "1 1\n0 0 3\n2 1\n1 5 5\n3 1\n2 -1 7\n4 5\n0 0 3\n1 0 5\n1 1 5\n"
                               "0 1 3\n0 0 3\n0 0\n");
  // Three points and a closed five-vertex area, all on z = 2x + 3. The report counts all eight
  // coordinates, including the repeated closing vertex, so xg = 5/8 = 0.625 and zg = 34/8 = 4.25.
  ASSERT_EQ(FileInfoPlaFit((dir / "p.dbv").c_str(), (dir / "p.txt").c_str(), &plane), 0);
  EXPECT_NEAR(plane.A, 2, 1e-9);
  EXPECT_NEAR(plane.B, 0, 1e-9);
  EXPECT_NEAR(plane.D, 3, 1e-9);
  // Fi is atan(-2) in degrees, about -63.435. The trace distance is sin(atan(-2)) · 3 / 2, about
  // -1.342, as the report prints.
  EXPECT_NEAR(plane.Fi, -63.435, 1e-3);
  EXPECT_NEAR(plane.DistTraza, std::sin(std::atan(-2.0)) * 3 / 2, 1e-9);
  EXPECT_EQ(ReadFile(dir / "p.txt"),
            "Numero de entidades: 4 \nNumero de areas: 1 \nNumero de lineas: 0 \n"
            "Numero de puntos: 3 \nTotal de coordenadas: 8 \n\n"
            "Coordenadas del centro de gravedad: \n"
            "xg=       0.625 yg=       0.750 zg=       4.250\n\n"
            "Valores extremos: \n"
            "xmin=       0.000   ymin=      -1.000   zmin=       3.000\n"
            "xmax=       2.000   ymax=       5.000   zmax=       7.000\n\n\n"
            "Ecuacion del plano ajustado: Ax+By+Cz+D=0 \n"
            "A=       2.000 B=       0.000 \n"
            "C=      -1.000 D=       3.000 \n"
            "Raiz del error medio cuadratico del plano ajustado(RMSE)=       0.000 \n"
            "Giros del Sist. de Ref. con X e Y sobre el plano: \n"
            "omega=       0.000 fi=     -63.435 kappa=       0.000\n"
            "angxy=     116.565 angxz=      90.000 angyz=      26.565\n"
            " Dist.del origen a la traza=      -1.342 \n");

  // A load failure leaves an empty report; no vertex gives 69.
  EXPECT_EQ(FileInfoPlaFit((dir / "none.dbv").c_str(), (dir / "e.txt").c_str(), &plane),
            kErrOpenFile);
  EXPECT_EQ(ReadFile(dir / "e.txt"), "");
  WriteFile(dir / "empty.dbv", std::string(kHead) + "1 0\n0 0\n");
  // The single entity here has no vertices.
  EXPECT_EQ(FileInfoPlaFit((dir / "empty.dbv").c_str(), (dir / "e.txt").c_str(), &plane), kErrRange);
  // Collinear positions do not fail: finite coefficients.
  WriteFile(dir / "line.dbv", std::string(kHead) + "1 3\n0 0 1\n1 1 2\n2 2 4\n0 0\n");
  ASSERT_EQ(FileInfoPlaFit((dir / "line.dbv").c_str(), (dir / "l.txt").c_str(), &plane), 0);
  EXPECT_TRUE(std::isfinite(plane.A) && std::isfinite(plane.Omega) && std::isfinite(plane.DistTraza));
}

TEST(PlaneFit, SetPlaRefLevelsThePlaneInEitherHalfSpace) {
  TempDir dir;
  WriteFile(dir / "t.dbv", Grid(-10, -10, 5, 0.5, 0.3, 20));
  for (int half : {0, 1}) {
    SCOPED_TRACE(half);
    // Half-space 0 and half-space 1 must each give a copy whose refitted plane is level (A and B
    // near 0), with its centre of gravity at height 0 and no residual.
    ASSERT_EQ(SetPlaRef((dir / "t.dbv").c_str(), (dir / "l.dbv").c_str(), half), 0);
    PlanoRecord plane{};
    ASSERT_EQ(FileInfoPlaFit((dir / "l.dbv").c_str(), (dir / "l.txt").c_str(), &plane), 0);
    EXPECT_NEAR(plane.A, 0, 1e-4);
    EXPECT_NEAR(plane.B, 0, 1e-4);
    EXPECT_NEAR(plane.Zg, 0, 1e-4);
    EXPECT_NEAR(plane.Rmse, 0, 1e-3);
  }
}

}  // namespace
}  // namespace kel::test
