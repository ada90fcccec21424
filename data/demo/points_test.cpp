/*
 * Writes a 128-cell demo and checks PUNTOS.DBV: the point count, the reference system and the
 * extent. It then checks that each point's height lies within the heights of the 3 x 3 block of
 * MDT1.RAW cells around it. Finally it runs the triangulation and contouring chain and expects
 * more than ten contour entities.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo.h"
#include "kel/contour.h"
#include "kel/triangulate.h"
#include "kel/vector.h"
#include "points.h"
#include "testsupport.h"

namespace kel::demo {
namespace {

TEST(DemoPoints, SampleTheElevationModelAndTriangulate) {
  test::TempDir dir;
  DemoOptions small;
  small.size = 128;
  ASSERT_EQ(WriteDemo(dir.path().string(), small), 0);
  VecRecord* vec = SetMemVec();
  ASSERT_EQ(CargaVec(vec, (dir / "PUNTOS.DBV").c_str()), 0);
  EXPECT_EQ(vec->NumPun, kDemoPoints);
  EXPECT_STREQ(vec->SisRef, "UTM30N");
  EXPECT_DOUBLE_EQ(vec->MinX, 380000);
  EXPECT_DOUBLE_EQ(vec->MaxY, 4449280 + 128 * 30.0);
  // Each point's height lies between the heights of the model's cells around it.
  const std::string mdt = test::ReadFile(dir / "MDT1.RAW");
  // Reads one int16 cell of the raw model, row-major. Indices are clamped so points on the border
  // compare against edge cells.
  auto cell = [&](int r, int c) {
    r = std::clamp(r, 0, 127);
    c = std::clamp(c, 0, 127);
    int16_t v;
    std::memcpy(&v, mdt.data() + 2 * (r * 128 + c), 2);
    return static_cast<double>(v);
  };
  for (uint32_t i = 0; i < vec->NumCoor; ++i) {
    EXPECT_GE(vec->X[i], vec->MinX);
    EXPECT_LE(vec->Y[i], vec->MaxY);
    // This is the cell holding the point. Its 3 x 3 neighbourhood contains every cell centre that
    // the bilinear interpolation can weigh.
    const int c = static_cast<int>((vec->X[i] - vec->MinX) / 30), r = static_cast<int>((vec->MaxY - vec->Y[i]) / 30);
    double lo = 1e9, hi = -1e9;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        lo = std::min(lo, cell(r + dr, c + dc));
        hi = std::max(hi, cell(r + dr, c + dc));
      }
    }
    // The 0.001 margin covers the rounding of Z to whole millimetres.
    ASSERT_GE(vec->Z[i], lo - 0.001) << i;
    ASSERT_LE(vec->Z[i], hi + 0.001) << i;
  }
  DeleteVec(vec);
  // The README's example: a network and contours every 100 m.
  ASSERT_EQ(SetQuiktri((dir / "PUNTOS.DBV").c_str(), (dir / "TIN.DBV").c_str(), 0, 0), 0);
  ASSERT_EQ(SetCurFile((dir / "TIN.DBV").c_str(), (dir / "CURVAS.DBV").c_str(), 100), 0);
  VecRecord* curves = SetMemVec();
  ASSERT_EQ(CargaVec(curves, (dir / "CURVAS.DBV").c_str()), 0);
  EXPECT_GT(curves->NumEnt, 10u);
  DeleteVec(curves);
}

}  // namespace
}  // namespace kel::demo
