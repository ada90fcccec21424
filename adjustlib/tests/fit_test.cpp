// Control-point files, the fit and its report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kel/fit.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// FreeMemFit accepts null, so an empty FitPtr, or one holding a failed SetMemFit, can be
// destroyed.
struct FitDeleter {
  void operator()(FitRecord* f) const { FreeMemFit(f); }
};
using FitPtr = std::unique_ptr<FitRecord, FitDeleter>;

// The field order matches a point line of the file: identifier, initial X and Y, then final X and
// Y.
struct Point {
  unsigned long id;
  double xi, yi, xf, yf;
};

// The count line is taken from points.size(). "%.17g" writes each double with enough digits to
// read back the same value, so the fit sees exactly these numbers.
std::string RecText(const std::vector<Point>& points, const std::string& head =
                                                          "Sis_Ref. : UTM30N\n"
                                                          "Tipo_coord : PLANAS\n"
                                                          "Unidad : METRO\n") {
  std::string text = head + FormatC("Npuntos : %zu\n", points.size());
  for (const auto& p : points) {
    text += FormatC("%lu %.17g %.17g %.17g %.17g\n", p.id, p.xi, p.yi, p.xf, p.yf);
  }
  return text;
}

// Loads `text` written as PUNTOS.REC in `dir` with CargaFit.
int Load(const TempDir& dir, const std::string& text, int degree, FitPtr& fit) {
  WriteFile(dir / "PUNTOS.REC", text);
  // The record is replaced before loading and kept after a failure, so a test can inspect the
  // state CargaFit leaves behind.
  fit.reset(SetMemFit());
  return CargaFit(fit.get(), (dir / "PUNTOS.REC").c_str(), degree);
}

// Point 3 shows the second map: Y = 50 + 10/2 - 50/4 = 42.5.
TEST(CargaFit, ThreePointsFitExactlyAndTheReportMatches) {
  TempDir dir;
  FitPtr fit;
  // Initial = pixel positions; final = map coordinates: X = 100 + 2u + 3v and
  // Y = 50 + u / 2 - v / 4 exactly.
  const std::vector<Point> points = {
      {1, 100 + 2 * 10 + 3 * 20, 50, 10, 20},
      {2, 100 + 2 * 30 + 3 * 20, 60, 30, 20},
      {3, 100 + 2 * 10 + 3 * 50, 42.5, 10, 50},
  };
  ASSERT_EQ(Load(dir, RecText(points), 1, fit), kOk);
  EXPECT_EQ(fit->NumPun, 3);
  EXPECT_STREQ(fit->SisRef, "UTM30N");
  EXPECT_STREQ(fit->TipoCoor, "PLANAS");
  EXPECT_STREQ(fit->Unidad, "METRO");
  EXPECT_NEAR(fit->Emc, 0, 1e-9);
  // Stored coefficients carry their term's scale.
  EXPECT_NEAR(fit->CoefA[0], 100 * 0.001, 1e-12);
  // The u term's scale is 1e3, so a true coefficient of 2 is stored as 2000.
  EXPECT_NEAR(fit->CoefA[1], 2 * 1e3, 1e-8);
  EXPECT_NEAR(fit->CoefA[2], 3 * 1e3, 1e-8);
  EXPECT_NEAR(fit->CoefB[2], -0.25 * 1e3, 1e-8);
  // CoefC/CoefD go from initial to final: point 2's initial (220, 60) must map back to its final
  // (30, 20).
  EXPECT_NEAR(EvalFit(fit->CoefC, 1, 100 + 2 * 30 + 3 * 20, 60), 30, 1e-9);
  EXPECT_NEAR(EvalFit(fit->CoefD, 1, 100 + 2 * 30 + 3 * 20, 60), 20, 1e-9);

  // Residuals of an exact fit are rounding noise; zero them so the literal is stable.
  for (int i = 0; i < 3; ++i) fit->ResX[i] = fit->ResY[i] = 0;
  fit->Emc = 0;
  ASSERT_EQ(Fileadjustlib(fit.get()), kOk);
  const std::string rec = dir / "PUNTOS.REC";
  // With degree 1 there are only the rows a0..a2. Identifiers are right-aligned in eight columns.
  const std::string expected =
      "\n\n"
      "***************************************\n"
      "* AJUSTE POLINOMICO MINIMO CUADRATICO *\n"
      "***************************************\n"
      "\nPrototipo (grado 3):\n\n"
      "X=a0+a1x+a2y+a3x^2+a4xy+a5y^2+a6x^3+a7x^2y+a8xy^2+a9y^3\n"
      "Y=b0+b1x+b2y+b3x^2+b4xy+b5y^2+b6x^3+b7x^2y+b8xy^2+b9y^3\n\n"
      "\n Fichero :" + rec + "\n"
      "\n Unidad coord finales :METRO\n"
      " Grado del polinomio : 1\n\n"
      "a0=        100.00  b0=         50.00 \n"
      "a1=          2.00  b1=          0.50 \n"
      "a2=          3.00  b2=         -0.25 \n"
      "\n"
      "Residuos en x e y (en unidades iniciales): \n\n"
      "Id:        1          0.000           0.000   \n"
      "Id:        2          0.000           0.000   \n"
      "Id:        3          0.000           0.000   \n"
      "\n"
      "raiz del error medio cuadratico :        0.000\n\n";
  EXPECT_EQ(ReadFile(dir.path() / "PUNTOS.FIT"), expected);
}

