// Joining and appending records, merging files, snapping, and the DBV copiers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "fixtures.h"
#include "kel/edit.h"
#include "kel/image.h"
#include "nearindex.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// A 10 x 10 BYTE image over (0, 0)-(10, 10), cells of 1, value 10 * row + column (rows
// from the north edge).
std::string TenByTen(const TempDir& dir, int bands = 1) {
  std::string text =
      "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : grid \nFecha_Img   : 1/1/2026 \n"
      "Sensor      : SNDEF \nTipo_Datos  : BYTE \nColumnas    : 10 \nFilas       : 10 \n";
  text += "Nbandas     : " + std::to_string(bands) + " \n";
  for (int b = 1; b <= bands; ++b) {
    text += "Banda" + std::to_string(b) + "      : GRID" + std::to_string(b) + "\n";
    std::string raw(100, '\0');
    // Band b's byte k is k + 100(b - 1), so band 1 holds 10 * row + column and band 2 that value
    // plus 100.
    for (int k = 0; k < 100; ++k) raw[k] = static_cast<char>(k + 100 * (b - 1));
    WriteFile(dir / ("GRID" + std::to_string(b) + ".RAW"), raw);
  }
  text += "Sis_Ref.    : RNDEF \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
          "Min.X       : 0.000 \nMax.X       : 10.000 \nMin.Y       : 0.000 \nMax.Y       : 10.000 \n";
  // The header lists one RAW file per band, and the function returns the header's path.
  WriteFile(dir / "GRID.IMX", text);
  return dir / "GRID.IMX";
}

// Extent 0 to 10 in X and Y, resolution 1 in X and 3 in Y.
const char kHead[] = "RNDEF\n       0.000       10.000\n       0.000       10.000\n"
                     "       1.000        3.000\n";

Vec Record(const std::string& text, const TempDir& dir, const char* name) {
  WriteFile(dir / name, text);
  return LoadDbv(dir / name);
}

TEST(UneVec, PutsBFirstAndJoinsHeaders) {
  TempDir dir;
  Vec a = Record(std::string("UTM30N\n0 5\n0 5\n1 1\n") +
                     "1 1\n1 1 1\n2 3\n0 0 0\n1 0 0\n2 2 0\n0 0\n",
                 dir, "a.dbv");
  Vec b = Record(std::string("UTM30N\n-5 3\n1 9\n2 0.5\n") +
                     "7 1\n5 5 5\n8 1\n6 6 6\n9 4\n0 0 0\n1 0 0\n1 1 0\n0 0 0\n0 0\n",
                 dir, "b.dbv");
  Vec c(SetMemVec());
  ASSERT_EQ(UneVec(a.get(), b.get(), c.get()), 0);
  // b's three entities and six coordinates come first, so a's point starts at 6 and its line at 7:
  // X[7] is the line's first X, 0, and Z[6] is the point's Z, 1.
  ASSERT_EQ(c->NumEnt, 5u);
  EXPECT_EQ(c->NumCoor, 10u);
  const uint32_t ids[] = {7, 8, 9, 1, 2};
  const uint32_t firsts[] = {0, 1, 2, 6, 7};
  for (int e = 0; e < 5; ++e) {
    EXPECT_EQ(c->Id[e], ids[e]);
    EXPECT_EQ(c->IniEnt[e], firsts[e]);
  }
  EXPECT_EQ(c->X[7], 0.0);
  EXPECT_EQ(c->Z[6], 1.0);
  EXPECT_EQ(c->NumPun, 3);
  EXPECT_EQ(c->NumLin, 1);
  EXPECT_EQ(c->NumPol, 1u);
  EXPECT_STREQ(c->SisRef, "UTM30N");
  // The extent is the union of both inputs, and each resolution is the larger of the two (2 from
  // b, 1 from a).
  EXPECT_EQ(c->MinX, -5);
  EXPECT_EQ(c->MaxX, 5);
  EXPECT_EQ(c->MinY, 0);
  EXPECT_EQ(c->MaxY, 9);
  EXPECT_EQ(c->ResX, 2);
  EXPECT_EQ(c->ResY, 1);

  // The target may be a source: the result replaces a's arrays.
  std::strcpy(b->SisRef, "UTM31N");
  ASSERT_EQ(UneVec(a.get(), b.get(), a.get()), 0);
  EXPECT_EQ(a->NumEnt, 5u);
  EXPECT_EQ(a->Id[0], 7u);
  EXPECT_EQ(a->X[9], 2.0);
  // Differing references give RNDEF; X[9] is the last vertex of a's line, (2, 2).
  EXPECT_STREQ(a->SisRef, "RNDEF");

  Vec copy(SetMemVec());
  ASSERT_EQ(CopyVecToVec(a.get(), copy.get()), 0);
  EXPECT_EQ(copy->NumEnt, 5u);
  EXPECT_EQ(copy->IniEnt[4], 7u);
  // The copy gets its own arrays.
  EXPECT_NE(copy->X, a->X);
}

