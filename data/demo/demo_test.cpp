/*
 * Tests that the demo writer produces the same files from the same options, that its headers load,
 * and that its data carry what the guide's examples rely on: covers with plausible band ratios,
 * class names, palettes, control points, training samples, sheets and a shifted copy. Each test
 * writes a small scene (128 or 256 pixels) into its own temporary directory and checks it through
 * the library's own loaders, samplers, fitters and matchers, so a change to the writer or to those
 * routines shows up here. Cancelling through the progress window must leave the directory empty.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "demo.h"
#include "kel/assembly.h"
#include "kel/enhance.h"
#include "kel/matching.h"
#include "kel/cluster.h"
#include "kel/fit.h"
#include "kel/sampling.h"
#include "kel/text.h"
#include "points.h"
#include "sheets.h"
#include "kel/bandbuf.h"
#include "kel/image.h"
#include "testsupport.h"

namespace kel::demo {
namespace {

TEST(Demo, ReproducibleLoadableAndMeaningful) {
  test::TempDir a, b;
  DemoOptions small;
  small.size = 256;
  ASSERT_EQ(WriteDemo(a.path().string(), small), 0);
  ASSERT_EQ(WriteDemo(b.path().string(), small), 0);
  // Two runs into different directories with equal options must match byte for byte, which holds
  // only if every random draw comes from the seed.
  for (const char* f : {"ESCENA.IMX", "ESCENA4.RAW", "MDT1.RAW", "CLASES1.RAW"}) {
    EXPECT_EQ(test::ReadFile(a / f), test::ReadFile(b / f)) << f;
  }
  for (const char* header : {"ESCENA.IMX", "MDT.IMX", "CLASES.IMX"}) {
    ImgRecord* img = SetMemImg();
    EXPECT_EQ(CargaImg(img, (a / header).c_str()), 0) << header;
    FreeMemImg(img);
  }
  // Every land cover is present, and vegetation is brighter in band 4 than in band 3.
  const std::string covers = test::ReadFile(a / "CLASES1.RAW");
  const std::string red = test::ReadFile(a / "ESCENA3.RAW");
  const std::string nir = test::ReadFile(a / "ESCENA4.RAW");
  // One slot more than the covers, so covers 1..8 index directly and slot 0 stays unused.
  std::array<int, kLandCovers + 1> count{};
  std::array<double, kLandCovers + 1> ndvi{};
  for (std::size_t i = 0; i < covers.size(); ++i) {
    const int c = static_cast<uint8_t>(covers[i]);
    ASSERT_GE(c, 1);
    ASSERT_LE(c, kLandCovers);
    ++count[static_cast<std::size_t>(c)];
    const double r = static_cast<uint8_t>(red[i]), n = static_cast<uint8_t>(nir[i]);
    // The 1e-9 keeps a pixel that is 0 in both bands from dividing by zero; it then adds 0.
    ndvi[static_cast<std::size_t>(c)] += (n - r) / (n + r + 1e-9);
  }
  for (int c = 1; c <= kLandCovers; ++c) {
    EXPECT_GT(count[static_cast<std::size_t>(c)], 50) << LandCoverName(c);
  }
  // Means of the normalised difference: irrigated above 0.5 and forest above 0.4 but water below
  // 0.
  EXPECT_GT(ndvi[kIrrigated] / count[kIrrigated], 0.5);
  EXPECT_GT(ndvi[kForest] / count[kForest], 0.4);
  EXPECT_LT(ndvi[kWater] / count[kWater], 0.0);
}

// The files the guide's tour uses besides the images: the class names, a second palette
// and control points that fit the scene's grid to within their half-pixel of error.
TEST(Demo, ClassNamesPaletteAndControlPoints) {
  test::TempDir dir;
  DemoOptions small;
  small.size = 128;
  ASSERT_EQ(WriteDemo(dir.path().string(), small), 0);
  EXPECT_EQ(test::ReadFile(dir / "CLASES.txt"),
            "1 agua\n2 bosque\n3 matorral\n4 regadio\n5 secano\n6 suelo desnudo\n7 urbano\n8 roca\n");
  Palette other;
  ASSERT_EQ(ReadPalette(dir / "OTRA.pal", other), 0);
  EXPECT_NE(test::ReadFile(dir / "OTRA.pal"), test::ReadFile(dir / "CLASES.pal"));
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    FitRecord* fit = SetMemFit();
    ASSERT_EQ(CargaFit(fit, (dir / "PUNTOS.REC").c_str(), degree), 0);
    EXPECT_EQ(fit->NumPun, kDemoControlPoints);
    // Above 0.01 the fit is not exact, as the stored points carry rounding; below 0.5 it stays
    // within the half-pixel the comment above allows, for degrees 1, 2 and 3 alike.
    EXPECT_GT(fit->Emc, 0.01);
    EXPECT_LT(fit->Emc, 0.5);
    FreeMemFit(fit);
  }
}

// The training table holds exactly the mode sampler's samples of the scene, with classes
// from the truth map that make a usable model for every cover.
TEST(Demo, TrainingSamplesAreTheSamplersClassedByTheTruthMap) {
  test::TempDir dir;
  DemoOptions small;
  small.size = 256;
  ASSERT_EQ(WriteDemo(dir.path().string(), small), 0);
  ImgRecord* img = SetMemImg();
  ASSERT_EQ(CargaImg(img, (dir / "ESCENA.IMX").c_str()), 0);
  // The sampler's own output for the same scene, so that ENTRENA.SMP and ENTRENA.DBV can be
  // compared with it.
  ASSERT_EQ(MuesModa(img, 4, 5, (dir / "MODA.SMP").c_str(), 1), 0);
  FreeMemImg(img);
  EXPECT_EQ(test::ReadFile(dir / "ENTRENA.DBV"), test::ReadFile(dir / "MODA.DBV"));
  // Row by row the same bytes up to the class column; line 3 gives K = 8.
  std::string_view training, sampled;
  const std::string training_text = test::ReadFile(dir / "ENTRENA.SMP");
  const std::string sampled_text = test::ReadFile(dir / "MODA.SMP");
  LineReader t(training_text), s(sampled_text);
  int rows = 0;
  while (t.Next(training) && s.Next(sampled)) {
    ++rows;
    const std::size_t cut = sampled.rfind(' ');
    if (rows == 3) {
      EXPECT_EQ(training, std::string(sampled.substr(0, cut)) + " 8");
    } else if (rows > 3) {
      ASSERT_EQ(training.substr(0, cut + 1), sampled.substr(0, cut + 1)) << rows;
    } else {
      EXPECT_EQ(training, sampled);
    }
  }
  // Three header lines and then one line per grid point, 63 x 63 for a 256-pixel scene.
  EXPECT_EQ(rows, 3 + 63 * 63);
  SmpRecord* smp = IniSmp();
  ASSERT_EQ(LoadSmp(smp, (dir / "ENTRENA.SMP").c_str()), 0);
  EXPECT_EQ(smp->class_count, kLandCovers);
  int total = 0;
  for (int k = 0; k < kLandCovers; ++k) total += smp->class_sizes[k];
  // The class sizes add up to the sample count, so each sample falls in exactly one of the 8
  // classes.
  EXPECT_EQ(total, 63 * 63);
  EXPECT_EQ(CalcStatSmp(smp), 0);
  FreeMemSmp(smp);
}

TEST(Demo, SheetsRebuildBandFourAndTheMatcherFindsTheShift) {
  test::TempDir dir;
  DemoOptions small;
  small.size = 256;
  ASSERT_EQ(WriteDemo(dir.path().string(), small), 0);
  ASSERT_EQ(ConcatImx((dir / "HOJAS.CAT").c_str(), nullptr), 0);
  // The sheets listed in HOJAS.CAT, joined again, must give back band 4 of the scene unchanged.
  EXPECT_EQ(test::ReadFile(dir / "MOSAICO.raw"), test::ReadFile(dir / "ESCENA4.RAW"));

  ImgRecord* scene = SetMemImg();
  ImgRecord* moved = SetMemImg();
  ASSERT_EQ(CargaImg(scene, (dir / "ESCENA.IMX").c_str()), 0);
  ASSERT_EQ(CargaImg(moved, (dir / "DESPLAZ.IMX").c_str()), 0);
  // A low correlation gate, so that a wrong match would be written too.
  const std::string pa = dir / "PA.DBV", pb = dir / "PB.DBV";
  ASSERT_EQ(SampleCorMaskImg(scene, 4, moved, 1, 15, 6, 6, 5, 0.3, 16, 0, 0, pa.c_str(),
                             pb.c_str()),
            0);
  std::vector<MapPoint> a, b;
  ASSERT_EQ(ParseMatchPoints(test::ReadFile(pa), a), 0);
  ASSERT_EQ(ParseMatchPoints(test::ReadFile(pb), b), 0);
  ASSERT_EQ(a.size(), b.size());
  // Grid rows 16..240 and columns 128 + 32 = 160..240 by 16: 15 x 6 points, most textured.
  EXPECT_GT(a.size(), 60u);
  for (std::size_t k = 0; k < a.size(); ++k) {
    // Ground offsets divided by the cell give whole pixels after rounding; y is taken as a minus b
    // because rows grow southwards while y grows northwards.
    EXPECT_EQ(std::lround((b[k].x - a[k].x) / small.cell), kShiftColumns) << k;
    EXPECT_EQ(std::lround((a[k].y - b[k].y) / small.cell), kShiftRows) << k;
  }
  FreeMemImg(scene);
  FreeMemImg(moved);
}

TEST(Demo, CancelLeavesNothing) {
  test::TempDir dir;
  test::RecordingSink sink;
  // Stopping at the second progress report cancels the writer partway.
  sink.stop_at_progress = 2;
  DemoOptions small;
  small.size = 128;
  small.progress = sink.wnd();
  // The writer returns the code 66 here, and nothing it had begun may stay on disk.
  EXPECT_EQ(WriteDemo(dir.path().string(), small), 66);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The sink still receives a closing kMsgEnd after the cancel.
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
}

}  // namespace
}  // namespace kel::demo
