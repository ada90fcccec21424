/*
 * Tests for the correlation matchers and for the point-file parser they share. Square writes an n
 * x n image whose header is rewritten to span 0..10n in both axes, so a pixel moved by one column
 * or row moves its point by 10. Texture fills bands with a pattern shifted by a known number of
 * pixels. The tests read the matcher's output back through ParseMatchPoints and check the found
 * offsets in map units. Tables of out-of-range arguments check each refusal code and that no
 * output file is left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/errors.h"
#include "kel/matching.h"
#include "kel/text.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// An n x n BYTE image over 0..10n x 0..10n (cells of 10) with the given bands.
std::string Square(const TempDir& dir, const std::string& name, int n,
                   const std::vector<std::vector<uint8_t>>& bands, const char* type = "BYTE") {
  // Only name, type, size and band count are set, so every other header field keeps the fixture's
  // defaults.
  const ImageSpec shape{.name = name, .type = type, .columns = n, .rows = n,
                        .bands = static_cast<int>(bands.size())};
  const std::string header = MakeImage(dir, shape, [&](int b, int64_t k) {
    // The fixture numbers bands from 1 and passes k as the cell index within the band.
    return bands[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(k)];
  });
  std::string text = HeaderText(shape);
  // Everything from the Min.X line onward is replaced, so the four extent lines must stay the last
  // lines of the fixture header.
  text = text.substr(0, text.find("Min.X")) +
         FormatC("Min.X       : %12.3lf \nMax.X       : %12.3lf \nMin.Y       : %12.3lf \n"
                 "Max.Y       : %12.3lf \n",
                 0.0, 10.0 * n, 0.0, 10.0 * n);
  WriteFile(header, text);
  return header;
}

// A smooth texture without repeats, moved by (dx, dy): value at (c - dx, r - dy).
std::vector<uint8_t> Texture(int n, int dx, int dy) {
  // Row-major, with one byte per cell.
  std::vector<uint8_t> v(static_cast<std::size_t>(n) * n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double x = c - dx, y = r - dy;
      // The quadratic terms keep the pattern from repeating over the image, so a correlation
      // window has a single best match. The result stays within 127 ± 120, inside the byte range.
      v[static_cast<std::size_t>(r) * n + c] = static_cast<uint8_t>(
          127 + 60 * std::sin(0.31 * x + 0.05 * y * y / 7) + 60 * std::cos(0.23 * y + 0.013 * x * x));
    }
  }
  return v;
}

struct Pair {
  // A matched point in the first image (x0, y0) and where it was found in the second (x1, y1), in
  // map units.
  double x0, y0, x1, y1;
};

// The vertex pairs of "1 2" entities (or of the numbered entities of two files).
std::vector<Pair> ReadPairs(const std::string& text) {
  std::vector<MapPoint> points;
  EXPECT_EQ(ParseMatchPoints(text, points), kOk);
  std::vector<Pair> pairs;
  // Points are taken two at a time; stopping at k + 1 drops a lone trailing point instead of
  // reading past the end.
  for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
    pairs.push_back({points[k].x, points[k].y, points[k + 1].x, points[k + 1].y});
  }
  return pairs;
}

TEST(SampleCorMask, IdenticalBandsMatchInPlace) {
  TempDir dir;
  // Symmetric bumps on the grid points: the correlation peak is symmetric, so the
  // refinement is exactly zero. On a texture the offset is still (0, 0).
  std::vector<uint8_t> bumps(80 * 80, 0);
  // Each bump has a peak of 200 at a multiple of 10 in both row and column. The four edge
  // neighbours hold 120 and the four diagonal neighbours 60, so the peak is symmetric on both
  // axes.
  for (int r = 10; r < 80; r += 10) {
    for (int c = 10; c < 80; c += 10) {
      bumps[r * 80 + c] = 200;
      for (int d : {-81, -79, 79, 81}) bumps[r * 80 + c + d] = 60;
      for (int d : {-80, -1, 1, 80}) bumps[r * 80 + c + d] = 120;
    }
  }
  const auto t = Texture(80, 0, 0);
  Img img = Load(Square(dir, "IMG", 80, {bumps, bumps, t, t}));
  RecordingSink sink;
  // The sink records every message sent, so the test can count the start and end messages.
  img->progress_wnd = sink.wnd();
  ASSERT_EQ(SampleCorMask(img.get(), 1, 2, 7, 3, 3, 5, 0.9, 10, (dir / "OUT.DBV").c_str()), kOk);
  auto pairs = ReadPairs(ReadFile(dir / "OUT.DBV"));
  // Grid rows 10..70 and columns 20..70 by 10: 7 x 6 points.
  EXPECT_EQ(pairs.size(), 42u);
  for (const auto& p : pairs) {
    EXPECT_EQ(p.x1, p.x0);
    EXPECT_EQ(p.y1, p.y0);
  }
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  // Bands 3 and 4 hold the same texture, so each point must land within half a pixel (5 units) of
  // where it started.
  ASSERT_EQ(SampleCorMask(img.get(), 3, 4, 7, 3, 3, 5, 0.9, 10, (dir / "OUT.DBV").c_str()), kOk);
  pairs = ReadPairs(ReadFile(dir / "OUT.DBV"));
  EXPECT_EQ(pairs.size(), 42u);
  for (const auto& p : pairs) {
    EXPECT_LT(std::fabs(p.x1 - p.x0), 5);
    EXPECT_LT(std::fabs(p.y1 - p.y0), 5);
  }
}

TEST(SampleCorMask, FindsAWholePixelShift) {
  TempDir dir;
  // Band 2 is band 1 moved 3 columns and -2 rows: value (c, r) of band 1 appears at (c + 3, r - 2)
  // in band 2.
  Img img = Load(Square(dir, "IMG", 90, {Texture(90, 0, 0), Texture(90, 3, -2)}));
  ASSERT_EQ(SampleCorMask(img.get(), 1, 2, 9, 5, 4, 5, 0.9, 12, (dir / "OUT.DBV").c_str()), kOk);
  const auto pairs = ReadPairs(ReadFile(dir / "OUT.DBV"));
  ASSERT_FALSE(pairs.empty());
  for (const auto& p : pairs) {
    EXPECT_NEAR(p.x1 - p.x0, 30, 5);   // 3 columns east, within half a pixel
    EXPECT_NEAR(p.y1 - p.y0, 20, 5);   // 2 rows north
  }
}

TEST(SampleCorMask, OneBrightPixelGivesExactlyOneEntity) {
  TempDir dir;
  std::vector<uint8_t> a(400, 0), b(400, 0);
  a[10 * 20 + 10] = 255;
  b[11 * 20 + 12] = 255;
  Img img = Load(Square(dir, "IMG", 20, {a, b}));
  // With a single bright pixel in each band, only one grid point finds a match.
  ASSERT_EQ(SampleCorMask(img.get(), 1, 2, 5, 3, 3, 10, 0.5, 5, (dir / "OUT.DBV").c_str()), kOk);
  // The output has a reference line, the x and y extents, the cell sizes, then one "1 2" entity
  // with the two points and an end line "0 0". Band 1's pixel at column 10, row 10 becomes x = 10
  // × 10 = 100 and y = 200 − 10 × 10 = 100. Band 2's pixel at column 12, row 11 becomes (120, 90).
  EXPECT_EQ(ReadFile(dir / "OUT.DBV"),
            "UTM30N\n"
            "       0.000      200.000\n"
            "       0.000      200.000\n"
            "      10.000       10.000\n"
            "1 2\n"
            "     100.000      100.000  0.000\n"
            "     120.000       90.000  0.000\n"
            "0 0\n");
}

TEST(SampleCorMask, RefusesParametersOutOfRangeAndOtherTypes) {
  TempDir dir;
  const auto t = Texture(40, 0, 0);
  Img img = Load(Square(dir, "IMG", 40, {t, t}));
  // A one-band REAL image, used to check the type refusal.
  Img real = Load(Square(dir, "REA", 40, {t}, "REAL"));
  const std::string out = dir / "OUT.DBV";
  struct Case {
    const char* what;
    ImgRecord* img;
    int a, b, w, hx, hy;
    double s, q;
    int g, code;
  } cases[] = {
      {"band B beyond the image", img.get(), 1, 3, 5, 3, 3, 5, 0.5, 5, kErrRange},
      {"window of 0", img.get(), 1, 2, 0, 3, 3, 5, 0.5, 5, kErrRange},
      {"hx beyond half the columns", img.get(), 1, 2, 5, 21, 3, 5, 0.5, 5, kErrRange},
      {"negative hy", img.get(), 1, 2, 5, 3, -1, 5, 0.5, 5, kErrRange},
      {"step of 0", img.get(), 1, 2, 5, 3, 3, 5, 0.5, 0, kErrRange},
      {"q = 0.005", img.get(), 1, 2, 5, 3, 3, 5, 0.005, 5, kErrRange},
      {"s = 0.5", img.get(), 1, 2, 5, 3, 3, 0.5, 0.5, 5, kErrRange},
      {"REAL band", real.get(), 1, 1, 5, 3, 3, 5, 0.5, 5, kErrTypeNotAllowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The "hx beyond half the columns" case uses 21 on a 40-column image, one past 40 / 2.
    EXPECT_EQ(SampleCorMask(c.img, c.a, c.b, c.w, c.hx, c.hy, c.s, c.q, c.g, out.c_str()), c.code);
  }
  // None of the refused calls may create the output file.
  EXPECT_FALSE(fs::exists(out));
  // Naming the output after one of the image's own band files is refused rather than overwriting
  // the input.
  EXPECT_EQ(SampleCorMask(img.get(), 1, 2, 5, 3, 3, 5, 0.5, 5, (dir / "IMG1.RAW").c_str()),
            kErrOpenBandWrite);
}

std::string PointFile(std::initializer_list<std::pair<double, double>> points) {
  // The four header lines read by ParseMatchPoints: a reference name, the x extent, the y extent
  // and the cell sizes.
  std::string text = "UTM30N\n0 200\n0 200\n10 10\n";
  int id = 0;
  // Each point becomes its own numbered entity with a count of 1, and its first line ends in CR
  // LF, so the parser must accept that line end.
  for (const auto& [x, y] : points) text += FormatC("%d 1\r\n%f %f 0\n", ++id, x, y);
  return text + "0 0\n";
}

TEST(SampleCorMaskVec, MatchesAtThePointsWithinThreeRows) {
  TempDir dir;
  std::vector<uint8_t> a(400, 0), b3(400, 0), b4(400, 0);
  // Band 1's pixel (10, 10) sits under the point (105, 95). Band 2 has the same pixel 3 rows lower
  // and band 3 has it 4 rows lower.
  a[10 * 20 + 10] = 255;
  b3[13 * 20 + 11] = 255;
  b4[14 * 20 + 11] = 255;
  Img img = Load(Square(dir, "IMG", 20, {a, b3, b4}));
  // (105, 95) lies in pixel (10, 10); the other point is outside the image.
  WriteFile(dir / "P.dbv", PointFile({{105, 95}, {-500, 95}}));
  const std::string in = dir / "P.dbv", out = dir / "OUT.DBV";
  // Moved 3 rows south: found. Moved 4: beyond the 3 rows searched, whatever hy asks.
  ASSERT_EQ(SampleCorMaskVec(img.get(), 1, 2, in.c_str(), 5, 2, 5, 10, 0.5, out.c_str()), kOk);
  const auto pairs = ReadPairs(ReadFile(out));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].x0, 100);
  EXPECT_EQ(pairs[0].y0, 100);
  EXPECT_EQ(pairs[0].x1, 110);
  // Column 11 gives x = 110, and row 13 gives y = 200 − 130 = 70. The first point is reported at
  // its pixel's corner (100, 100), not at (105, 95).
  EXPECT_EQ(pairs[0].y1, 70);
  ASSERT_EQ(SampleCorMaskVec(img.get(), 1, 3, in.c_str(), 5, 2, 5, 10, 0.5, out.c_str()), kOk);
  // With the pixel 4 rows away no match is written, and the point outside the image gives none in
  // either run.
  EXPECT_TRUE(ReadPairs(ReadFile(out)).empty());

  WriteFile(dir / "P.txt", PointFile({{105, 95}}));
  // The same content under a .txt name is refused with kErrFileName, while the lower-case .dbv
  // name above is accepted.
  EXPECT_EQ(SampleCorMaskVec(img.get(), 1, 2, (dir / "P.txt").c_str(), 5, 2, 3, 10, 0.5,
                             out.c_str()),
            kErrFileName);
  // An input point file that does not exist gives kErrOpenFile.
  EXPECT_EQ(SampleCorMaskVec(img.get(), 1, 2, (dir / "NO.DBV").c_str(), 5, 2, 3, 10, 0.5,
                             out.c_str()),
            kErrOpenFile);
}

TEST(ParseMatchPoints, ReadsEntitiesAndRefusesBrokenOnes) {
  // Four header lines, the shortest the parser accepts.
  const std::string head = "REF\n1 2\n3 4\n5 6\n";
  struct Case {
    const char* what;
    std::string text;
    int code;
    std::size_t points;
  } cases[] = {
      {"two entities", head + "1 2\n1 2 3\n4 5 6\n7 1\n8 9 0\n0 0\n", kOk, 3},
      {"end of file ends the list", head + "1 1\n1 2 3\n", kOk, 1},
      {"text after 0 0 is ignored", head + "0 0\nrest", kOk, 0},
      {"three header lines", "REF\n1 2\n3 4\n", kErrReadFileData, 0},
      {"negative count", head + "1 -1\n", kErrReadFileData, 0},
      {"short vertex", head + "1 1\n1 2\n", kErrReadFileData, 0},
      {"a word for a number", head + "1 1\n1 x 3\n", kErrReadFileData, 0},
      {"more points than allowed", head + "1 2000001\n", kErrRange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MapPoint> points;
    EXPECT_EQ(ParseMatchPoints(c.text, points), c.code);
    if (c.code == kOk) {
      // The point count is checked only for accepted texts; a refused text may leave `points`
      // partly filled.
      EXPECT_EQ(points.size(), c.points);
    }
  }
}

TEST(SampleCorMaskImg, NumbersThePairsInBothImagesCoordinates) {
  TempDir dir;
  // B holds A's texture moved 5 columns west and 1 row north, seen through the offset
  // (-4, 0): the search finds the remaining (-1, -1).
  Img a = Load(Square(dir, "A", 80, {Texture(80, 0, 0)}));
  // B's texture is A's moved 5 columns west and 1 row north: 5 × 10 = −50 in x and +10 in y, which
  // the loop below checks.
  Img b = Load(Square(dir, "B", 80, {Texture(80, -5, -1)}));
  const std::string pa = dir / "PA.DBV", pb = dir / "PB.DBV";
  ASSERT_EQ(SampleCorMaskImg(a.get(), 1, b.get(), 1, 7, 3, 3, 5, 0.9, 8, -4, 0, pa.c_str(),
                             pb.c_str()),
            kOk);
  std::vector<MapPoint> points_a, points_b;
  ASSERT_EQ(ParseMatchPoints(ReadFile(pa), points_a), kOk);
  ASSERT_EQ(ParseMatchPoints(ReadFile(pb), points_b), kOk);
  // Grid rows 8..72 and columns 40 + 16 = 56..72 by 8: 9 x 3 points.
  ASSERT_EQ(points_a.size(), 27u);
  ASSERT_EQ(points_b.size(), points_a.size());
  // The first entity in A's point file is numbered 1 and holds one point.
  EXPECT_EQ(ReadFile(pa).substr(ReadFile(pa).find("\n1 1\n"), 5), "\n1 1\n");
  for (std::size_t k = 0; k < points_a.size(); ++k) {
    // Each point of PB pairs with the point at the same index in PA.
    EXPECT_NEAR(points_b[k].x - points_a[k].x, -50, 5);
    EXPECT_NEAR(points_b[k].y - points_a[k].y, 10, 5);
  }
  struct Case {
    const char* what;
    int hx, hy, g, dx;
    int code;
  } cases[] = {
      {"hx beyond half of B's columns", 41, 3, 8, 0, kErrRange},
      {"hy beyond half the rows", 3, 41, 8, 0, kErrRange},
      {"offset beyond the columns", 3, 3, 8, 81, kErrRange},
      {"step of 0", 3, 3, 0, 0, kErrRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In each case every other argument is the valid set used above, so only the named parameter
    // causes the kErrRange refusal.
    EXPECT_EQ(SampleCorMaskImg(a.get(), 1, b.get(), 1, 7, c.hx, c.hy, 5, 0.9, c.g, c.dx, 0,
                               pa.c_str(), pb.c_str()),
              c.code);
  }
}

}  // namespace
}  // namespace kel::test
