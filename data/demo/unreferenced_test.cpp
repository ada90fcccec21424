/*
 * Writes a 256-pixel demo, loads the turned copy GIRADA.IMX with its control points, rectifies it
 * with CorrigeImg into BACK.IMX, then compares band 4 of the result with ESCENA4.RAW. Each
 * rectified pixel centre becomes a ground point from the BACK header's extent, and that point
 * picks the scene pixel containing it through the scene header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "demo.h"
#include "kel/fit.h"
#include "kel/image.h"
#include "kel/warp.h"
#include "testsupport.h"

namespace kel::demo {
namespace {

TEST(DemoUnreferenced, RectifiesBackOntoTheScene) {
  test::TempDir dir;
  DemoOptions small;
  small.size = 256;
  ASSERT_EQ(WriteDemo(dir.path().string(), small), 0);
  ImgRecord* img = SetMemImg();
  ASSERT_EQ(CargaImg(img, (dir / "GIRADA.IMX").c_str()), 0);
  EXPECT_GT(img->cab->columns, 256);  // the turned frame is wider than the scene
  FitRecord* fit = SetMemFit();
  ASSERT_EQ(CargaFit(fit, (dir / "GIRADA.REC").c_str(), 1), 0);
  EXPECT_EQ(fit->NumPun, 20);
  // The control points come exactly from the copy's affine map, so the fit's Emc must stay under
  // 0.01.
  EXPECT_LT(fit->Emc, 0.01);
  ASSERT_EQ(CorrigeImg(img, fit, (dir / "BACK.IMX").c_str()), 0);
  ImgRecord* back = SetMemImg();
  ASSERT_EQ(CargaImg(back, (dir / "BACK.IMX").c_str()), 0);
  ImgRecord* scene = SetMemImg();
  ASSERT_EQ(CargaImg(scene, (dir / "ESCENA.IMX").c_str()), 0);
  const std::string got = test::ReadFile(dir / "BACK4.RAW"), want = test::ReadFile(dir / "ESCENA4.RAW");
  const CabRecord& b = *back->cab;
  const CabRecord& s = *scene->cab;
  const double w = (b.max_x - b.min_x) / b.columns;
  // w is the rectified image's ground width per column, from its extent over its column count.
  EXPECT_NEAR(w, 30, 1);
  int64_t total = 0, equal = 0, near = 0;
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) {
      const double x = b.min_x + (c + 0.5) * w, y = b.max_y - (r + 0.5) * w;
      const double col = std::floor((x - s.min_x) / s.cell_x), row = std::floor((s.max_y - y) / s.cell_y);
      // Only scene pixels at least 8 from every edge are counted.
      if (col < 8 || row < 8 || col >= s.columns - 8 || row >= s.rows - 8) continue;
      const int a = static_cast<unsigned char>(got[static_cast<std::size_t>(r) * b.columns + c]);
      const int e = static_cast<unsigned char>(want[static_cast<std::size_t>(row * s.columns + col)]);
      ++total;
      equal += a == e;
      near += std::abs(a - e) <= 8;
    }
  }
  // The counted interior can hold at most 240 x 240 pixels, so more than 200 x 200 means most of
  // it overlapped the rectified frame.
  ASSERT_GT(total, 200 * 200);
  // Two nearest-neighbour resamplings of a noisy scene: most pixels equal, nearly all close.
  EXPECT_GT(static_cast<double>(equal) / total, 0.5);
  EXPECT_GT(static_cast<double>(near) / total, 0.85);
  FreeMemImg(img);
  FreeMemImg(back);
  FreeMemImg(scene);
  FreeMemFit(fit);
}

}  // namespace
}  // namespace kel::demo