// Degrees 0 and 4 are rejected before the file is read. An empty file fails on the first header
// line. A 26-letter name does not fit a 19-character field.
TEST(CargaFit, FailureCodes) {
  const std::vector<Point> six = {{1, 0, 0, 0, 0}, {2, 1, 0, 1, 0}, {3, 0, 1, 0, 1},
                                  {4, 2, 1, 2, 1}, {5, 1, 3, 1, 3}, {6, 4, 2, 4, 2}};
  const std::string head_t = "Tipo_coord : PLANAS\nUnidad : METRO\n";
  struct Case {
    const char* what;
    std::string text;
    int degree;
    int code;
  };
  // The short count is judged before the points are read, so the garbage line never matters. The
  // count of 2000000000 exceeds what the text could hold, so it fails before any allocation. A
  // point that fails on the first attempt ends CargaFit with kErrSingularMatrix and no retry. In
  // the last case the 1e-14 departure from the line Y = 3X stays below kRankTolerance after
  // scaling.
  const Case cases[] = {
      {"degree 4", RecText(six), 4, kErrPolynomDegree},
      {"degree 0", RecText(six), 0, kErrPolynomDegree},
      {"empty file", "", 1, kErrImgRefSys},
      {"first keyword not S", RecText(six, "Ref : UTM30N\n" + head_t), 1, kErrImgRefSys},
      {"reference name too long",
       RecText(six, "Sis_Ref : ABCDEFGHIJKLMNOPQRSTUVWXYZ\n" + head_t), 1, kErrImgRefSys},
      {"unknown reference system", RecText(six, "Sis_Ref : NOWHERE\n" + head_t), 1,
       kErrReadSysRef},
      {"second keyword not T",
       RecText(six, "Sis_Ref : UTM30N\nCoord : PLANAS\nUnidad : METRO\n"), 1, kErrImgCoords},
      {"unknown coordinate type",
       RecText(six, "Sis_Ref : UTM30N\nTipo_coord : CURVAS\nUnidad : METRO\n"), 1,
       kErrCoordsType},
      {"third keyword not U",
       RecText(six, "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nMedida : METRO\n"), 1, kErrImgUnit},
      {"unknown unit",
       RecText(six, "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nUnidad : PIES\n"), 1,
       kErrImgUnitType},
      {"five points for degree 2, points never read",
       "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 5\ngarbage\n", 2,
       kErrShortControlPoints},
      {"count keyword not N",
       "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nPuntos : 3\n", 1,
       kErrControlPointsNumber},
      {"count missing", "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos :\n", 1,
       kErrControlPointsNumber},
      {"count beyond the points", RecText(six).replace(RecText(six).find(": 6"), 3, ": 7"), 1,
       kErrControlPointsReading},
      {"count far beyond the file",
       "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 2000000000\n", 1,
       kErrControlPointsReading},
      {"identifier beyond 32 bits", RecText({{4294967296ul, 0, 0, 0, 0}, {2, 1, 0, 1, 0},
                                              {3, 0, 1, 0, 1}}),
       1, kErrControlPointsReading},
      {"negative identifier", RecText(six).replace(RecText(six).find("\n1 "), 3, "\n-1 "), 1,
       kErrControlPointsReading},
      {"word for a coordinate", RecText(six).replace(RecText(six).find("\n2 1 "), 5, "\n2 x "),
       1, kErrControlPointsReading},
      {"all points on one line",
       RecText({{1, 0, 0, 0.5, 0.25}, {2, 1, 1, 1.5, 0.75}, {3, 2, 2, 2.5, 1.25},
                {4, 3, 3, 3.5, 1.75}}),
       1, kErrSingularMatrix},
      {"nearly on one line, not integers",
       RecText({{1, 0, 0, 0.1, 0.3}, {2, 1, 1, 0.7, 2.1}, {3, 2, 2, 1.3, 3.9 + 1e-14},
                {4, 3, 3, 1.9, 5.7}}),
       1, kErrSingularMatrix},
  };
  // Each case gets its own directory and record, so no state carries over from an earlier case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FitPtr fit;
    EXPECT_EQ(Load(dir, c.text, c.degree, fit), c.code);
  }
  TempDir dir;
  FitPtr fit(SetMemFit());
  // The path is judged before the file is opened: a missing file gives kErrOpenRecFile, and either
  // rejected name gives kErrFileName.
  EXPECT_EQ(CargaFit(fit.get(), (dir / "NONE.REC").c_str(), 1), kErrOpenRecFile);
  EXPECT_EQ(CargaFit(fit.get(), (dir / "PUNTOS.TXT").c_str(), 1), kErrFileName);
  EXPECT_EQ(CargaFit(fit.get(), (dir / "LONGNAME9.REC").c_str(), 1), kErrFileName);
}

