// The samplers, the recoding tables and the class tables: their bytes, their rules and
// their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/bandbuf.h"
#include "kel/classstats.h"
#include "kel/errors.h"
#include "kel/reclass.h"
#include "kel/sampling.h"
#include "kel/text.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Collects the bare file names in the directory. The refusal tests compare a listing taken before
// a call with one taken after it, to show that the call created no file.
std::set<std::string> Listing(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  return names;
}

bool Exists(const TempDir& dir, const std::string& name) { return fs::exists(dir / name); }

// 4 x 4, two bands; the top of the last column is 0 in both bands, band 1 varies more.
const int kBand1[] = {5, 6, 7, 0, 5, 6, 8, 0, 6, 7, 7, 8, 9, 9, 9, 9};
const int kBand2[] = {2, 2, 3, 0, 2, 3, 3, 0, 3, 3, 4, 4, 4, 4, 4, 4};

// Builds the 4 x 4 two-band image from the tables above. The band index b counts from 1, and k is
// the pixel's row-major index, so kBand1[3] is row 0, column 3.
std::string TwoBandScene(const TempDir& dir) {
  return MakeImage(dir, {.columns = 4, .rows = 4, .bands = 2}, [](int b, int64_t k) {
    return b == 1 ? kBand1[k] : kBand2[k];
  });
}

// The expected coordinate lines of the point files. The spans 120 and 90 match the 4 columns of 30
// and the 4 rows of 22.5 that Positions uses.
const char kPointHeader[] =
    "  400000.000   400120.000\n 4500000.000  4500090.000\n      30.000       22.500\n";

// numbers and samples run in parallel. numbers holds what each line prints, and samples holds the
// grid positions the lines stand for, so they differ once samples are dropped and renumbered.
// Sample 1 gives x 400030 and y 4500067.5, and sample 9 gives x 400090 and y 4500022.5: y falls as
// the row grows.
std::string Positions(const std::vector<int>& numbers, const std::vector<int>& samples,
                      const char* entry) {
  // Sample k of the 3 x 3 grid (from 1) sits at column 1 + (k-1) % 3, row 1 + (k-1) / 3.
  std::string text;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int k = samples[i] - 1;
    // entry is the per-file format of the number part, which differs between the mode files and
    // the no-zero files.
    text += FormatC(entry, numbers[i]) +
            FormatC("%13.3lf %13.3lf  0.000\n", 400000.0 + 30.0 * (1 + k % 3),
                    4500000.0 + 22.5 * (4 - (1 + k / 3)));
  }
  return text;
}

TEST(Samplers, TablesAndPointFilesAreByteExact) {
  TempDir dir;
  auto img = Load(TwoBandScene(dir));
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Grid rows and columns 1, 2, 3; 3 x 3 windows, those of row or column 3 across the edge.
  // 9 x 100 x 9 / 16 = 506 (the percentage is an integer and may exceed 100).
  const std::string mode_rows =
      "     1     6     2 1\n     2     7     3 1\n     3     0     0 1\n"
      "     4     9     4 1\n     5     8     3 1\n     6     8     3 1\n"
      "     7     6     3 1\n     8     8     4 1\n     9     0     0 1\n";
  // The last argument 1 keeps every sample, and 0 (below) drops all-zero ones. In the mode of
  // sample 1, band 1 varies more, and the band 2 bound admits only equal values. Both 6 and 7
  // occur three times, and the first 6 wins, so the row is band 1's 6 with band 2's 2 at the same
  // position.
  ASSERT_EQ(MuesModa(img.get(), 1, 3, (dir / "MODA.SMP").c_str(), 1), 0);
  // The header gives the window, the integer percentage, the sample count and the band count, in
  // the same order as the reference's FormatC header.
  EXPECT_EQ(ReadFile(dir / "MODA.SMP"), "MODA SNDEF\n   3 506.00\n   9    2 1\n" + mode_rows);
  EXPECT_EQ(ReadFile(dir / "MODA.DBV"),
            std::string(" UTM30N\n") + kPointHeader + Positions(all, all, "%6d  1\n") + "0  0\n");
  // The .STM and .RTM work files are gone once the table is written.
  EXPECT_FALSE(Exists(dir, "MODA.STM") || Exists(dir, "MODA.RTM"));

  // Without the all-zero samples 3 and 9, renumbered; the rows keep the "\n " layout.
  ASSERT_EQ(MuesModa(img.get(), 1, 3, (dir / "SINCERO.SMP").c_str(), 0), 0);
  EXPECT_EQ(ReadFile(dir / "SINCERO.SMP"),
            "MODA SNDEF\n   3 506.00\n7 2 1\n1 6 2 1 \n 2 7 3 1 \n 3 9 4 1 \n 4 8 3 1 \n"
            " 5 8 3 1 \n 6 6 3 1 \n 7 8 4 1 \n ");
  EXPECT_EQ(ReadFile(dir / "SINCERO.DBV"),
            std::string(" UTM30N\n") + kPointHeader +
                Positions({1, 2, 3, 4, 5, 6, 7}, {1, 2, 4, 5, 6, 7, 8}, "%d 1\n") + "0  0\n");
  EXPECT_FALSE(Exists(dir, "SINCERO.STM") || Exists(dir, "SINCERO.RTM"));

  // The edge windows count pixels outside the image as 0 and still divide by 9. Sample 3 reads
  // columns 2..4 of rows 0..2, so its band 1 mean is (7+0+8+0+7+8)/9 = 3.333.
  ASSERT_EQ(MuesDestip(img.get(), 1, 3, (dir / "MEDIA.SMP").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "MEDIA.SMP"),
            "MEDIA SNDEF\n   3 506.00\n   9    2 1\n"
            "     1   6.333   2.778 1\n     2   5.444   2.444 1\n     3   3.333   1.556 1\n"
            "     4   7.333   3.333 1\n     5   7.000   3.222 1\n     6   4.556   2.111 1\n"
            "     7   5.222   2.444 1\n     8   5.444   2.556 1\n     9   3.667   1.778 1\n");
  // The deviations divide by n, not n - 1. Sample 1's band 1 values have squared deviations
  // summing to 8, so the deviation is sqrt(8/9) = 0.943.
  EXPECT_EQ(ReadFile(dir / "MEDIA.DES"),
            "DESV.TIPICA SNDEF\n   3 506.00\n   9    2 1\n"
            "     1   0.943   0.629 1\n     2   2.986   1.423 1\n     3   3.742   1.771 1\n"
            "     4   1.414   0.667 1\n     5   2.667   1.227 1\n     6   4.113   1.912 1\n"
            "     7   3.823   1.771 1\n     8   3.919   1.832 1\n     9   4.137   1.988 1\n");
  // This point file differs from the mode ones in two places: "UTM30N" has no leading blank, and
  // the last line is "0 0".
  EXPECT_EQ(ReadFile(dir / "MEDIA.DBV"),
            std::string("UTM30N\n") + kPointHeader + Positions(all, all, "%6d  1\n") + "0 0\n");
}

