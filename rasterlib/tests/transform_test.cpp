/*
 * Tests the symmetric eigen decomposition JacobiEigen, the principal components of ComPrin and the
 * tasseled cap of TassCap. The 2 x 2 eigen cases are checked against hand-worked values, and a
 * random 7 x 7 case is checked by its residual A v = d v. The transforms are checked by
 * recomputing every output pixel in float from the returned weights and scaling it to BYTE as the
 * library does. The tests also check that a transform already done is refused on a second call,
 * and that a cancel or an error leaves no output files.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "fixtures.h"
#include "kel/stats.h"
#include "kel/transform.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// 2 x 2 covariance matrices whose single Jacobi rotation is worked by hand: t, c = 1/sqrt(1+t^2),
// s = t c; the first component is column (c, -s) or (s, c), whichever has the larger value.
TEST(JacobiEigen, TwoBandCasesKnownByHand) {
  const float r = 1.0f / std::sqrt(2.0f);
  // For t = 0.5, c = 1/sqrt(1.25), about 0.894, and s = 0.447: the normalised (2, 1) that the
  // first case expects.
  const float c = 1.0f / std::sqrt(1.25f), s = 0.5f * c;
  const struct {
    const char* what;
    float matrix[4];
    float values[2];
    float first[2];  // weights of bands 1 and 2 in the first component
  } cases[] = {
      {"band 2 = band 1 / 2 (theta -0.75, t -0.5)", {4, 2, 2, 1}, {5, 0}, {c, s}},
      {"band 2 = 2 - band 1 / 2 (theta 0.75, t 0.5)", {4, -2, -2, 1}, {5, 0}, {c, -s}},
      {"identical bands: sgn(0) = +1 still rotates", {3, 3, 3, 3}, {6, 0}, {r, r}},
      {"uncorrelated: no rotation, larger first", {1, 0, 0, 9}, {9, 1}, {0, 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    float a[4], d[2], v[4];
    std::memcpy(a, k.matrix, sizeof a);
    // v holds the eigenvectors as columns of a row-major n x n matrix, and d holds the
    // eigenvalues.
    ASSERT_EQ(JacobiEigen(2, a, d, v), 0);
    EXPECT_NEAR(d[0], k.values[0], 1e-5);
    EXPECT_NEAR(d[1], k.values[1], 1e-5);
    EXPECT_NEAR(v[0], k.first[0], 1e-6);  // column 0: (v[0], v[2])
    EXPECT_NEAR(v[2], k.first[1], 1e-6);
  }
}

TEST(JacobiEigen, LargerMatrixDecomposesAndSorts) {
  // A fixed seed keeps the samples, and so the matrix, the same on every run.
  std::mt19937 random(7);
  std::normal_distribution<float> normal;
  const int n = 7;
  // A covariance matrix of correlated samples.
  std::vector<float> samples(50 * n);
  for (auto& x : samples) x = normal(random);
  // Adding twice variable 0 to variable 1 correlates them, which gives one dominant eigenvalue.
  for (int k = 0; k < 50; ++k) samples[k * n + 1] += 2 * samples[k * n];
  float a[n * n] = {}, original[n * n], d[n], v[n * n];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Averaged products without subtracting the means give a symmetric positive semidefinite
      // matrix.
      for (int k = 0; k < 50; ++k) a[i * n + j] += samples[k * n + i] * samples[k * n + j] / 50;
    }
  }
  std::memcpy(original, a, sizeof a);
  ASSERT_EQ(JacobiEigen(n, a, d, v), 0);
  // Eigenvalues come back in descending order.
  for (int i = 0; i + 1 < n; ++i) EXPECT_GE(d[i], d[i + 1]);
  for (int i = 0; i < n; ++i) {
    for (int r = 0; r < n; ++r) {  // A v_i = d_i v_i
      double av = 0;
      for (int j = 0; j < n; ++j) av += original[r * n + j] * v[j * n + i];
      EXPECT_NEAR(av, d[i] * v[r * n + i], 1e-4);
    }
  }
  float bad[4] = {1, NAN, NAN, 1};
  // NaN entries make the decomposition fail with kErrStatsNotCalculated.
  EXPECT_EQ(JacobiEigen(2, bad, d, v), kErrStatsNotCalculated);
}

// 3 bands of 1000 x 2600 BYTE pixels: above the 2,500,000-pixel budget, so both passes
// run over several chunks.
double Pattern(int band, int64_t k) {
  const int64_t col = k % 1000, row = k / 1000;
  const int64_t base = (col * 7 + row * 3) % 200;
  // Band 1 is a diagonal ramp below 200, band 2 is half of it plus k mod 11, and band 3 is (13 k)
  // mod 256.
  return static_cast<double>(band == 1 ? base : band == 2 ? base / 2 + k % 11 : (k * 13) % 256);
}

TEST(ComPrin, ManyChunksMatchADirectComputation) {
  TempDir dir;
  const std::string header = MakeImage(dir, {.columns = 1000, .rows = 2600, .bands = 3}, Pattern);
  Img img = Load(header);
  const CabRecord before = *img->cab;
  RecordingSink sink;
  img->progress_wnd = sink.wnd();
  ASSERT_EQ(ComPrin(img.get(), 2, (dir / "PC.IMX").c_str()), 0);
  EXPECT_EQ(img->pc_count, 2);
  EXPECT_EQ(std::memcmp(&before, img->cab, sizeof before), 0);  // the source record is intact
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  // Components as the weights give them, in float; one common scale factor.
  const int64_t n = 1000 * 2600;
  std::vector<float> c[2] = {std::vector<float>(n), std::vector<float>(n)};
  float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
  for (int64_t k = 0; k < n; ++k) {
    for (int i = 0; i < 2; ++i) {
      float sum = 0;
      for (int b = 1; b <= 3; ++b) {
        // Eigenvector weights are indexed [band * kBandSlots + component], both from 1.
        sum += static_cast<float>(Pattern(b, k)) * img->eigenvectors[b * kBandSlots + i + 1];
      }
      c[i][k] = sum;
      lo[i] = std::min(lo[i], sum);
      hi[i] = std::max(hi[i], sum);
    }
  }
  // A single range spans both components. Its top is at least 0 and its bottom at most 35000, so
  // these bounds enter only when the data stay inside them.
  const float top = std::max({hi[0], hi[1], 0.0f}), bottom = std::min({lo[0], lo[1], 35000.0f});
  const float factor = 255.0f / (top - bottom);
  for (int i = 0; i < 2; ++i) {
    const std::string band = ReadFile(dir / ("PC" + std::to_string(i + 1) + ".RAW"));
    ASSERT_EQ(band.size(), static_cast<std::size_t>(n));
    for (int64_t k = 0; k < n; k += 101) {
      // Each component is shifted by its own minimum, scaled by the shared factor, and rounded by
      // adding 0.5 before truncation.
      ASSERT_EQ(static_cast<uint8_t>(band[k]), static_cast<uint8_t>((c[i][k] - lo[i]) * factor + 0.5f)) << k;
    }
  }
  Img pc = Load(dir / "PC.IMX");
  EXPECT_EQ(pc->cab->band_count, 2);
  EXPECT_STREQ(pc->cab->sensor, "SNDEF");
  EXPECT_EQ(std::string(pc->cab->description), " COMPONENTES_PRINCIPALES. ");
  // The eigenvalues stored on the record are in descending order.
  EXPECT_GT(img->eigenvalues[1], img->eigenvalues[2]);
}

TEST(ComPrin, CancelLeavesNoOutput) {
  TempDir dir;
  Img img = Load(MakeImage(dir, {.columns = 1000, .rows = 2600, .bands = 3}, Pattern));
  RecordingSink sink;
  sink.stop_at_progress = 3;  // during the output pass
  img->progress_wnd = sink.wnd();
  // Cancelling gives kErrInterrupted. No component file or header remains, pc_count stays 0 and
  // the bands are closed.
  EXPECT_EQ(ComPrin(img.get(), 3, (dir / "PC.IMX").c_str()), kErrInterrupted);
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  EXPECT_FALSE(fs::exists(dir / "PC.IMX"));
  EXPECT_FALSE(fs::exists(dir / "PC1.RAW"));
  EXPECT_EQ(img->pc_count, 0);
  EXPECT_EQ(img->band_open[1], 0);
}

TEST(ComPrin, Errors) {
  TempDir dir;
  Img img = Load(MakeImage(dir, {.bands = 3}, [](int b, int64_t k) { return (k * b) % 7; }));
  const std::string out = dir / "PC.IMX";
  // The component count must lie between 2 and the band count.
  const struct { const char* what; int m; std::string path; int code; } cases[] = {
      {"one component", 1, out, kErrBandRange},
      {"more components than bands", 4, out, kErrBandRange},
      {"bad header name", 2, dir / "PRINCIPAL1.IMX", kErrFileName},
      {"output over the input bands", 2, dir / "SCENE.IMX", kErrOpenBandWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ComPrin(img.get(), c.m, c.path.c_str()), c.code);
    EXPECT_FALSE(fs::exists(out));
  }
  // Band 2's pixel 3 is still (3 * 2) mod 7 = 6, so the refused calls did not write over the
  // input.
  EXPECT_EQ(ReadFile(dir / "SCENE2.RAW")[3], 6);
  ASSERT_EQ(ComPrin(img.get(), 2, out.c_str()), 0);
  // Repeating with the same component count is refused, while a different count runs again.
  EXPECT_EQ(ComPrin(img.get(), 2, out.c_str()), kErrTransformNotCalculated);
  EXPECT_EQ(ComPrin(img.get(), 3, out.c_str()), 0);

  TempDir rdir;
  Img real = Load(MakeImage(rdir, {.type = "REAL", .bands = 2}, [](int, int64_t k) { return k; }));
  EXPECT_EQ(ComPrin(real.get(), 2, (rdir / "PC.IMX").c_str()), kErrTypeNotAllowed);
  Img unloaded(SetMemImg());
  EXPECT_EQ(ComPrin(unloaded.get(), 2, out.c_str()), kErrImgNotLoaded);
}

// A "TM" image: the tasseled cap uses bands 1, 2, 3, 4, 5 and 7, never the thermal band 6.
TEST(TassCap, UsesTheReflectiveBandsAndScalesEachOutput) {
  TempDir dir;
  // Band 6 is held at 255, so using it would shift every output.
  auto value = [](int b, int64_t k) { return b == 6 ? 255.0 : static_cast<double>((k * (b + 2)) % 97); };
  // The sensor name is given in lower case and read back in upper case.
  Img img = Load(MakeImage(dir, {.sensor = "tm", .columns = 20, .rows = 10, .bands = 7}, value));
  EXPECT_STREQ(img->cab->sensor, "TM");
  ASSERT_EQ(TassCap(img.get(), (dir / "TC.IMX").c_str()), 0);
  EXPECT_EQ(img->tasscap_done, 1);
  EXPECT_EQ(img->cab->band_count, 7);
  EXPECT_EQ(TassCap(img.get(), (dir / "TC.IMX").c_str()), kErrTransformNotCalculated);
  const int tm[6] = {1, 2, 3, 4, 5, 7};
  for (int m = 0; m < 3; ++m) {
    std::vector<float> v(200);
    for (int k = 0; k < 200; ++k) {
      // The rows of kTasseledCapWeights give the outputs, and its columns follow the bands 1, 2,
      // 3, 4, 5 and 7.
      for (int h = 0; h < 6; ++h) v[k] += static_cast<float>(value(tm[h], k)) * kTasseledCapWeights[m][h];
    }
    const float lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
    const std::string band = ReadFile(dir / ("TC" + std::to_string(m + 1) + ".RAW"));
    for (int k = 0; k < 200; ++k) {
      // Each output is scaled by its own minimum and maximum, unlike the shared factor of ComPrin.
      ASSERT_EQ(static_cast<uint8_t>(band[k]), static_cast<uint8_t>((v[k] - lo) * (255.0f / (hi - lo)) + 0.5f));
    }
  }
  Img tc = Load(dir / "TC.IMX");
  EXPECT_EQ(tc->cab->band_count, 3);
  EXPECT_EQ(std::string(tc->cab->description), " TASSELED_CAP. ");
}

TEST(TassCap, ConstantImageAndErrors) {
  TempDir dir;
  Img flat = Load(MakeImage(dir, {.sensor = "TM6", .bands = 6}, [](int, int64_t) { return 40.0; }));
  // A TM6 image with six bands is accepted. A constant image has zero range, and every output
  // pixel is written as 0.
  ASSERT_EQ(TassCap(flat.get(), (dir / "TC.IMX").c_str()), 0);  // zero range: 0, no 0/0
  EXPECT_EQ(ReadFile(dir / "TC1.RAW"), std::string(12, '\0'));

  TempDir sdir;
  Img spot = Load(MakeImage(sdir, {.sensor = "SPOTXS", .bands = 3}, [](int, int64_t) { return 1.0; }));
  // A SPOTXS image with three bands does not have the bands the transform needs and gives
  // kErrSensorBands.
  EXPECT_EQ(TassCap(spot.get(), (sdir / "TC.IMX").c_str()), kErrSensorBands);
  TempDir idir;
  Img integer = Load(MakeImage(idir, {.type = "INTEGER", .sensor = "TM", .bands = 7},
                               [](int, int64_t) { return 1.0; }));
  EXPECT_EQ(TassCap(integer.get(), (idir / "TC.IMX").c_str()), kErrTypeNotAllowed);
  // The flat image's earlier success makes a repeat call fail.
  EXPECT_EQ(TassCap(flat.get(), (dir / "TC.IMX").c_str()), kErrTransformNotCalculated);
}

}  // namespace
}  // namespace kel::test
