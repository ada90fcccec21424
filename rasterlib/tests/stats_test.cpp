/*
 * Exercises the statistics and histogram routines on images built with the fixtures. FileStaImg
 * writes a SCENE.STA report of means, deviations, extremes, covariance, correlation, eigenvalues
 * and eigenvectors. FullStatistics and CalVar fill per-band arrays on the image record. CalHistog
 * fills class counts and can also write a surface table, and HistobiImg writes a 256 x 256
 * two-band histogram image with a sample file. Each test writes its images into a TempDir, loads
 * them, and checks the results against values worked by hand or against a direct double
 * computation. Band arrays are indexed from 1, and each matrix row holds kBandSlots entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "kel/stats.h"
#include "kel/text.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Reads entry (i, j) of a square matrix stored row by row with kBandSlots entries per row; the
// callers pass band numbers starting at 1.
float At(const float* matrix, int i, int j) { return matrix[i * kBandSlots + j]; }

// Two columns, one row: band 1 = 0 4, band 2 = 0 2, band 3 constant 7. Every sum is exact,
// so the report is known by hand: covariance (4 2 0 / 2 1 0 / 0 0 0), eigenvalues 5 0 0.
std::string SmallImage(const TempDir& dir) {
  // The generator gets the band number b, counted from 1, and the pixel index k. Band 3 is 7
  // everywhere, while bands 1 and 2 are 0 at the first pixel and 4 or 2 at the second.
  return MakeImage(dir, {.columns = 2, .rows = 1, .bands = 3}, [](int b, int64_t k) {
    if (b == 3) return 7.0;
    return k == 0 ? 0.0 : (b == 1 ? 4.0 : 2.0);
  });
}

TEST(FileStaImg, ReportBytesOnASmallImage) {
  TempDir dir;
  Img img = Load(SmallImage(dir));
  // FileStaImg computes the statistics and the decomposition on the record and writes SCENE.STA
  // beside the header; the test then expects both done flags to be 1.
  ASSERT_EQ(FileStaImg(img.get()), 0);
  EXPECT_EQ(img->stats_done, 1);
  EXPECT_EQ(img->pca_done, 1);
  // Means 2 1 7, deviations 2 1 0; the constant band is uncorrelated (0, never NaN); the
  // eigenvectors are the columns: (0.89 0.45 0) for 5, then the two zero eigenvalues,
  // the later one first.
  const std::string expected =
      "MEDIAS:\n  2.0000    1.0000    7.0000  \n\n"
      "DESVIACIONES TIPICAS:\n  2.0000    1.0000    0.0000  \n\n"
      "VALORES MINIMOS:\n  0.0000    0.0000    7.0000  \n\n"
      "VALORES MAXIMOS:\n  4.0000    2.0000    7.0000  \n\n"
      "MATRIZ DE COVARIANZA:\n"
      "     4.00       2.00       0.00  \n"
      "     2.00       1.00       0.00  \n"
      "     0.00       0.00       0.00  \n"
      "\nMATRIZ DE CORRELACION:\n"
      "     1.00       1.00       0.00  \n"
      "     1.00       1.00       0.00  \n"
      "     0.00       0.00       1.00  \n"
      "\nAUTOVALORES:\n  5.0000    0.0000    0.0000  \n\n"
      "MATRIZ DE AUTOVECTORES:\n"
      "     0.89       0.00      -0.45  \n"
      "     0.45       0.00       0.89  \n"
      "     0.00       1.00       0.00  \n";
  // The report is compared byte for byte, so the field widths, the four decimals of the vectors,
  // the two decimals of the matrices and the blank lines between sections all matter. For example,
  // band 1's variance is (0 + 16) / 2 - 2^2 = 4.
  EXPECT_EQ(ReadFile(dir / "SCENE.STA"), expected);
}

TEST(FileStaImg, OneBandImageHasZeroEigenvalues) {
  TempDir dir;
  // Values 1 and 3 give mean 2, variance (1 + 9) / 2 - 4 = 1 and correlation 1. The report still
  // gives eigenvalue 0 and an eigenvector entry of 0.
  Img img = Load(MakeImage(dir, {.columns = 2, .rows = 1}, [](int, int64_t k) { return k ? 3.0 : 1.0; }));
  ASSERT_EQ(FileStaImg(img.get()), 0);
  EXPECT_EQ(ReadFile(dir / "SCENE.STA"),
            "MEDIAS:\n  2.0000  \n\nDESVIACIONES TIPICAS:\n  1.0000  \n\n"
            "VALORES MINIMOS:\n  1.0000  \n\nVALORES MAXIMOS:\n  3.0000  \n\n"
            "MATRIZ DE COVARIANZA:\n     1.00  \n\nMATRIZ DE CORRELACION:\n     1.00  \n"
            "\nAUTOVALORES:\n  0.0000  \n\nMATRIZ DE AUTOVECTORES:\n     0.00  \n");
}

// Over the buffer budget (two chunks of two REAL bands) with values whose float sums
// would drift, and a minimum far above 32727: the results equal a direct double
// computation.
TEST(Statistics, ManyChunksMatchADirectDoubleComputation) {
  TempDir dir;
  // Band 1 is 40000 plus a tenth step rounded to float, so its sums sit where float accumulation
  // would lose digits. Band 2 runs 0, -1 ... -16 and repeats every 17 pixels.
  auto value = [](int b, int64_t k) {
    return b == 1 ? 40000.0 + static_cast<double>(static_cast<float>((k % 1000) * 0.1)) : -(k % 17) * 1.0;
  };
  const ImageSpec shape{.type = "REAL", .columns = 1000, .rows = 1500, .bands = 2};
  Img img = Load(MakeImage(dir, shape, value));
  RecordingSink sink;
  // The recording sink captures every message posted to the image's progress window.
  img->progress_wnd = sink.wnd();
  ASSERT_EQ(FullStatistics(*img), 0);
  const int64_t n = 1000 * 1500;
  // The reference accumulators are indexed by band, so element 0 is unused. lo and hi start at
  // +1e30 and -1e30 so that the first value replaces them.
  double sum[3] = {}, sq[3] = {}, cross = 0, lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (int64_t k = 0; k < n; ++k) {
    for (int b = 1; b <= 2; ++b) {
      // Each value is rounded to float first, as the REAL band stores it, and only then
      // accumulated in double.
      const double v = static_cast<float>(value(b, k));
      sum[b] += v;
      sq[b] += v * v;
      lo[b] = std::min(lo[b], v);
      hi[b] = std::max(hi[b], v);
    }
    // Sum of the band 1 by band 2 products, which feeds the covariance below.
    cross += static_cast<float>(value(1, k)) * static_cast<double>(static_cast<float>(value(2, k)));
  }
  for (int b = 1; b <= 2; ++b) {
    SCOPED_TRACE(b);
    const double mean = sum[b] / n;
    EXPECT_FLOAT_EQ(img->mean[b], static_cast<float>(mean));
    // The expected deviation is the population form sqrt(E[v^2] - mean^2), dividing by n and not
    // by n - 1.
    EXPECT_NEAR(img->std_dev[b], std::sqrt(sq[b] / n - mean * mean), 1e-3);
    // Extremes are pixel values themselves, so they must match exactly.
    EXPECT_EQ(img->minimum[b], static_cast<float>(lo[b]));
    EXPECT_EQ(img->maximum[b], static_cast<float>(hi[b]));
  }
  const double covariance = cross / n - (sum[1] / n) * (sum[2] / n);
  EXPECT_NEAR(At(img->covariance, 1, 2), covariance, 1e-3);
  // The covariance matrix must come out symmetric.
  EXPECT_FLOAT_EQ(At(img->covariance, 2, 1), At(img->covariance, 1, 2));
  EXPECT_EQ(sink.messages.front().first, kMsgStart);
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  // A single start message no matter how many chunks the run reads.
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  // Both band files are closed again after the run.
  EXPECT_EQ(img->band_open[1] + img->band_open[2], 0);
}

TEST(CalVar, IntegerBandsAndAVoidBand) {
  TempDir dir;
  // Band 2 is VOID: its statistics are 0 and the other bands are computed.
  std::string header = HeaderText({.type = "INTEGER", .columns = 3, .rows = 1, .bands = 2});
  // Naming band 2's file VOID in the header marks a band that has no data file.
  header.replace(header.find("SCENE2"), 6, "VOID");
  WriteFile(dir / "SCENE.IMX", header);
  // INTEGER pixels are 16-bit signed. The values -300, 0 and 600 give mean 100 and variance (90000
  // + 0 + 360000) / 3 - 100^2 = 140000.
  const int16_t band1[] = {-300, 0, 600};
  WriteFile(dir / "SCENE1.RAW", std::string(reinterpret_cast<const char*>(band1), sizeof band1));
  Img img = Load(dir / "SCENE.IMX");
  ASSERT_EQ(CalVar(img.get()), 0);
  EXPECT_FLOAT_EQ(img->mean[1], 100.0f);
  EXPECT_FLOAT_EQ(img->std_dev[1], std::sqrt(140000.0f));
  EXPECT_EQ(img->minimum[1], -300.0f);
  EXPECT_EQ(img->maximum[1], 600.0f);
  EXPECT_EQ(img->mean[2], 0.0f);
  EXPECT_EQ(img->std_dev[2], 0.0f);
  EXPECT_EQ(img->stats_done, 0);  // only the full run sets it
}

TEST(Statistics, Errors) {
  TempDir dir;
  // SetMemImg gives a record with no image loaded; it and a null pointer both yield
  // kErrImgNotLoaded.
  Img unloaded(SetMemImg());
  EXPECT_EQ(FileStaImg(unloaded.get()), kErrImgNotLoaded);
  EXPECT_EQ(CalVar(unloaded.get()), kErrImgNotLoaded);
  EXPECT_EQ(CalVar(nullptr), kErrImgNotLoaded);

  // An image with zero bands loads, but both statistics calls refuse it with kErrBandRange.
  Img empty = Load(MakeImage(dir, {.name = "EMPTY", .bands = 0}, [](int, int64_t) { return 0.0; }));
  EXPECT_EQ(CalVar(empty.get()), kErrBandRange);
  EXPECT_EQ(FileStaImg(empty.get()), kErrBandRange);

  // A band file removed after the load cannot be opened: 24, and nothing is marked done.
  Img img = Load(MakeImage(dir, {.bands = 2}, [](int, int64_t k) { return k; }));
  fs::remove(dir / "SCENE2.RAW");
  EXPECT_EQ(FileStaImg(img.get()), kErrOpenBandRead);
  EXPECT_EQ(img->stats_done, 0);
  // No report file is left behind after the failure.
  EXPECT_FALSE(fs::exists(dir / "SCENE.STA"));
}

// BYTE values 0..255 once each (16 x 16), and REAL values around the class edges.
TEST(CalHistog, ClassesAndTheTopEntry) {
  TempDir dir;
  Img bytes = Load(MakeImage(dir, {.columns = 16, .rows = 16}, [](int, int64_t k) { return k; }));
  // The arguments are band 1, low 0, high 100 and width 1, zeros counted (1), no surface file (0).
  // This gives (100 - 0) / 1 + 1 = 101 classes, with class i covering (i - 0.5, i + 0.5]. Entry
  // hist_classes, here 101, counts the values above the last class.
  ASSERT_EQ(CalHistog(bytes.get(), 1, 0.0f, 100.0f, 1.0f, 1, 0), 0);
  ASSERT_EQ(bytes->hist_classes, 101);
  EXPECT_EQ(bytes->hist_band, 1);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(bytes->hist_counts[i], 1) << i;
  EXPECT_EQ(bytes->hist_counts[101], 155);  // values 101..255
  // hist_values holds each class's centre, and the top entry sits one width above the last class.
  EXPECT_EQ(bytes->hist_values[100], 100.0f);
  EXPECT_EQ(bytes->hist_values[101], 101.0f);
  // Zeros left out; a second histogram replaces the first. Classes (-1,1] (1,3] ... (9,11].
  ASSERT_EQ(CalHistog(bytes.get(), 1, 0.0f, 10.0f, 2.0f, 0, 0), 0);
  // (10 - 0) / 2 + 1 = 6 classes. Zeros are excluded, so class 0 counts only the value 1.
  ASSERT_EQ(bytes->hist_classes, 6);
  const int32_t counts[] = {1, 2, 2, 2, 2, 2, 245};  // the top entry: 11..255
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(bytes->hist_counts[i], counts[i]) << i;

  const float reals[] = {100.5f, 0.0f, -0.5f, -0.49f, 37.0f, 99.7f};
  TempDir rdir;
  Img real = Load(MakeImage(rdir, {.type = "REAL", .columns = 6, .rows = 1},
                            [&](int, int64_t k) { return reals[k]; }));
  // Width 1 again, so the classes are (i - 0.5, i + 0.5] for i from 0 to 100.
  ASSERT_EQ(CalHistog(real.get(), 1, 0.0f, 100.0f, 1.0f, 1, 0), 0);
  EXPECT_EQ(real->hist_counts[100], 2);  // 99.7 and the edge value 100.5 ...
  EXPECT_EQ(real->hist_counts[101], 1);  // ... which the top entry counts as well
  EXPECT_EQ(real->hist_counts[0], 2);    // 0 and -0.49; -0.5 lies on the lower edge: nowhere
  EXPECT_EQ(real->hist_counts[37], 1);
}

TEST(CalHistog, ArgumentErrorsKeepThePreviousHistogram) {
  TempDir dir;
  Img img = Load(MakeImage(dir, {}, [](int, int64_t k) { return k; }));
  // A valid first histogram of 11 classes, against which each failed call below is checked.
  ASSERT_EQ(CalHistog(img.get(), 1, 0.0f, 10.0f, 1.0f, 1, 0), 0);
  // In the last case, 1e9 / 1e-3 gives about 1e12 classes, which cannot be allocated.
  const struct { const char* what; int band; float low, high, width; int code; } cases[] = {
      {"band 0", 0, 0, 10, 1, kErrSearchingBand},
      {"band beyond the count", 2, 0, 10, 1, kErrSearchingBand},
      {"zero width", 1, 0, 10, 0, kErrBadParameters},
      {"negative width", 1, 0, 10, -1, kErrBadParameters},
      {"high below low", 1, 10, 0, 1, kErrBadParameters},
      {"not a number", 1, NAN, 10, 1, kErrBadParameters},
      {"infinite", 1, 0, INFINITY, 1, kErrBadParameters},
      {"more classes than memory", 1, 0, 1e9f, 1e-3f, kErrHistogramMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CalHistog(img.get(), c.band, c.low, c.high, c.width, 1, 0), c.code);
    // Every refused call leaves the earlier histogram's class count of 11 in place.
    EXPECT_EQ(img->hist_classes, 11);
  }
  Img unloaded(SetMemImg());
  EXPECT_EQ(CalHistog(unloaded.get(), 1, 0, 10, 1, 1, 0), kErrSearchingBand);  // no bands yet
}

TEST(CalHistog, SurfaceTableBytes) {
  TempDir dir;
  // 4 x 3 cells of 30 m: values 0 0 1 1 1 2 2 2 2 5 5 9.
  const double values[] = {0, 0, 1, 1, 1, 2, 2, 2, 2, 5, 5, 9};
  Img img = Load(MakeImage(dir, {}, [&](int, int64_t k) { return values[k]; }));
  // The last argument 1 writes the surface table to SCENE1.SUP. Each class's surface is its count
  // times the 900 m² cell: 2, 3 and 4 pixels give 1800, 2700 and 3600. The values 5 and 9 lie
  // above the top class and get no line.
  ASSERT_EQ(CalHistog(img.get(), 1, 0.0f, 2.0f, 1.0f, 1, 1), 0);
  const std::string path = dir / "SCENE1.SUP";
  EXPECT_EQ(ReadFile(path), "DISTRIBUCION DE SUPERFICIES\nBanda        :" + path +
                                "\nNumero Intervalos    :3\nunidad        :METRO cuadrado\n"
                                "    1        0.000      1800.000 \n"
                                "    2        1.000      2700.000 \n"
                                "    3        2.000      3600.000 \n");
}

TEST(HistobiImg, ImageSampleFileAndUncertainty) {
  TempDir dir;
  // A = 1 2 1 2, B = 1 2 1 2: two cells of two pixels; identical bands give U = 1.
  const std::string header = MakeImage(dir, {.columns = 2, .rows = 2, .bands = 2},
                                       [](int, int64_t k) { return 1 + k % 2; });
  Img img = Load(header);
  const std::string out = dir / "H2D.IMX";
  // Bands 1 and 2 go into H2D.IMX with zeros counted (1).
  ASSERT_EQ(HistobiImg(img.get(), 1, 2, out.c_str(), 1), 0);
  const std::string image = ReadFile(dir / "H2D1.RAW");
  // The output is one BYTE band of 256 x 256 cells.
  ASSERT_EQ(image.size(), 65536u);
  std::string expected(65536, '\0');
  // A pixel pair lands at row 255 minus a value and column the value, so larger values sit higher.
  // Both occupied cells count 2 pixels and are written as 255.
  expected[(255 - 1) * 256 + 1] = static_cast<char>(255);
  expected[(255 - 2) * 256 + 2] = static_cast<char>(255);
  EXPECT_EQ(image, expected);
  EXPECT_EQ(ReadFile(dir / "H2D.SMP"),
            "Histobi NOCERTEZA\n  1     1.000\n     2      2  1\n"
            "     1     2      0    1\n"
            "     2     0      2    1\n");
  Img h2d = Load(out);
  EXPECT_EQ(h2d->cab->columns, 256);
  EXPECT_STREQ(h2d->cab->sensor, "SNDEF");
  EXPECT_STREQ(h2d->cab->ref_system, "RNDEF");
  EXPECT_EQ(h2d->cab->max_x, 256.0);
  // The new header's description is built from the source header path and the two band numbers.
  EXPECT_EQ(std::string(h2d->cab->description), " " + header + " H2d: 1 2 ");
  // The source header is untouched.
  EXPECT_EQ(img->cab->columns, 2);
  EXPECT_STREQ(img->cab->sensor, "SNDEF");
}

TEST(HistobiImg, NothingCountedAndErrors) {
  TempDir dir;
  Img img = Load(MakeImage(dir, {.bands = 2}, [](int b, int64_t k) { return b == 2 ? 0.0 : k; }));
  // Band B is all 0 and zeros are left out: M = 0 gives an all-zero image and U = 0.
  ASSERT_EQ(HistobiImg(img.get(), 1, 2, (dir / "H2D.IMX").c_str(), 0), 0);
  EXPECT_EQ(ReadFile(dir / "H2D1.RAW"), std::string(65536, '\0'));
  EXPECT_EQ(ReadFile(dir / "H2D.SMP").substr(0, 32), "Histobi NOCERTEZA\n  1     0.000\n");

  // None of these refusals may create X.IMX. The last case names the source header, whose band
  // file would be overwritten.
  const struct { const char* what; int a, b; std::string path; int code; } cases[] = {
      {"band 0", 0, 1, dir / "X.IMX", kErrBandRange},
      {"band beyond the count", 1, 3, dir / "X.IMX", kErrBandRange},
      {"bad header name", 1, 2, dir / "TOOLONGNAME.IMX", kErrFileName},
      {"output band is an input band", 1, 2, dir / "SCENE.IMX", kErrOpenBandWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HistobiImg(img.get(), c.a, c.b, c.path.c_str(), 1), c.code);
    EXPECT_FALSE(fs::exists(dir / "X.IMX"));
  }
  // The input band files keep their contents: band 2 stays twelve zero bytes, and band 1 still
  // ends with 11.
  EXPECT_EQ(ReadFile(dir / "SCENE2.RAW"), std::string(12, '\0'));
  EXPECT_EQ(ReadFile(dir / "SCENE1.RAW")[11], '\x0b');

  TempDir idir;
  Img integer = Load(MakeImage(idir, {.type = "INTEGER", .bands = 2}, [](int, int64_t k) { return k; }));
  // INTEGER input is refused before any header or band file is written.
  EXPECT_EQ(HistobiImg(integer.get(), 1, 2, (idir / "H2D.IMX").c_str(), 1), kErrTypeNotAllowed);
  EXPECT_FALSE(fs::exists(idir / "H2D.IMX"));
  EXPECT_FALSE(fs::exists(idir / "H2D1.RAW"));
}

}  // namespace
}  // namespace kel::test