// The samplers' rules stated pixel by pixel: every window value read on its own from the
// band file, the deviations over the w^2 values, the mode by comparing every pair.
struct Reference {
  std::string mode, mean, sigma;
};

// Opens every band for reading and fetches each window value with LeePix on its own. It builds the
// three expected tables and closes the bands again, so the samplers that run next find them
// closed.
Reference PerPixelReference(ImgRecord& img, int s, int w) {
  const CabRecord& cab = *img.cab;
  const int bands = cab.band_count;
  for (int b = 1; b <= bands; ++b) EXPECT_EQ(AbreBan(&img, b, KEL_MODE_READ), 0);
  auto value = [&](int b, int c, int r) {
    // Positions outside the image read as 0, matching the edge windows of the samplers.
    if (c < 0 || r < 0 || c >= cab.columns || r >= cab.rows) return 0;
    float v = 0;
    EXPECT_EQ(LeePix(&img, b, c, r, &v), 0);
    return static_cast<int>(v);
  };
  int n_samples = 0;
  // The grid starts at s, not 0, so row 0 and column 0 never hold a sample. With s at or beyond
  // the image size there are no samples at all.
  for (int r = s; r < cab.rows; r += s) {
    for (int c = s; c < cab.columns; c += s) ++n_samples;
  }
  // The product is taken in 64 bits before the integer division truncates it: 9 x 100 x 9 / 16 =
  // 506.
  const long long percent = static_cast<long long>(n_samples) * 100 * w * w / (cab.rows * cab.columns);
  Reference ref;
  ref.mode = FormatC("MODA SNDEF\n%4d %5.2f\n%4d %4d 1\n", w, static_cast<double>(percent), n_samples, bands);
  ref.mean = FormatC("MEDIA SNDEF\n%4d %5.2f\n%4d %4d 1\n", w, static_cast<double>(percent), n_samples, bands);
  ref.sigma = FormatC("DESV.TIPICA SNDEF\n%4d %5.2f\n%4d %4d 1\n", w, static_cast<double>(percent), n_samples, bands);
  int number = 0;
  const long long n = static_cast<long long>(w) * w;
  for (int r = s; r < cab.rows; r += s) {
    for (int c = s; c < cab.columns; c += s) {
      ++number;
      std::vector<std::vector<int>> win(static_cast<std::size_t>(bands));
      // The values n * sum(v^2) - sum(v)^2 = n^2 sigma^2 stay integers, so comparing the bands and
      // testing the mode bound involve no rounding.
      std::vector<long long> scaled_variance;  // n^2 sigma^2
      ref.mode += FormatC("%6d ", number);
      ref.mean += FormatC("%6d ", number);
      ref.sigma += FormatC("%6d ", number);
      for (int b = 0; b < bands; ++b) {
        for (int i = 0; i < w; ++i) {
          // The window centres on (c, r) with offsets -w/2 .. w - 1 - w/2. With w = 4 that is
          // -2..1, one more pixel toward the top left.
          for (int j = 0; j < w; ++j) win[b].push_back(value(b + 1, c + j - w / 2, r + i - w / 2));
        }
        double mean = 0;
        long long sum = 0, squares = 0;
        for (int v : win[b]) sum += v, squares += static_cast<long long>(v) * v;
        mean = static_cast<double>(sum) / static_cast<double>(n);
        double ss = 0;
        for (int v : win[b]) ss += (v - mean) * (v - mean);
        scaled_variance.push_back(n * squares - sum * sum);
        ref.mean += FormatC("%7.3f ", mean);
        ref.sigma += FormatC("%7.3lf ", std::sqrt(ss / static_cast<double>(n)));
      }
      // The strict comparisons keep the earlier band on ties. A one-band image has high = low = 0.
      int high = 0, low = 0;
      for (int b = 1; b < bands; ++b) {
        if (scaled_variance[b] > scaled_variance[high]) high = b;
        if (scaled_variance[b] < scaled_variance[low]) low = b;
      }
      // |d| <= sigma_L, i.e. d^2 n^2 <= n^2 sigma_L^2.
      int modal = 0, best = -1;
      for (long long m = 0; m < n; ++m) {
        int count = 0;
        for (long long o = 0; o < n; ++o) {
          const long long d = win[high][m] - win[high][o];
          if (d * d * n * n <= scaled_variance[low]) ++count;
        }
        // The strict > keeps the first position, in row-major window order, among values with
        // equal counts.
        if (count > best) best = count, modal = static_cast<int>(m);
      }
      // The modal position indexes every band, so the row holds the values found together at one
      // pixel, not a mode per band.
      for (int b = 0; b < bands; ++b) ref.mode += FormatC("%5d ", win[b][modal]);
      ref.mode += "1\n";
      ref.mean += "1\n";
      ref.sigma += "1\n";
    }
  }
  for (int b = 1; b <= bands; ++b) CierraBan(&img, b);
  return ref;
}