// Keywords match on their first letter in either case, and CR characters at line ends are
// accepted. The reference name is expected back in upper case. The initial values 5i + j^2 and 7j
// - i are exactly quadratic in the final (i, j), so a degree-2 fit on nine points leaves no error.
TEST(CargaFit, AcceptsLowerCaseKeywordsAndGrids) {
  TempDir dir;
  FitPtr fit;
  std::vector<Point> grid;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      grid.push_back({static_cast<unsigned long>(i * 3 + j + 1), 5.0 * i + j * j, 7.0 * j - i,
                      static_cast<double>(i), static_cast<double>(j)});
    }
  }
  const std::string lower = "sis_ref. : utm30n\r\ntipo_coord : planas\r\nunidad : metro\r\n";
  ASSERT_EQ(Load(dir, RecText(grid, lower), 2, fit), kOk);
  EXPECT_STREQ(fit->SisRef, "UTM30N");
  EXPECT_LT(fit->Emc, 1e-9);
}

// At degrees 2 and 3 the extra terms must come out near zero without disturbing the affine part.
TEST(CargaFit, AffineMapCoordinatesFitAtEveryDegree) {
  // 25 points related exactly affinely between pixels and UTM: the raw normal equations
  // of a cubic on such coordinates lose every digit; the fit must not.
  std::vector<Point> points;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double col = 37.25 + 241.5 * i, row = 12.75 + 233.25 * j;
      const double x = 380000.0 + 30.0 * col + 1.7 * row;
      const double y = 4480000.0 - 30.0 * row + 2.3 * col;
      points.push_back({static_cast<unsigned long>(i * 5 + j + 1), col, row, x, y});
    }
  }
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    TempDir dir;
    FitPtr fit;
    ASSERT_EQ(Load(dir, RecText(points), degree, fit), kOk);
    EXPECT_LT(fit->Emc, 1e-3);
    // The reverse direction maps pixels back onto the map as precisely.
    for (const auto& p : points) {
      EXPECT_NEAR(EvalFit(fit->CoefC, degree, p.xi, p.yi), p.xf, 1e-3);
      EXPECT_NEAR(EvalFit(fit->CoefD, degree, p.xi, p.yi), p.yf, 1e-3);
    }
  }
}

// Sixteen points cover the ten cubic terms. CoefA gives the initial coordinate from the final (u,
// v), so it must carry fx's coefficients. The u^2v term sits at index 7 with a scale of 1e9.
TEST(CargaFit, RecoversACubic) {
  std::vector<Point> points;
  auto fx = [](double u, double v) { return 3 + 0.5 * u - 0.25 * v + 0.01 * u * u * v - 0.002 * v * v * v; };
  auto fy = [](double u, double v) { return -1 + u * v * 0.03 + 0.001 * u * u * u; };
  for (int i = 0; i < 16; ++i) {
    const double u = (i % 4) * 3.5 - 4, v = (i / 4) * 2.25 + 1;
    points.push_back({static_cast<unsigned long>(i + 1), fx(u, v), fy(u, v), u, v});
  }
  TempDir dir;
  FitPtr fit;
  ASSERT_EQ(Load(dir, RecText(points), 3, fit), kOk);
  EXPECT_LT(fit->Emc, 1e-9);
  EXPECT_NEAR(fit->CoefA[7] / 1e9, 0.01, 1e-12);   // u^2 v
  EXPECT_NEAR(fit->CoefA[9] / 1e9, -0.002, 1e-12); // v^3
  EXPECT_NEAR(fit->CoefB[6] / 1e9, 0.001, 1e-12);  // u^3
  EXPECT_NEAR(fit->CoefB[4] / 1e6, 0.03, 1e-12);   // uv
}