TEST(EntIntroVec, AppendsAsLastAndRefusesEmptyOrUnknownKinds) {
  Vec vec(SetMemVec());
  ASSERT_EQ(IniVec(vec.get(), 0, 10, 0, 10, 1, 1), 0);
  EntRecord* ent = SetMemEnt(3);
  ent->Id = 4;
  ent->Tipo = kTipoLinea;
  ent->NumPun = 2;
  ent->X[1] = 3;
  // The entity goes last, and its coordinates are placed after those already in the record.
  ASSERT_EQ(EntIntroVec(ent, vec.get()), 0);
  ASSERT_EQ(vec->NumEnt, 1u);
  EXPECT_EQ(vec->NumLin, 1);
  // The appended vertex lies inside the existing extent, so MaxX stays at 10.
  EXPECT_EQ(vec->MaxX, 10);
  ent->Id = 5;
  ent->Tipo = kTipoPunto;
  ent->NumPun = 1;
  ASSERT_EQ(EntIntroVec(ent, vec.get()), 0);
  EXPECT_EQ(vec->Id[1], 5u);
  // The first entity took two coordinates, so the second starts at index 2.
  EXPECT_EQ(vec->IniEnt[1], 2u);
  EXPECT_EQ(vec->NumPun, 1);

  ent->NumPun = 0;
  EXPECT_EQ(EntIntroVec(ent, vec.get()), kErrRange);
  ent->NumPun = 1;
  ent->Tipo = 4;
  // Rejected entities leave the record unchanged.
  EXPECT_EQ(EntIntroVec(ent, vec.get()), kErrRange);
  EXPECT_EQ(vec->NumEnt, 2u);
  DeleteEnt(ent);
}