TEST(Samplers, RollingRowsGiveTheBytesOfAPerPixelReading) {
  TempDir dir;
  // The fixed seed makes the image and every expected byte the same on each run.
  std::mt19937 random(7);
  std::vector<uint8_t> values(23 * 17 * 3);
  // Few distinct values, so that ties and the deviation bound decide modes.
  for (auto& v : values) v = static_cast<uint8_t>(random() % 7 * (random() % 3 + 1));
  auto img = Load(MakeImage(dir, {.columns = 23, .rows = 17, .bands = 3},
                            [&](int b, int64_t k) { return values[(b - 1) * 23 * 17 + k]; }));
  // The cases cover these shapes. {4, 20} has a window larger than the image. {16, 3} yields a
  // single sample at row and column 16. {30, 3} yields no samples.
  const struct { int s, w; } kCases[] = {{1, 1}, {1, 4}, {2, 5}, {3, 2}, {5, 9}, {4, 20}, {16, 3}, {30, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(FormatC("s = %d, w = %d", c.s, c.w));
    // The reference is built before the samplers run. The M and D files are overwritten in each
    // case.
    const Reference ref = PerPixelReference(*img, c.s, c.w);
    ASSERT_EQ(MuesModa(img.get(), c.s, c.w, (dir / "M.SMP").c_str(), 1), 0);
    ASSERT_EQ(MuesDestip(img.get(), c.s, c.w, (dir / "D.SMP").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "M.SMP"), ref.mode);
    EXPECT_EQ(ReadFile(dir / "D.SMP"), ref.mean);
    EXPECT_EQ(ReadFile(dir / "D.DES"), ref.sigma);
  }
}

TEST(Samplers, PercentageIsAn64BitInteger) {
  // Under the reference formula, the first case is a 100 x 100 image with step 10 and window 5: 9
  // x 9 = 81 samples and 81 x 100 x 25 / 10000 = 20. In the second, 249001 x 100 x 100 =
  // 2490100000, above the 32-bit int range, truncates to 9960. With step 4 on 4 x 4 there is no
  // sample.
  const struct { SampleGrid grid; int64_t count, percent; } kCases[] = {
      {{100, 100, 10, 5}, 81, 20},
      {{500, 500, 1, 10}, 249001, 9960},
      {{4, 4, 4, 3}, 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.grid.Count(), c.count);
    EXPECT_EQ(c.grid.Percentage(), c.percent);
  }
  // The fields widen rather than truncate when a number exceeds the width, as 249001 does for %4d.
  EXPECT_EQ(ModeTableHeader("TM", 10, 9960, 249001, 7, 1), "MODA TM\n  10 9960.00\n249001    7 1\n");
}

// Each bad input is tried on all three sampler calls: keep 0, keep 1 and MuesDestip. Each call
// must still send exactly one start and one end progress message.
TEST(Samplers, RefusalsComeBeforeAnyFileAndEndTheProgressRun) {
  TempDir dir;
  const std::string header = TwoBandScene(dir);
  const std::string integer = MakeImage(dir, {.name = "ENTERO", .type = "INTEGER"},
                                        [](int, int64_t) { return 1; });
  const auto before = Listing(dir);
  auto byte_img = Load(header);
  auto int_img = Load(integer);
  // A record never filled by Load, for the not-loaded refusal.
  Img unloaded(SetMemImg());
  const struct { const char* what; ImgRecord* img; int s, w, code; } kCases[] = {
      {"step 0", byte_img.get(), 0, 3, kErrRange},
      {"window 0", byte_img.get(), 1, 0, kErrRange},
      {"INTEGER image", int_img.get(), 1, 3, kErrTypeNotAllowed},
      {"not loaded", unloaded.get(), 1, 3, kErrImgNotLoaded},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (int sampler = 0; sampler < 3; ++sampler) {
      RecordingSink sink;
      c.img->progress_wnd = sink.wnd();
      const std::string out = dir / "OUT.SMP";
      const int code = sampler == 2 ? MuesDestip(c.img, c.s, c.w, out.c_str())
                                    : MuesModa(c.img, c.s, c.w, out.c_str(), sampler);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(sink.CountOf(kMsgStart), 1);
      EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
      // Detached because the sink is destroyed at the end of the iteration while the image record
      // outlives it.
      c.img->progress_wnd = nullptr;
    }
  }
  // The listing was taken before the images were loaded, so no refusal left even a partial table
  // or point file.
  EXPECT_EQ(Listing(dir), before);
}

TEST(Samplers, WorkFilesStayWhenTheTargetsCannotBeWritten) {
  TempDir dir;
  auto img = Load(TwoBandScene(dir));
  // A directory under the table's name: neither a rename nor a commit can replace it.
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    const std::string prefix = keep ? "RENOM" : "REESC";
    fs::create_directory(dir / (prefix + ".SMP"));
    const int code = MuesModa(img.get(), 1, 3, (dir / (prefix + ".SMP")).c_str(), keep);
    // The two paths fail differently: keeping every sample ends in kErrDeleteFile, and dropping
    // zeros ends in kErrWriteFile. Either way the work files are left in place.
    EXPECT_EQ(code, keep ? kErrDeleteFile : kErrWriteFile);
    EXPECT_TRUE(Exists(dir, prefix + ".STM"));
    EXPECT_TRUE(Exists(dir, prefix + ".RTM"));
  }
  // An earlier table is replaced by the rename.
  WriteFile(dir / "VIEJA.SMP", "old");
  ASSERT_EQ(MuesModa(img.get(), 2, 3, (dir / "VIEJA.SMP").c_str(), 1), 0);
  EXPECT_EQ(ReadFile(dir / "VIEJA.SMP").substr(0, 5), "MODA ");
}