// The fourth point's initial X of 4000 breaks any affine map. Attempt k adds k(i + 1)1e-5, and k
// runs 0..9, for a total of 45(i + 1)1e-5. Point 4 therefore ends 0.0018 from where it started.
TEST(CargaFit, LargeErrorsNudgeThePointsTenTimesThenFail) {
  // No affine map fits these to better than 500 units: all ten attempts run.
  const std::vector<Point> points = {
      {1, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {3, 0, 1, 0, 1}, {4, 4000, 1, 1, 1}};
  TempDir dir;
  FitPtr fit;
  EXPECT_EQ(Load(dir, RecText(points), 1, fit), kErrOverflow);
  EXPECT_GT(fit->Emc, 500);
  const double sum = 45;  // 1 + 2 + ... + 9
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(fit->XFin[i], points[i].xf + (i + 1) * 0.00001 * sum, 1e-12);
    EXPECT_NEAR(fit->YFin[i], points[i].yf + (i + 1) * 0.00001 * sum, 1e-12);
  }
}

// The checks run in order: degree, then point count, then arrays. A new zeroed record fails on
// Grado 0; with Grado 1 it fails on NumPun 0 < 3; with NumPun 3 it fails on its null arrays.
TEST(CalcFit, ChecksCallerFilledRecords) {
  FitPtr fit(SetMemFit());
  EXPECT_EQ(fit->NumPun, 0);
  EXPECT_EQ(CalcFit(fit.get()), kErrPolynomDegree);
  fit->Grado = 1;
  EXPECT_EQ(CalcFit(fit.get()), kErrShortControlPoints);
  fit->NumPun = 3;
  EXPECT_EQ(CalcFit(fit.get()), kErrControlPointsMemory);
  EXPECT_EQ(CalcFit(nullptr), kErrControlPointsMemory);
  fit->NumPun = 0;
  EXPECT_EQ(Fileadjustlib(fit.get()), kErrControlPointsNumber);
  EXPECT_EQ(FreeMemFit(nullptr), kOk);
}

// The path is given with a backslash before the file name. The report must still land in pts, and
// the Fichero line must show the path as it was given.
TEST(Fileadjustlib, ReportBesideTheControlPointsOrNothing) {
  const std::vector<Point> points = {{1, 1, 2, 10, 20}, {2, 3, 2, 30, 20}, {3, 1, 5, 10, 50},
                                     {7, 3, 5.5, 30, 50}};
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "pts");
  const std::string rec = dir / "pts\\puntos.rec";  // a separator of the other kind
  WriteFile(dir.path() / "pts" / "puntos.rec", RecText(points));
  FitPtr fit(SetMemFit());
  ASSERT_EQ(CargaFit(fit.get(), rec.c_str(), 1), kOk);
  ASSERT_EQ(Fileadjustlib(fit.get()), kOk);
  const std::string report = ReadFile(dir.path() / "pts" / "puntos.FIT");
  EXPECT_NE(report.find("\n Fichero :" + rec + "\n"), std::string::npos);
  // Identifier 7 checks that the printed identifiers come from Id and not from the position.
  EXPECT_NE(report.find("Id:        7   "), std::string::npos);
  EXPECT_NE(report.find(FormatC("raiz del error medio cuadratico : %12.3f\n\n", fit->Emc)),
            std::string::npos);
  // A degree-1 report has no a3 row.
  EXPECT_EQ(report.find("a3="), std::string::npos);
  // Without residual arrays the report says so.
  std::free(fit->ResX);
  // Setting the pointer to null after freeing it keeps FreeMemFit from freeing it again.
  fit->ResX = nullptr;
  ASSERT_EQ(Fileadjustlib(fit.get()), kOk);
  EXPECT_NE(ReadFile(dir.path() / "pts" / "puntos.FIT").find("\nPerdida memoria de Errores\n"),
            std::string::npos);
  // A report that cannot be created leaves nothing behind.
  CopyPath(fit->NomFile, dir / "missing/puntos.rec");
  EXPECT_EQ(Fileadjustlib(fit.get()), kErrOpenFile);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace kel::test
