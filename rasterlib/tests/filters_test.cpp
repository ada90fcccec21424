/*
 * Checks the neighbourhood filters (convolution, median, sigma, standard deviation), the terrain
 * bands and mask parsing against values worked by hand and against a direct per-pixel reference.
 * Each test writes a small image into a TempDir with the fixtures and loads it with Load. It then
 * runs a filter with an output header path such as F.IMX and reads back the band files named after
 * that stem plus the band number (F1.RAW), one float per pixel. MakeImageWithCells rewrites the
 * header's maxima so that cell sizes, and with them the terrain gradients, are known. Window
 * positions outside the image count as 0 throughout, and the corner and edge values depend on
 * that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/filters.h"
#include "kel/text.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;


// An image whose cells measure cell_x by cell_y map units.
std::string MakeImageWithCells(const TempDir& dir, const ImageSpec& shape, double cell_x,
                               double cell_y,
                               const std::function<double(int, int64_t)>& value) {
  // MakeImage writes the band files and a header with the default extent, and that header is
  // overwritten below. The cell size is (Max − Min) / count, so 5 columns of cell_x 1 give Max.X
  // 400005.
  const std::string header = MakeImage(dir, shape, value);
  std::string text = HeaderText(shape);
  // Replaces everything from the key up to its newline and keeps the newline. The keys carry the
  // header's own padding, so each one matches a whole label.
  auto replace = [&](const std::string& key, double v) {
    const auto at = text.find(key);
    const auto end = text.find('\n', at);
    text.replace(at, end - at, FormatC("%s: %12.3f ", key.c_str(), v));
  };
  // Min.X and Min.Y stay at 400000 and 4500000 from HeaderText, so only the maxima set the cell
  // sizes.
  replace("Max.X       ", 400000.0 + cell_x * shape.columns);
  replace("Max.Y       ", 4500000.0 + cell_y * shape.rows);
  WriteFile(header, text);
  return header;
}

// The 5 x 5 BYTE image 1 .. 25, row by row.
std::string FiveByFive(const TempDir& dir) {
  // k runs row by row, so pixel (x, y) holds 5y + x + 1; the centre (2, 2) holds 13.
  return MakeImageWithCells(dir, {.columns = 5, .rows = 5}, 1, 1,
                            [](int, int64_t k) { return static_cast<double>(k + 1); });
}

// The weights vector is taken by value, so its data outlives the CargaMask call. A refused mask
// records a failed expectation, but a record is still returned.
MaskRecord Mask(int n, std::vector<int32_t> weights) {
  MaskRecord mask{};
  EXPECT_EQ(CargaMask(&mask, weights.data(), n), 0);
  return mask;
}

// Every filter's border rule on 1..25: window positions outside the image hold 0 and take
// part (worked by hand at the corner (0, 0), the top edge (row 0, column 2) and the
// centre).
TEST(Filters, BorderRulesOnFiveByFiveByHand) {
  using Run = std::function<int(ImgRecord*, const char*)>;
  // Each case gives the expected floats at output index 0, index 2 (row 0, column 2) and index 12.
  // For all ones, the corner window sees 1, 2, 6 and 7, which sum to 16. The edge window sees 2 +
  // 3 + 4 + 7 + 8 + 9 = 33, and the centre window sees rows 7..9, 12..14 and 17..19, which sum to
  // 117.
  const struct {
    const char* what;
    // Gradient case: the bottom row's weights 1, 2, 1 meet 0, 6, 7 at the corner, giving 19. At
    // the centre they meet 17, 18, 19 (72), against −(7 + 16 + 9) above, giving 40. The mask
    // turned round would give −40 there.
    Run run;
    // Median 3 at the corner takes the fifth of five zeros and 1, 2, 6, 7, which is 0. Median 2
    // sorts the pixel and its three up-left neighbours and takes index n·n/2 = 2, so 7, 8, 12, 13
    // gives 12.
    float corner, edge, centre;
  } cases[] = {
      {"3 x 3 all ones", [](ImgRecord* i, const char* p) { return Convoluciona(i, Mask(3, {1, 1, 1, 1, 1, 1, 1, 1, 1}), 1, p); },
       1 + 2 + 6 + 7, 2 + 3 + 4 + 7 + 8 + 9, 117},
      {"gradient mask applied as stored, not mirrored",
       [](ImgRecord* i, const char* p) { return Convoluciona(i, Mask(3, {-1, -2, -1, 0, 0, 0, 1, 2, 1}), 1, p); },
       2 * 6 + 7, 7 + 2 * 8 + 9, 40},
      {"2 x 2: the window starts one row and column up-left",
       [](ImgRecord* i, const char* p) { return Convoluciona(i, Mask(2, {1, 1, 1, 1}), 1, p); },
       1, 2 + 3, 7 + 8 + 12 + 13},
      {"median 3: five zeros win at the corner", [](ImgRecord* i, const char* p) { return FMediana(i, 1, 3, p); },
       0, 3, 13},
      {"median 2: the third smallest", [](ImgRecord* i, const char* p) { return FMediana(i, 1, 2, p); },
       0, 2, 12},
      {"standard deviation 3", [](ImgRecord* i, const char* p) { return FDestip(i, 1, 3, p); },
       std::sqrt(90.0f / 9 - (16.0f / 9) * (16.0f / 9)), std::sqrt(223.0f / 9 - (33.0f / 9) * (33.0f / 9)),
       std::sqrt(156.0f / 9)},
      // Corner: c = 1, sigma 2.615; 7 lies beyond 1 + 2 sigma, the zeros do not: 9 / 8.
      // Edge: c = 3, sigma 3.367; 0..9 all lie within: 33 / 9. Centre: all nine: 13.
      {"sigma 3", [](ImgRecord* i, const char* p) { return FSigma(i, 1, 3, p); }, 9.0f / 8, 33.0f / 9, 13},
  };
  // Every case works in a fresh directory, so one case's F1.RAW can never answer for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(FiveByFive(dir));
    ASSERT_EQ(c.run(img.get(), (dir / "F.IMX").c_str()), 0);
    const std::string out = ReadFile(dir / "F1.RAW");
    // Four bytes per pixel whatever the input type: here 25 floats from a BYTE image.
    ASSERT_EQ(out.size(), 25u * 4);
    // Deviation uses the population form over all nine positions. At the corner the sum is 16 and
    // the sum of squares is 1 + 4 + 36 + 49 = 90, so the result is sqrt(90/9 − (16/9)²).
    EXPECT_NEAR(FloatAt(out, 0), c.corner, 1e-5);
    EXPECT_NEAR(FloatAt(out, 2), c.edge, 1e-5);
    EXPECT_NEAR(FloatAt(out, 12), c.centre, 1e-5);
    Img f = Load(dir / "F.IMX");
    // The output is REAL and keeps the input's sensor.
    EXPECT_EQ(std::string(f->cab->data_type), "REAL");
    EXPECT_EQ(std::string(f->cab->sensor), "SNDEF");
  }
}

TEST(Filters, ConstantBands) {
  TempDir dir;
  // Every value is 1, so a 3 x 3 sum simply counts the window positions that lie inside the image.
  Img img = Load(MakeImage(dir, {.columns = 5, .rows = 4}, [](int, int64_t) { return 1; }));
  ASSERT_EQ(Convoluciona(img.get(), Mask(3, {1, 1, 1, 1, 1, 1, 1, 1, 1}), 1, (dir / "C.IMX").c_str()), 0);
  const std::string c = ReadFile(dir / "C1.RAW");
  EXPECT_EQ(FloatAt(c, 0), 4);  // a corner: four window positions inside
  // Index 6 is column 1, row 1, whose whole window lies inside.
  EXPECT_EQ(FloatAt(c, 6), 9);
  ASSERT_EQ(FDestip(img.get(), 1, 3, (dir / "D.IMX").c_str()), 0);
  const std::string d = ReadFile(dir / "D1.RAW");
  EXPECT_EQ(FloatAt(d, 6), 0);  // exactly 0 inside, positive along the border
  // Index 1 on the top row sees six ones and three zeros, which gives sqrt(6/9 − (6/9)²) ≈ 0.471.
  EXPECT_GT(FloatAt(d, 1), 0);
  Img f = Load(dir / "D.IMX");
  // The description is compared exactly, including its surrounding spaces.
  EXPECT_EQ(std::string(f->cab->description), " FILTRO_DESVIACION_TIPICA ");
}

// The whole band in memory and each pixel's window built anew: the straightforward
// filters that the sliding window must reproduce bit for bit.
struct Direct {
  // The input band as floats, row-major: pixel (x, y) is at y · columns + x.
  std::vector<float> band;
  int columns, rows;
  float At(int x, int y) const {
    // The same border rule as the filters: positions outside the image read 0.
    if (x < 0 || y < 0 || x >= columns || y >= rows) return 0.0f;
    return band[static_cast<std::size_t>(y) * columns + x];
  }
  // Builds the window row-major with offsets −n/2 .. n − 1 − n/2, so an even side reaches one
  // further back than ahead. For n = 4 the offsets are −2..1, as in the 2 x 2 hand case.
  std::vector<float> Window(int x, int y, int n) const {
    std::vector<float> w;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) w.push_back(At(x + j - n / 2, y + i - n / 2));
    }
    return w;
  }
};

TEST(Filters, SlidingWindowEqualsDirectFiltersOverManyBlocks) {
  TempDir dir;
  // INTEGER 700 x 500: blocks of 93 rows, so windows straddle block boundaries.
  const int columns = 700, rows = 500;
  // Values lie in −1000..1000, inside INTEGER's 16 bits and exact as floats, so the reference copy
  // equals what the filter reads.
  auto value = [](int, int64_t k) { return static_cast<double>((k * 7919) % 2001) - 1000; };
  Img img = Load(MakeImage(dir, {.type = "INTEGER", .columns = columns, .rows = rows}, value));
  Direct direct{{}, columns, rows};
  // The reference is built from the same generator rather than read back, so it does not depend on
  // the loader.
  for (int64_t k = 0; k < int64_t{columns} * rows; ++k) direct.band.push_back(static_cast<float>(value(1, k)));

  std::vector<int32_t> weights(25);
  // Weights in −5..5 in an irregular order, so a transposed or turned mask would change the sums.
  for (int k = 0; k < 25; ++k) weights[k] = (k * 37) % 11 - 5;
  const MaskRecord mask = Mask(5, weights);
  const struct {
    const char* what;
    std::function<int(const char*)> run;
    std::function<float(const std::vector<float>&, int n)> pixel;
    int n;
  } cases[] = {
      {"convolution 5",
       [&](const char* p) { return Convoluciona(img.get(), mask, 1, p); },
       [&](const std::vector<float>& w, int) {
         float sum = 0;
         // Sums in float, in row-major order. The bitwise comparison below requires this, since
         // another order can change the last bit.
         for (int k = 0; k < 25; ++k) sum += static_cast<float>(weights[k]) * w[k];
         return sum;
       },
       5},
      {"median 4",
       [&](const char* p) { return FMediana(img.get(), 1, 4, p); },
       [](std::vector<float> w, int n) {
         // Converts to int before sorting, as FMediana's non-finite test shows it does; whole
         // values are unchanged. For side 4 it takes index 8 of 16.
         std::vector<int> t(w.begin(), w.end());
         std::sort(t.begin(), t.end());
         return static_cast<float>(t[n * n / 2]);
       },
       4},
      {"sigma 5",
       [&](const char* p) { return FSigma(img.get(), 1, 5, p); },
       [](const std::vector<float>& w, int n) {
         double mean = 0, var = 0, sum = 0;
         int count = 0;
         for (float v : w) mean += v;
         mean /= n * n;
         for (float v : w) var += (v - mean) * (v - mean);
         // The deviation is in population form over all n·n positions, outside zeros included, and
         // c is the window's centre value.
         const double sd = std::sqrt(var / (n * n)), c = w[(n / 2) * n + n / 2];
         for (float v : w) {
           if (c - 2 * sd <= v && v <= c + 2 * sd) sum += v, ++count;
         }
         // c itself always lies within c ± 2 sd, so count is at least 1.
         return static_cast<float>(sum / count);
       },
       5},
      {"deviation 3",
       [&](const char* p) { return FDestip(img.get(), 1, 3, p); },
       [](const std::vector<float>& w, int n) {
         double mean = 0, var = 0;
         for (float v : w) mean += v;
         mean /= n * n;
         for (float v : w) var += (v - mean) * (v - mean);
         // Population deviation in double, rounded once to float.
         return static_cast<float>(std::sqrt(var / (n * n)));
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.run((dir / "F.IMX").c_str()), 0);
    const std::string out = ReadFile(dir / "F1.RAW");
    ASSERT_EQ(out.size(), std::size_t{columns} * rows * 4);
    for (int y = 0; y < rows; ++y) {
      // Rows whose remainder modulo 93 is 0..2 or 91..92 are checked at every column, since a 5 x
      // 5 window there reaches across a block edge. Other rows are checked at every 37th column to
      // keep the run short.
      for (int x = 0; x < columns; x += (y % 93 < 3 || y % 93 > 90) ? 1 : 37) {
        const float expected = c.pixel(direct.Window(x, y, c.n), c.n);
        const float got = FloatAt(out, static_cast<std::size_t>(y) * columns + x);
        // memcmp compares bit patterns, so the filter must produce exactly the reference float,
        // not merely a close one.
        ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << x << "," << y << ": " << got << " vs " << expected;
      }
    }
  }
}

TEST(Filters, SizesAndRefusals) {
  TempDir dir;
  Img img = Load(FiveByFive(dir));
  const std::string out = dir / "F.IMX";
  MaskRecord mask{};
  const int32_t w[1] = {1};
  // CargaMask refuses sides 0 and 101 with 69; side 100 is accepted further down.
  EXPECT_EQ(CargaMask(&mask, w, 0), 69);
  EXPECT_EQ(CargaMask(&mask, w, 101), 69);
  mask.mask_size = 101;  // a record filled by hand
  // Convoluciona checks the record's side itself, so a record not built by CargaMask is also
  // refused.
  EXPECT_EQ(Convoluciona(img.get(), mask, 1, out.c_str()), 69);
  mask.mask_size = 0;
  EXPECT_EQ(Convoluciona(img.get(), mask, 1, out.c_str()), 69);
  // Median refuses side 11. The same code 69 comes back for band 2 of a one-band image and for
  // band 0.
  EXPECT_EQ(FMediana(img.get(), 1, 11, out.c_str()), 69);
  EXPECT_EQ(FSigma(img.get(), 1, 101, out.c_str()), 69);
  EXPECT_EQ(FDestip(img.get(), 1, 0, out.c_str()), 69);
  EXPECT_EQ(FDestip(img.get(), 2, 3, out.c_str()), 69);
  EXPECT_EQ(FPendOri(img.get(), 0, out.c_str()), 69);
  // An output named like the input header, SCENE.IMX, returns 25. A name without the .IMX
  // extension returns 15.
  EXPECT_EQ(FSigma(img.get(), 1, 3, (dir / "SCENE.IMX").c_str()), 25);
  EXPECT_EQ(FSigma(img.get(), 1, 3, (dir / "BAD").c_str()), 15);
  Img unloaded(SetMemImg());
  // A record from SetMemImg that never went through CargaImg returns 36.
  EXPECT_EQ(FMediana(unloaded.get(), 1, 3, out.c_str()), 36);
  EXPECT_EQ(FPendOri(unloaded.get(), 1, out.c_str()), 36);
  // None of the refused calls left an output header or a band file behind.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir / "F1.RAW"));

  // A side of 1 is the pixel itself; the largest mask side works on a small image.
  ASSERT_EQ(FMediana(img.get(), 1, 1, out.c_str()), 0);
  // Index 24 is the last pixel, whose value is 25.
  EXPECT_EQ(FloatAt(ReadFile(dir / "F1.RAW"), 24), 25);
  std::vector<int32_t> big(100 * 100, 1);
  ASSERT_EQ(CargaMask(&mask, big.data(), 100), 0);
  ASSERT_EQ(Convoluciona(img.get(), mask, 1, out.c_str()), 0);
  // Each window reaches 50 back and 49 ahead: every pixel sums all 25 values.
  EXPECT_EQ(FloatAt(ReadFile(dir / "F1.RAW"), 0), 325);
  // The last pixel's window also reaches 50 back, so it too covers the whole image.
  EXPECT_EQ(FloatAt(ReadFile(dir / "F1.RAW"), 24), 325);
}

// Values beyond the integers are held at their ends; NaN counts as 0.
TEST(FMediana, NonFiniteValues) {
  TempDir dir;
  const double inf = std::numeric_limits<double>::infinity();
  // Twelve values fill the default 4 x 3 REAL image; only the first six are checked.
  const std::vector<double> values = {NAN, inf, -inf, 5.9, -5.9, 3e9, 0, 0, 0, 0, 0, 0};
  Img img = Load(MakeImage(dir, {.type = "REAL"}, [&](int, int64_t k) { return values[k]; }));
  // Side 1 returns each pixel unchanged by the window, so the output shows the conversion alone.
  ASSERT_EQ(FMediana(img.get(), 1, 1, (dir / "M.IMX").c_str()), 0);
  const std::string out = ReadFile(dir / "M1.RAW");
  // Fractions go toward zero: 5.9 gives 5 and −5.9 gives −5. Both 3e9 and infinity hold at the top
  // end.
  const float expected[] = {0, 2147483647.0f, -2147483648.0f, 5, -5, 2147483647.0f};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(FloatAt(out, k), expected[k]) << k;
}

// Cancelar in the middle of a many-chunk band: no output left, one start and one end.
TEST(FPendOri, CancelLeavesNothing) {
  TempDir dir;
  // 5.5 million INTEGER pixels, about 11 MB of band data, so the run is cut off partway through
  // the band.
  Img img = Load(MakeImage(dir, {.type = "INTEGER", .columns = 2500, .rows = 2200},
                           [](int, int64_t k) { return static_cast<double>(k % 977); }));
  RecordingSink sink;
  sink.stop_at_progress = 1;
  img->progress_wnd = sink.wnd();
  // The cancelled run returns 66. Afterwards the header and both the first and last of the six
  // band files are absent.
  EXPECT_EQ(FPendOri(img.get(), 1, (dir / "T.IMX").c_str()), 66);
  for (const char* f : {"T.IMX", "T1.RAW", "T6.RAW"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  // Band 1 of the input is marked closed again after the stop.
  EXPECT_EQ(img->band_open[1], 0);
}

TEST(MaskFile, ReadsWritesAndRefuses) {
  MaskRecord mask{};
  // Whole-line and trailing '#' comments, blank lines and a CR before LF are all skipped.
  ASSERT_EQ(ParseMask("# laplacian\n3\n0 -1 0\r\n-1 4 -1  # centre\n\n0 -1 0\n", mask), 0);
  EXPECT_EQ(mask.mask_size, 3);
  // Weights are stored with row stride kMaskMax, so row 1, column 1 is the centre 4.
  EXPECT_EQ(mask.mask_values[1 * kMaskMax + 1], 4);
  EXPECT_EQ(mask.mask_values[2 * kMaskMax + 1], -1);
  // The canonical form is the side, then one row per line with single spaces.
  EXPECT_EQ(FormatMask(mask), "3\n0 -1 0\n-1 4 -1\n0 -1 0\n");
  MaskRecord again{};
  ASSERT_EQ(ParseMask(FormatMask(mask), again), 0);
  // The whole record is compared, unused slots included; both records start zeroed by {}.
  EXPECT_EQ(std::memcmp(&mask, &again, sizeof mask), 0);

  const struct {
    const char* what;
    const char* text;
    int code;
  } bad[] = {
      {"side 0", "0\n", 69},
      {"side 101", "101\n", 69},
      {"negative side", "-3\n1 1 1\n", 69},
      {"side not a number", "three\n", 52},
      {"side 2.5", "2.5\n1 1\n1 1\n", 52},
      {"side with weights on its line", "2 1 1\n1 1\n", 52},
      {"empty", "", 52},
      {"a row short", "3\n1 1 1\n1 1\n1 1 1\n", 52},
      {"a row long", "2\n1 1 1\n1 1\n", 52},
      {"a row missing", "2\n1 1\n", 52},
      {"a row too many", "2\n1 1\n1 1\n1 1\n", 52},
      {"a real weight", "2\n1 1.5\n1 1\n", 52},
      {"a weight beyond 32 bits", "1\n4294967296\n", 52},
  };
  // Sides 0, 101 and negative give 69. Any text that is not a full square of integers gives 52;
  // 4294967296 is 2^32.
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseMask(c.text, mask), c.code);
  }
  TempDir dir;
  // A missing mask file returns 16.
  EXPECT_EQ(ReadMaskFile(dir / "NONE.MSK", mask), 16);
  WriteFile(dir / "M.MSK", "1\n-7\n");
  ASSERT_EQ(ReadMaskFile(dir / "m.msk", mask), 0);  // found whatever its case
  EXPECT_EQ(mask.mask_values[0], -7);

  ASSERT_TRUE(NamedMask("Laplaciano", mask));
  EXPECT_EQ(mask.mask_values[kMaskMax + 1], 4);
  ASSERT_TRUE(NamedMask("grad", mask));
  // The grad mask holds −2 at top-left and 2 at bottom-right.
  EXPECT_EQ(mask.mask_values[0], -2);
  EXPECT_EQ(mask.mask_values[2 * kMaskMax + 2], 2);
  EXPECT_FALSE(NamedMask("sobel", mask));
}

// A band of heights h(x, y), x east and y north in map units, on a grid of 9 x 7 cells.
struct Terrain {
  // Cell sizes in map units; height takes map coordinates.
  double cell_x, cell_y;
  std::function<double(double x, double y)> height;
};

std::string TerrainImage(const TempDir& dir, const Terrain& t) {
  const int columns = 9, rows = 7;
  return MakeImageWithCells(dir, {.type = "REAL", .columns = columns, .rows = rows}, t.cell_x, t.cell_y,
                            [&](int, int64_t k) {
                              const double x = static_cast<double>(k % columns) * t.cell_x;
                              // Row 0 is the northern edge: k = 0 maps to x = 0, y = 6·cell_y, and
                              // k = 62 maps to x = 8·cell_x, y = 0.
                              const double y = static_cast<double>(rows - 1 - k / columns) * t.cell_y;
                              return t.height(x, y);
                            });
}

// Planes: slope and aspect constant inside the image; the aspect is the direction of
// steepest rise from east towards south.
TEST(FPendOri, TiltedPlanes) {
  // Degrees per radian with the library's own pi, so expected angles use the same constant.
  const double deg = 180.0 / kTerrainPi;
  const struct {
    const char* what;
    Terrain terrain;
    // Aspect runs east 0, south 90, west 180, north 270. Shading matches gx·sin 45° + gy·cos 45°,
    // with gy positive southward and 0 where that sum is negative. Rising east by 1 gives 0.7071,
    // south by 0.5 gives 0.3536, and east and south by 0.1 gives 0.1414.
    double slope, aspect, shading;
  } cases[] = {
      {"rising east 1 per cell of 1", {1, 1, [](double x, double) { return x; }}, 45.00015, 0, 0.7071049},
      {"rising west", {1, 1, [](double x, double) { return -x; }}, 45.00015, 180, 0},
      {"rising north", {1, 1, [](double, double y) { return 0.5 * y; }}, std::atan(0.5) * deg, 270, 0},
      {"rising south", {1, 1, [](double, double y) { return -0.5 * y; }}, std::atan(0.5) * deg, 90, 0.3535543},
      {"rising east and north", {1, 1, [](double x, double y) { return x + y; }}, std::atan(std::sqrt(2.0)) * deg, 315, 0},
      {"rising west and north", {1, 1, [](double x, double y) { return -x + y; }}, std::atan(std::sqrt(2.0)) * deg, 225, 0},
      {"rising west and south", {1, 1, [](double x, double y) { return -x - y; }}, std::atan(std::sqrt(2.0)) * deg, 135, 3.7666e-6},  // cos - sin of 45 degrees
      {"rising east and south, 30 m cells", {30, 30, [](double x, double y) { return (x - y) * 0.1; }},
       std::atan(0.1 * std::sqrt(2.0)) * deg, 45, 0.1414214},
      {"rising east on 30 x 10 cells", {30, 10, [](double x, double) { return x; }}, 45.00015, 0, 0.7071049},
      {"flat", {1, 1, [](double, double) { return 500; }}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(TerrainImage(dir, c.terrain));
    ASSERT_EQ(FPendOri(img.get(), 1, (dir / "T.IMX").c_str()), 0);
    // Only pixels one cell in from every edge are checked, so no window touches the zero heights
    // outside.
    for (int y = 1; y < 6; ++y) {
      for (int x = 1; x < 8; ++x) {
        const std::size_t k = static_cast<std::size_t>(y) * 9 + x;
        // Gradients are per map unit, so the 30 x 10 case still gives 45° because heights rise 1
        // per unit east.
        EXPECT_NEAR(FloatAt(ReadFile(dir / "T1.RAW"), k), c.slope, 1e-4);
        EXPECT_NEAR(FloatAt(ReadFile(dir / "T2.RAW"), k), c.aspect, 1e-3);
        EXPECT_NEAR(FloatAt(ReadFile(dir / "T3.RAW"), k), c.shading, 1e-6);
        for (const char* radius : {"T4.RAW", "T5.RAW", "T6.RAW"}) {
          EXPECT_EQ(FloatAt(ReadFile(dir / radius), k), 1000);  // planes do not curve
        }
      }
    }
    Img t = Load(dir / "T.IMX");
    EXPECT_EQ(t->cab->band_count, 6);
    EXPECT_EQ(std::string(t->cab->description), " PEND(grad)/ORI(grad)/SOMB/RCh/RCv/RC ");
  }
}

// Radii of curvature of cylinders and a dome: the profile radius of z = -x^2 / 2 at
// x = 2 is (1 + 4)^1.5 / 1 = 11.18 (the textbook radius of the curve); along north with
// cells 2 units high the same curve gives the same radius.
TEST(FPendOri, CurvatureRadii) {
  const struct {
    const char* what;
    Terrain terrain;
    int x, y;  // the pixel
    double plan, profile, total;
  } cases[] = {
      {"convex cylinder along north, at x = 2", {1, 1, [](double x, double) { return -0.5 * (x - 4) * (x - 4); }},
       6, 3, 1000, std::pow(5.0, 1.5), 1000},
      {"the same curve across north, cells 1 x 2", {1, 2, [](double, double y) { return -0.5 * (y - 6) * (y - 6); }},
       4, 2, 1000, std::pow(5.0, 1.5), 1000},
      {"concave bowl: total curvature 2 at its bottom", {1, 1, [](double x, double y) { return 0.5 * ((x - 4) * (x - 4) + (y - 3) * (y - 3)); }},
       4, 3, 1000, 1000, 0.5},
      {"dome: no direction at its top, convex", {1, 1, [](double x, double y) { return -0.5 * ((x - 4) * (x - 4) + (y - 3) * (y - 3)); }},
       4, 3, 1000, 1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(TerrainImage(dir, c.terrain));
    ASSERT_EQ(FPendOri(img.get(), 1, (dir / "T.IMX").c_str()), 0);
    // Pixel (6, 3) in the first case lies at x = 6, two units from the ridge at 4. In the second
    // case row 2 lies at y = (6 − 2)·2 = 8, two units from the ridge at 6.
    const std::size_t k = static_cast<std::size_t>(c.y) * 9 + c.x;
    EXPECT_NEAR(FloatAt(ReadFile(dir / "T4.RAW"), k), c.plan, 1e-3);
    EXPECT_NEAR(FloatAt(ReadFile(dir / "T5.RAW"), k), c.profile, 1e-3);
    // At the bowl's bottom, the total radius 0.5 is the reciprocal of its curvature 2.
    EXPECT_NEAR(FloatAt(ReadFile(dir / "T6.RAW"), k), c.total, 1e-3);
  }
}

// Heights 0 outside the image: the border of a plane rising east (z = column) worked by
// hand at the top-left corner of the 5 x 5 image: z1..z3 = 0, z4 = 0, z5 = 0, z6 = 1,
// z7 = 0, z8 = 0, z9 = 1: gx = 3/8, gy = 1/8.
TEST(FPendOri, BorderOfAPlaneByHand) {
  TempDir dir;
  Img img = Load(MakeImageWithCells(dir, {.type = "INTEGER", .columns = 5, .rows = 5}, 1, 1,
                                    [](int, int64_t k) { return static_cast<double>(k % 5); }));
  // Band numbers follow FPendOri's order, 1 slope and 3 shading; TerrainBands writes only these,
  // as T1 and T2.
  const int slope_and_shading[] = {1, 3};
  ASSERT_EQ(TerrainBands(*img, 1, (dir / "T.IMX").c_str(), slope_and_shading), 0);
  Img t = Load(dir / "T.IMX");
  EXPECT_EQ(t->cab->band_count, 2);
  EXPECT_EQ(std::string(t->cab->description), " PEND(grad)/SOMB ");
  // (3/8)² + (1/8)² = 10/64 gives atan(sqrt(10)/8). gx = 3/8 equals (z3 + 2 z6 + z9 − z1 − 2 z4 −
  // z7) / 8 = (0 + 2 + 1) / 8.
  EXPECT_NEAR(FloatAt(ReadFile(dir / "T1.RAW"), 0), std::atan(std::sqrt(10.0) / 8) * 180 / kTerrainPi, 1e-5);
  EXPECT_NEAR(FloatAt(ReadFile(dir / "T2.RAW"), 0), 3.0 / 8 * std::sin(kTerrainPi / 4) + 1.0 / 8 * std::cos(kTerrainPi / 4), 1e-6);
  // Index 12 is the centre, whose window lies inside, so it gives the interior slope of a plane
  // rising east.
  EXPECT_NEAR(FloatAt(ReadFile(dir / "T1.RAW"), 12), 45.00015, 1e-4);
}

}  // namespace
}  // namespace kel::test