// ---------------------------------------------------------------------------------------

std::string OneBand(const TempDir& dir, const std::string& name, const std::string& type,
                    std::vector<double> values, int columns = 0) {
  // A zero column count puts all values in one row. Values beyond rows x columns are ignored,
  // because rows is truncated.
  if (!columns) columns = static_cast<int>(values.size());
  const int rows = static_cast<int>(values.size()) / columns;
  return MakeImage(dir, {.name = name, .type = type, .columns = columns, .rows = rows},
                   [values](int, int64_t k) { return values[static_cast<std::size_t>(k)]; });
}

TEST(Reclass, UnEditedIntervalTableClassesTheWholeBand) {
  TempDir dir;
  auto img = Load(OneBand(dir, "BANDA", "BYTE", {0, 50, 120, 200, 49, 151}));
  const std::string table = dir / "TABLA.SMP";
  // The band's range 0..200 is split into 4 equal intervals of width 50. The header counts 4 rows,
  // 2 limits per row and 4 classes.
  ASSERT_EQ(SmpReclas(img.get(), 1, 4, table.c_str()), 0);
  EXPECT_EQ(ReadFile(table),
            "BYTE SNDEF\n     5 100.00\n    4    2    4\n"
            "    1        0.000       50.000     1\n    2       50.000      100.000     2\n"
            "    3      100.000      150.000     3\n    4      150.000      200.000     4\n");
  ASSERT_EQ(Reclas(img.get(), 1, table.c_str(), (dir / "CLASES.IMX").c_str()), 0);
  // 50 lies in two intervals: the later row wins.
  EXPECT_EQ(ReadFile(dir / "CLASES1.RAW"), std::string("\1\2\3\4\1\4"));
  // Reclas writes a BYTE, SNDEF header whose description names the transformation.
  auto out = Load(dir / "CLASES.IMX");
  EXPECT_STREQ(out->cab->data_type, "BYTE");
  EXPECT_STREQ(out->cab->sensor, "SNDEF");
  EXPECT_EQ(TrimBlanks(out->cab->description), "TRANSF. LINEAL");
}