TEST(ActuVec, ReplacesFileTwoAndDeletesFileOne) {
  TempDir dir;
  const std::string one = dir / "one.dbv", two = dir / "two.dbv";
  WriteFile(one, std::string(kHead) + "1 1\n1 1 1\n0 0\n");
  WriteFile(two, std::string(kHead) + "2 1\n2 2 2\n0 0\n");
  // Naming the same file twice is refused and the file stays as it was.
  EXPECT_EQ(ActuVec(two.c_str(), two.c_str()), kErrRange);
  EXPECT_EQ(ReadFile(two), std::string(kHead) + "2 1\n2 2 2\n0 0\n");
  // A file that does not load leaves both as they were.
  WriteFile(dir / "bad.dbv", "RNDEF\n0 1\n");
  const std::string bad = dir / "bad.dbv";
  EXPECT_EQ(ActuVec(bad.c_str(), two.c_str()), kErrReadFileData);
  ASSERT_EQ(ActuVec(one.c_str(), two.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(one));
  Vec merged = LoadDbv(two);
  ASSERT_EQ(merged->NumEnt, 2u);
  EXPECT_EQ(merged->Id[0], 2u);
  // two's entities come first and one's follow.
  EXPECT_EQ(merged->Id[1], 1u);
}

TEST(SnapPun, NearestVertexAndTolerance) {
  TempDir dir;
  // Vertices (0,0,0), (3,4,0) and (3,4,0); the last two tie for any query.
  Vec vec = Record(std::string(kHead) + "1 2\n0 0 0\n3 4 0\n2 1\n3 4 0\n0 0\n", dir, "s.dbv");
  struct Case {
    const char* what;
    double x, y, z, tol;
    int code;
    uint32_t index;
  };
  const Case cases[] = {
      {"coincident with tol 0", 3, 4, 0, 0, 0, 1},
      {"the first of two equal distances", 3, 4, 1, 5, 0, 1},
      {"outside tol still reports the nearest", 0, 0, 2, 1, 80, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double X = -1, Y = -1, Z = -1;
    uint32_t index = 99;
    EXPECT_EQ(SnapPun(vec.get(), c.x, c.y, c.z, c.tol, &X, &Y, &Z, &index), c.code);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(X, vec->X[c.index]);
  }
  double X = -1, Y = -1, Z = -1;
  uint32_t index = 99;
  EXPECT_EQ(SnapPun(vec.get(), 5e6, 0, 0, 1e9, &X, &Y, &Z, &index), kErrGeneric);
  // On this failure the outputs are left untouched.
  EXPECT_EQ(index, 99u);
  EXPECT_EQ(X, -1);
}

TEST(DbvIdToCota, WritesIdentifiersAsHeights) {
  TempDir dir;
  WriteFile(dir / "in.dbv", std::string(kHead) + "12 2\n1 2 3\n4 5 6\n-3 1\n7 8 9\n0 0\n");
  ASSERT_EQ(DbvIdToCota((dir / "in.dbv").c_str(), (dir / "out.dbv").c_str()), 0);
  // Each vertex's Z is replaced by its entity's identifier, written as an integer, signed for
  // negative identifiers.
  EXPECT_EQ(ReadFile(dir / "out.dbv"),
            std::string(kHead) + "12 2\n       1.000        2.000       12\n"
                                 "       4.000        5.000       12\n-3 1\n"
                                 "       7.000        8.000       -3\n0 0\n");
}

TEST(DbvCopiers, MalformedInputIsReadDataError) {
  TempDir dir;
  WriteFile(dir / "smp.smp", "MODA SNDEF\n3 8.00\n1 1 1\n1 5.0 2\n");
  // No end mark, a non-numeric value, and a count larger than the vertices given.
  const std::string bodies[] = {"1 1\n1 2 3\n", "1 1\n1 2 x\n0 0\n", "1 2\n1 2 3\n0 0\n"};
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    WriteFile(dir / "in.dbv", std::string(kHead) + body);
    const std::string in = dir / "in.dbv", out = dir / "out.dbv";
    EXPECT_EQ(DbvIdToCota(in.c_str(), out.c_str()), kErrReadFileData);
    EXPECT_EQ(DbvBorraPun(in.c_str(), in.c_str(), out.c_str(), 1), kErrReadFileData);
    EXPECT_EQ(DbvSmpToCota(in.c_str(), (dir / "smp.smp").c_str(), 1, out.c_str()),
              kErrReadFileData);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A missing input gives kErrOpenFile.
  EXPECT_EQ(DbvIdToCota((dir / "none.dbv").c_str(), (dir / "o.dbv").c_str()), kErrOpenFile);
}

TEST(DbvBorraPun, DropsPointsCloserThanRadiusKeepsLines) {
  TempDir dir;
  // Cell sizes 1 and 3 with Factor 2: radius 4.
  WriteFile(dir / "ref.dbv", std::string(kHead) + "1 1\n0 0 0\n0 0\n");
  WriteFile(dir / "in.dbv", std::string(kHead) +
                                "1 1\n3.9 0 1\n2 1\n4 0 2\n3 2\n0 0 0\n1 1 1\n4 1\n0 2.5 3\n0 0\n");
  const std::string in = dir / "in.dbv", ref = dir / "ref.dbv", out = dir / "out.dbv";
  ASSERT_EQ(DbvBorraPun(in.c_str(), ref.c_str(), out.c_str(), 2), 0);
  // Point 1 at 3.9 from the reference point (0, 0) is inside radius 4 and dropped, point 2 at
  // exactly 4 stays, point 4 at 2.5 is dropped, and the line stays although its vertex coincides
  // with the reference.
  EXPECT_EQ(ReadFile(out), std::string(kHead) +
                               "2 1\n       4.000        0.000        2.000\n"
                               "3 2\n       0.000        0.000        0.000\n"
                               "       1.000        1.000        1.000\n0 0\n");
  ASSERT_EQ(DbvBorraPun(in.c_str(), ref.c_str(), out.c_str(), 0), 0);
  // A factor of 0 drops nothing, so all four entities remain.
  EXPECT_EQ(LoadDbv(out)->NumEnt, 4u);
}

TEST(DbvBorraPun, BucketsDecideAsAllPairs) {
  std::mt19937 random(7);
  for (double r : {0.5, 3.0, 40.0}) {
    std::uniform_real_distribution<double> at(-50, 50);
    std::vector<double> xs(400), ys(400);
    for (std::size_t k = 0; k < xs.size(); ++k) {
      xs[k] = at(random);
      ys[k] = at(random);
    }
    // The bucketed index must agree with the all-pairs check for small, medium and large radii.
    const kel::vec::NearIndex index(xs, ys, r);
    for (int q = 0; q < 2000; ++q) {
      // Half the queries sit exactly r away from a point along an axis.
      double x = at(random) * 1.2, y = at(random) * 1.2;
      if (q % 2) {
        x = xs[q % xs.size()] + r;
        y = ys[q % ys.size()];
      }
      ASSERT_EQ(index.AnyCloser(x, y), kel::vec::AnyCloserAllPairs(xs, ys, x, y, r))
          << x << " " << y << " r " << r;
    }
  }
}

TEST(DbvSmpToCota, TakesTheChosenColumn) {
  TempDir dir;
  // Rows after "3 2 2" are a sample number followed by three values; sample 1 appears twice.
  WriteFile(dir / "s.smp", "MODA SNDEF\n3 8.00\n3 2 2\n1 10.5 11 4\n2 20 21 5\n1 30 31 6\n");
  WriteFile(dir / "in.dbv", std::string(kHead) + "1 2\n0 0 0\n1 1 1\n3 1\n2 2 2\n0 0\n");
  const std::string in = dir / "in.dbv", smp = dir / "s.smp", out = dir / "out.dbv";
  struct Case {
    int column;
    int code;
    double z;
  };
  for (const Case c : {Case{1, 0, 10.5}, Case{3, 0, 4}, Case{0, kErrRange, 0},
                       Case{4, kErrRange, 0}}) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(DbvSmpToCota(in.c_str(), smp.c_str(), c.column, out.c_str()), c.code);
    if (c.code) continue;
    Vec v = LoadDbv(out);
    EXPECT_EQ(v->Z[0], c.z);
    EXPECT_EQ(v->Z[1], c.z);
    EXPECT_EQ(v->Z[2], 2);  // no sample numbered 3
  }
}

TEST(DbvImxToCota, ReadsThePixelUnderEachVertex) {
  TempDir dir;
  const std::string imx = TenByTen(dir);
  WriteFile(dir / "in.dbv", std::string(kHead) + "1 1\n4.5 5.5 -1\n2 2\n2.2 7.9 0\n0.5 0.5 -7\n0 0\n");
  const std::string in = dir / "in.dbv", out = dir / "out.dbv";
  ASSERT_EQ(DbvImxToCota(in.c_str(), imx.c_str(), 1, out.c_str(), 0), 0);
  Vec v = LoadDbv(out);
  // Rows count down from Y = 10: (4.5, 5.5) falls in column 4, row 4, value 44; (2.2, 7.9) in
  // column 2, row 2, value 22.
  EXPECT_EQ(v->Z[0], 44);  // row 4 from the north, column 4
  EXPECT_EQ(v->Z[1], 22);
  EXPECT_EQ(v->Z[2], -7);  // in the border cell: keeps its z
  for (int mode_or_band : {0, 2}) {
    // The image has one band, so band 0 and band 2 are out of range, as is a last argument of 2.
    EXPECT_EQ(DbvImxToCota(in.c_str(), imx.c_str(), mode_or_band, out.c_str(), 0), kErrRange);
  }
  EXPECT_EQ(DbvImxToCota(in.c_str(), imx.c_str(), 1, out.c_str(), 2), kErrRange);
}

TEST(DbvImxToCota, CheckModeDropsLocalExtremesAndStopsAtLines) {
  TempDir dir;
  std::string raw(100, '\0');
  for (int k = 0; k < 100; ++k) raw[k] = 50;
  // Index 10 * row + column: 55 is the peak and 22 the pit.
  raw[5 * 10 + 5] = 90;    // a peak at column 5, row 5
  raw[2 * 10 + 2] = 10;    // a pit at column 2, row 2, ring partly outside nothing
  TenByTen(dir);
  WriteFile(dir / "GRID1.RAW", raw);
  WriteFile(dir / "in.dbv", std::string(kHead) +
                                "1 1\n5.5 4.5 1\n2 1\n2.5 7.5 2\n3 1\n7.5 2.5 3\n"
                                "4 2\n1 1 1\n2 2 2\n5 1\n6.5 6.5 5\n0 0\n");
  const std::string in = dir / "in.dbv", out = dir / "out.dbv";
  ASSERT_EQ(DbvImxToCota(in.c_str(), (dir / "GRID.IMX").c_str(), 1, out.c_str(), 1), 0);
  // Only entity 3 is written: the extremes are dropped, and the line ends the output, so entity 5
  // after it is not written either.
  EXPECT_EQ(ReadFile(out), std::string(kHead) + "3 1\n       7.500        2.500        3.000\n0 0\n");
}

TEST(DbvImxToSmp, SamplesEveryBandUnderPoints) {
  TempDir dir;
  const std::string imx = TenByTen(dir, 2);
  // The east and south edges belong to the last column and row.
  WriteFile(dir / "p.dbv", std::string(kHead) + "5 1\n4.5 5.5 0\n5 1\n10 0 0\n7 1\n0 10 0\n0 0\n");
  ASSERT_EQ(DbvImxToSmp((dir / "p.dbv").c_str(), imx.c_str(), (dir / "muestra.smp").c_str()), 0);
  // Points on the east edge (X = 10) and south edge (Y = 0) read the last cell, 99 and 199, and
  // the output extension is written in upper case; samples are numbered from 1, with each entity's
  // identifier last.
  EXPECT_EQ(ReadFile(dir / "muestra.SMP"),
            "MODA  SNDEF\n3   8.00\n3 2  2\n"
            "1      44.0000      144.0000  5 \n"
            "2      99.0000      199.0000  5 \n"
            "3       0.0000      100.0000  7 \n");
  struct Case {
    const char* what;
    std::string body;
    int code;
  };
  const Case cases[] = {
      {"a line", "1 2\n1 1 0\n2 2 0\n0 0\n", kErrPointsOnly},
      {"a point east of the image", "1 1\n10.5 5 0\n0 0\n", kErrPointsOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "q.dbv", std::string(kHead) + c.body);
    EXPECT_EQ(DbvImxToSmp((dir / "q.dbv").c_str(), imx.c_str(), (dir / "q.smp").c_str()), c.code);
  }
}

TEST(SetImxVoid, WritesAVoidHeaderOverTheExtent) {
  TempDir dir;
  WriteFile(dir / "v.dbv", "UTM30N\n100 200\n50 80\n2 3\n1 1\n120 60 0\n0 0\n");
  const std::string dbv = dir / "v.dbv";
  ASSERT_EQ(SetImxVoid(dbv.c_str()), 0);
  const std::string header = ReadFile(dir / "v.imx");
  // Columns are 100 wide / 2 = 50 and rows 30 high / 3 = 10; the header is written next to the DBV
  // with an .imx extension.
  EXPECT_EQ(header,
            "Version     : 1.0\nDatos_Imagen : \nDescripcion : Base_Vector\nFecha_Img   :  \n"
            "Sensor      : SNDEF \nTipo_Datos  : BYTE \nColumnas    : 50 \nFilas       : 10 \n"
            "Nbandas     : 1 \nBanda1      : void\nSis_Ref.    : UTM30N \n"
            "Tipo_Coord. : PLANAS\nUnidad      : METRO \nMin.X       :      100.000 \n"
            "Max.X       :      200.000 \nMin.Y       :       50.000 \nMax.Y       :       80.000 \n");
  // Its own void header may be replaced; any other image header is left alone.
  EXPECT_EQ(SetImxVoid(dbv.c_str()), 0);
  WriteFile(dir / "v.imx", "Version     : 1.0\nDescripcion : scene\n");
  EXPECT_EQ(SetImxVoid(dbv.c_str()), kErrFileName);
  EXPECT_EQ(ReadFile(dir / "v.imx"), "Version     : 1.0\nDescripcion : scene\n");
  WriteFile(dir / "w.dbv", "UTM30N\n100 200\n50 80\n0.0004 3\n1 1\n120 60 0\n0 0\n");
  // A resolution of 0.0004 and an extent narrower than one cell (1 wide at resolution 2) are both
  // out of range.
  EXPECT_EQ(SetImxVoid((dir / "w.dbv").c_str()), kErrRange);
  WriteFile(dir / "w.dbv", "UTM30N\n100 101\n50 80\n2 3\n1 1\n120 60 0\n0 0\n");
  EXPECT_EQ(SetImxVoid((dir / "w.dbv").c_str()), kErrRange);
  EXPECT_EQ(SetImxVoid((dir / "w.txt").c_str()), kErrFileName);
}

}  // namespace
}  // namespace kel::test