TEST(Reclass, LimitsThatRoundInwardAreMovedOutToCoverTheExtremes) {
  TempDir dir;
  auto img = Load(OneBand(dir, "REAL", "REAL", {0.0006, 1.0, 2.0004}));
  const std::string table = dir / "T.SMP";
  // The three-decimal text would round 0.0006 up to 0.001 and 2.0004 down to 2.000, leaving both
  // extremes outside. The writer prints 0.000 and 2.001 instead.
  ASSERT_EQ(SmpReclas(img.get(), 1, 2, table.c_str()), 0);
  const std::string text = ReadFile(table);
  EXPECT_NE(text.find("    1        0.000 "), std::string::npos) << text;
  EXPECT_NE(text.find("        2.001     2\n"), std::string::npos) << text;
  ASSERT_EQ(Reclas(img.get(), 1, table.c_str(), (dir / "C.IMX").c_str()), 0);
  // The split falls at 1.0003, so 1.0 goes with 0.0006 into class 1.
  EXPECT_EQ(ReadFile(dir / "C1.RAW"), std::string("\1\1\2"));
  // Limits that the text already covers keep their bytes.
  auto exact = Load(OneBand(dir, "EXACTA", "REAL", {0.5, 1.0, 2.5}));
  ASSERT_EQ(SmpReclas(exact.get(), 1, 2, table.c_str()), 0);
  // The search for "    1 " skips the header and compares only the interval rows.
  EXPECT_EQ(ReadFile(table).substr(ReadFile(table).find("    1 ")),
            "    1        0.500        1.500     1\n    2        1.500        2.500     2\n");
}

TEST(Reclass, LastRowWinsBoundsInclusiveLowByteUnmatchedIsZero) {
  TempDir dir;
  // CR LF and free columns; 5..10 is covered twice, class 258 writes its low byte 2.
  const std::string table = dir / "EDITADA.SMP";
  // The header word is BYTE, yet INTEGER and REAL images below read the same table.
  WriteFile(table, "BYTE SNDEF\r\n 5 100.00\r\n3 2 3\r\n1 0 10 7\r\n2 5 10.5 258\r\n3 -3 -1 9\r\n");
  const std::vector<double> values = {0, 4, 5, 10, 11, -1, -4};
  // 258's low byte is 2. 10 lies in both rows, so the later row gives 2. -1 hits the upper limit
  // of the last row and gives 9 (octal 11). 11 and -4 match no row and give 0.
  const std::string expected("\7\7\2\2\0\11\0", 7);
  for (const char* type : {"INTEGER", "REAL"}) {
    SCOPED_TRACE(type);
    auto img = Load(OneBand(dir, type, type, values));
    // The output name is the type's first three letters plus C, so each type writes its own band
    // file, such as INTC1.RAW.
    const std::string out = dir / (std::string(type).substr(0, 3) + "C.IMX");
    ASSERT_EQ(Reclas(img.get(), 1, table.c_str(), out.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / (std::string(type).substr(0, 3) + "C1.RAW")), expected);
  }
  auto byte_img = Load(OneBand(dir, "BYTE", "BYTE", {0, 4, 5, 10, 11, 255}));
  ASSERT_EQ(Reclas(byte_img.get(), 1, table.c_str(), (dir / "BC.IMX").c_str()), 0);
  // 255 matches no row and gives 0.
  EXPECT_EQ(ReadFile(dir / "BC1.RAW"), std::string("\7\7\2\2\0\0", 6));
}

TEST(Reclass, RefusalsComeBeforeAnyOutputExists) {
  TempDir dir;
  auto img = Load(OneBand(dir, "BANDA", "BYTE", {1, 2, 3, 4}));
  auto real = Load(OneBand(dir, "REAL", "REAL", {1, 2}));
  const std::string head = "BYTE SNDEF\n 5 100.00\n";
  const struct { const char* what; std::string table; int band; int code; } kCases[] = {
      {"three values per row", head + "1 3 1\n1 0 1 2 1\n", 1, kErrCharacteristicsNumber},
      {"lower not below upper", head + "1 2 1\n1 4 4 1\n", 1, kErrRange},
      {"fewer rows than counted", head + "3 2 3\n1 0 1 1\n2 1 2 2\n", 1, kErrReadFileData},
      {"negative count", head + "-1 2 1\n", 1, kErrReadFileData},
      {"huge count", head + "2000000000 2 1\n1 0 1 1\n", 1, kErrReadFileData},
      {"class not an integer", head + "1 2 1\n1 0 1 1.5\n", 1, kErrReadFileData},
      {"band 0", head + "1 2 1\n1 0 1 1\n", 0, kErrBandRange},
      {"band 2 of 1", head + "1 2 1\n1 0 1 1\n", 2, kErrBandRange},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "T.SMP", c.table);
    // The listing is taken after the table is written, so only files from Reclas itself would show
    // as a difference.
    const auto before = Listing(dir);
    RecordingSink sink;
    img->progress_wnd = sink.wnd();
    EXPECT_EQ(Reclas(img.get(), c.band, (dir / "T.SMP").c_str(), (dir / "O.IMX").c_str()), c.code);
    // Even a refusal opens and closes one progress run.
    EXPECT_EQ(sink.CountOf(kMsgStart), 1);
    EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
    img->progress_wnd = nullptr;
    EXPECT_EQ(Listing(dir), before);
  }
  EXPECT_EQ(Reclas(img.get(), 1, (dir / "NOHAY.SMP").c_str(), (dir / "O.IMX").c_str()), kErrOpenFile);
  // The table read is the band the output would create: refused, the table intact.
  const std::string table_as_band = dir / "SALIDA1.RAW";
  WriteFile(table_as_band, head + "1 2 1\n1 0 9 1\n");
  // The table keeps its bytes, so the refusal came before the output band was opened for writing.
  EXPECT_EQ(Reclas(img.get(), 1, table_as_band.c_str(), (dir / "SALIDA.IMX").c_str()), kErrOpenBandWrite);
  EXPECT_EQ(ReadFile(table_as_band), head + "1 2 1\n1 0 9 1\n");
  // Interval counts of 0 and 256 are both refused.
  EXPECT_EQ(SmpReclas(img.get(), 1, 0, (dir / "N.SMP").c_str()), kErrRange);
  EXPECT_EQ(SmpReclas(img.get(), 1, 256, (dir / "N.SMP").c_str()), kErrRange);
  EXPECT_EQ(SmpReclas(img.get(), 2, 4, (dir / "N.SMP").c_str()), kErrBandRange);
  // A table over the image's own band file is refused.
  EXPECT_EQ(SmpReclas(img.get(), 1, 4, (dir / "BANDA1.RAW").c_str()), kErrOpenFile);
  // SmpReasign is refused too when its table would land on the image's own header.
  EXPECT_EQ(SmpReasign(img.get(), 1, (dir / "BANDA.IMX").c_str()), kErrOpenFile);
  // The band file still holds its four original bytes after the refusals aimed at it.
  EXPECT_EQ(ReadFile(dir / "BANDA1.RAW"), std::string("\1\2\3\4"));
  EXPECT_FALSE(Exists(dir, "N.SMP"));
  (void)real;
}

TEST(Reasign, ValueTableReproducesTheBandAndEditedRowsReplaceValues) {
  TempDir dir;
  auto img = Load(OneBand(dir, "VALORES", "INTEGER", {3, 4, 5, 6, 7, 5}));
  const std::string table = dir / "VALORES.SMP";
  // The writer gives one row per distinct value, in ascending order, so the second 5 adds no row.
  // Each row holds the value as key, the same value as a float, and the value again as class.
  ASSERT_EQ(SmpReasign(img.get(), 1, table.c_str()), 0);
  EXPECT_EQ(ReadFile(table),
            "INTEGER SNDEF\n     5 100.00\n    5 1    5\n"
            "      3      3.000       3\n      4      4.000       4\n      5      5.000       5\n"
            "      6      6.000       6\n      7      7.000       7\n");
  // Column 2 here is M + 1 with M = 1, the class column. Because the classes equal the values, the
  // REAL output copies the band.
  ASSERT_EQ(Reasign(img.get(), table.c_str(), 2, 1, (dir / "COPIA.IMX").c_str()), 0);
  const std::string copy = ReadFile(dir / "COPIA1.RAW");
  // Six pixels of 4-byte floats.
  ASSERT_EQ(copy.size(), 24u);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(FloatAt(copy, k), (std::vector<float>{3, 4, 5, 6, 7, 5}[k]));
  auto header = Load(dir / "COPIA.IMX");
  EXPECT_STREQ(header->cab->data_type, "REAL");
  EXPECT_EQ(TrimBlanks(header->cab->description), "REASIGNACION DE VALORES");

  // Key 5 twice (the later row wins), no row for 4 or 7 (they stay), a key no pixel has.
  WriteFile(table, "INTEGER SNDEF\n 5 100.00\n4 2 4\n5 50 1.5 9\n3 30 0.5 8\n5 55 2.5 7\n"
                   "-9 0 0 0\n");
  // Column 0 asks for every column, M + 1 = 3 bands: the two value columns and the class. A pixel
  // whose value has no row keeps that value in each band, as 4 and 7 do.
  ASSERT_EQ(Reasign(img.get(), table.c_str(), 0, 1, (dir / "TODAS.IMX").c_str()), 0);
  const std::vector<std::vector<float>> expected = {
      {30, 4, 55, 6, 7, 55}, {0.5, 4, 2.5, 6, 7, 2.5}, {8, 4, 7, 6, 7, 7}};
  for (int b = 1; b <= 3; ++b) {
    const std::string bytes = ReadFile(dir / ("TODAS" + std::to_string(b) + ".RAW"));
    ASSERT_EQ(bytes.size(), 24u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(FloatAt(bytes, k), expected[b - 1][k]) << b << " " << k;
  }
  EXPECT_EQ(Load(dir / "TODAS.IMX")->cab->band_count, 3);
}

TEST(Reasign, Refusals) {
  TempDir dir;
  auto img = Load(OneBand(dir, "BANDA", "BYTE", {1, 2}));
  auto real = Load(OneBand(dir, "REAL", "REAL", {1, 2}));
  const std::string head = "BYTE SNDEF\n 5 100.00\n";
  // The header says 20 values per row, and the row holds the key, 20 values and a class, so column
  // 0 would need 21 bands.
  std::string wide = head + "1 20 1\n1";
  for (int k = 0; k < 21; ++k) wide += " 1";
  wide += "\n";
  // Every case uses the same table name and checks that the refusal leaves the directory as it
  // was.
  const struct { const char* what; ImgRecord* img; std::string table; int column, band; const char* out; int code; } kCases[] = {
      {"REAL image", real.get(), head + "1 1 1\n1 2 3\n", 1, 1, "O.IMX", kErrTypeNotAllowed},
      {"output name", img.get(), head + "1 1 1\n1 2 3\n", 1, 1, "NOMBRE_LARGO.IMX", kErrFileName},
      {"band outside", img.get(), head + "1 1 1\n1 2 3\n", 1, 2, "O.IMX", kErrBandRange},
      {"column beyond M + 1", img.get(), head + "1 1 1\n1 2 3\n", 3, 1, "O.IMX", kErrCharacteristicsNumber},
      {"negative column", img.get(), head + "1 1 1\n1 2 3\n", -1, 1, "O.IMX", kErrCharacteristicsNumber},
      {"every column, 21 bands", img.get(), wide, 0, 1, "O.IMX", kErrBandCount},
      {"short row", img.get(), head + "2 1 1\n1 2 3\n2 3\n", 1, 1, "O.IMX", kErrReadFileData},
      {"negative count", img.get(), head + "1 -1 1\n1 2 3\n", 1, 1, "O.IMX", kErrReadFileData},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "T.SMP", c.table);
    const auto before = Listing(dir);
    EXPECT_EQ(Reasign(c.img, (dir / "T.SMP").c_str(), c.column, c.band, (dir / c.out).c_str()), c.code);
    EXPECT_EQ(Listing(dir), before);
  }
}

// ---------------------------------------------------------------------------------------

TEST(ClassTables, TwoByTwoComputedByHand) {
  TempDir dir;
  // Two-band images, so that the class band (of the image named by path) and the compared
  // band (of the open image) cannot be swapped unnoticed.
  const std::vector<int> classes = {1, 2, 2, 5};
  MakeImage(dir, {.name = "CLASES", .columns = 2, .rows = 2, .bands = 2},
            [&](int b, int64_t k) { return b == 2 ? classes[k] : 9; });
  const std::vector<std::vector<int>> other = {{10, 20, 30, 40}, {1, 1, 2, 2}};
  auto img = Load(MakeImage(dir, {.name = "OTRA", .type = "INTEGER", .columns = 2, .rows = 2, .bands = 2},
                            [&](int b, int64_t k) { return other[b - 1][k]; }));
  const std::string class_path = dir / "CLASES.IMX";
  const std::string head = "BYTE SNDEF\n     5 100.00\n    3   2    3\n";
  const struct { int type; const char* rows; } kStats[] = {
      {1, "    1       10.000       1.000    1 \n    2       25.000       1.500    2 \n"
          "    5       40.000       2.000    5 \n"},
      {2, "    1       10.000       1.000    1 \n    2       20.000       1.000    2 \n"
          "    5       40.000       2.000    5 \n"},
      {3, "    1       10.000       1.000    1 \n    2       30.000       2.000    2 \n"
          "    5       40.000       2.000    5 \n"},
  };
  for (const auto& c : kStats) {
    SCOPED_TRACE(c.type);
    // Type 1 gives the class mean, type 2 the minimum and type 3 the maximum, one column per band
    // of the open image. Class 2 covers pixels 1 and 2, so band 1 gives 25, 20 or 30 and band 2
    // gives 1.5, 1 or 2.
    ASSERT_EQ(ImxVarClaStat(img.get(), class_path.c_str(), 2, (dir / "E.SMP").c_str(), c.type), 0);
    EXPECT_EQ(ReadFile(dir / "E.SMP"), head + c.rows);
  }
  // Class 2 has one pixel of value 1 and one of value 2.
  ASSERT_EQ(ImxConfuse(img.get(), class_path.c_str(), 2, 2, (dir / "C.SMP").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "C.SMP"),
            head + "    1      100.000       0.000    1 \n    2       50.000      50.000    2 \n"
                   "    5        0.000     100.000    5 \n");
}

TEST(ClassTables, WideValuesStaySeparateTokens) {
  TempDir dir;
  const std::string class_path =
      OneBand(dir, "ANCHA", "INTEGER", {12345, -20000, 12345, 7}, 2);
  auto img = Load(OneBand(dir, "VALOR", "REAL", {12345678.5f, -3e8f, 1.0f, 0.25f}, 2));
  // 12345678.5f is stored as 12345678, since float spacing there is 1, so the maximum prints
  // 12345678.000.
  ASSERT_EQ(ImxVarClaStat(img.get(), class_path.c_str(), 1, (dir / "A.SMP").c_str(), 3), 0);
  // Rows come out in ascending class order. A number wider than its field pushes the rest along
  // but keeps a blank between tokens.
  EXPECT_EQ(ReadFile(dir / "A.SMP"),
            "INTEGER SNDEF\n     5 100.00\n    3   1    3\n"
            "-20000  -300000000.000 -20000 \n    7        0.250    7 \n"
            "12345  12345678.000 12345 \n");
  // The minimum of a class whose values all lie above 1e9 is its own, not the seed.
  auto big = Load(OneBand(dir, "GRANDE", "REAL", {2e9f, 3e9f, 2.5e9f, 4e9f}, 2));
  ASSERT_EQ(ImxVarClaStat(big.get(), class_path.c_str(), 1, (dir / "G.SMP").c_str(), 2), 0);
  EXPECT_NE(ReadFile(dir / "G.SMP").find(" 2000000000.000 12345 \n"), std::string::npos);
}

TEST(ClassTables, Refusals) {
  TempDir dir;
  const std::string classes = OneBand(dir, "CLASES", "BYTE", {1, 2, 1, 2}, 2);
  const std::string real_classes = OneBand(dir, "REALES", "REAL", {1, 2, 1, 2}, 2);
  const std::string wider = OneBand(dir, "ANCHA", "BYTE", {1, 2, 3, 4, 5, 6}, 3);
  const std::string taller = OneBand(dir, "ALTA", "BYTE", {1, 2, 3, 4, 5, 6}, 2);
  auto img = Load(OneBand(dir, "OTRA", "BYTE", {1, 1, 2, 2}, 2));
  auto real = Load(OneBand(dir, "OTRAREAL", "REAL", {1, 1, 2, 2}, 2));
  // Each case names the call's inputs and the code both class-table calls must return.
  const struct { const char* what; ImgRecord* img; std::string path; int class_band, band, type, code; } kCases[] = {
      {"type 0", img.get(), classes, 1, 1, 0, kErrRange},
      {"type 4", img.get(), classes, 1, 1, 4, kErrRange},
      {"class band 2 of 1", img.get(), classes, 2, 1, 1, kErrRange},
      {"class band 0", img.get(), classes, 0, 1, 1, kErrRange},
      {"REAL class image", img.get(), real_classes, 1, 1, 1, kErrTypeNotAllowed},
      {"columns differ", img.get(), wider, 1, 1, 1, kErrFilesField},
      {"rows differ", img.get(), taller, 1, 1, 1, kErrRawsField},
      {"path rule", img.get(), dir / "NOMBRE_LARGO.IMX", 1, 1, 1, kErrFileName},
      {"missing class image", img.get(), dir / "NOHAY.IMX", 1, 1, 1, kErrOpenHeader},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ImxVarClaStat(c.img, c.path.c_str(), c.class_band, (dir / "T.SMP").c_str(), c.type), c.code);
    // ImxConfuse takes no type, so it is checked only where the type is valid and the same refusal
    // applies to it.
    if (c.type >= 1 && c.type <= 3) {
      EXPECT_EQ(ImxConfuse(c.img, c.path.c_str(), c.class_band, c.band, (dir / "T.SMP").c_str()), c.code);
    }
  }
  // The compared band must exist in the open image: 2 and 0 are out of range for one band.
  EXPECT_EQ(ImxConfuse(img.get(), classes.c_str(), 1, 2, (dir / "T.SMP").c_str()), kErrRange);
  EXPECT_EQ(ImxConfuse(img.get(), classes.c_str(), 1, 0, (dir / "T.SMP").c_str()), kErrRange);
  // ImxConfuse refuses a REAL open image, while ImxVarClaStat accepted one above.
  EXPECT_EQ(ImxConfuse(real.get(), classes.c_str(), 1, 1, (dir / "T.SMP").c_str()), kErrTypeNotAllowed);
  // The table may not be a file of either image.
  EXPECT_EQ(ImxConfuse(img.get(), classes.c_str(), 1, 1, (dir / "CLASES1.RAW").c_str()), kErrOpenFile);
  EXPECT_EQ(ImxVarClaStat(img.get(), classes.c_str(), 1, (dir / "OTRA.IMX").c_str(), 1), kErrOpenFile);
  // No refusal created the table.
  EXPECT_FALSE(Exists(dir, "T.SMP"));
}

}  // namespace
}  // namespace kel::test
