/*
 * Checks the grid builders on small files whose results can be worked out by hand: neighbour
 * means, planes and slope classes from triangle networks, polygon filling, and interpolation
 * between lines. It also covers their error codes, cancellation, and the neighbour search they
 * rely on. Each test writes its input with the fixture helpers, loads it when the builder takes a
 * loaded vector, and reads band values back with Band, where row 0 is the north row. Error cases
 * run first and the directory is listed afterwards, so any stray file from a refused call shows
 * up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.h"
#include "kel/surface.h"
#include "kel/text.h"
#include "neighbours.h"
#include "surfacefix.h"
#include "testsupport.h"

namespace kel::test {
namespace {

using Rows = std::vector<float>;

// Corners at indices 0 to 3. The centres (2.5, 7.5) and (7.5, 2.5) are equally far from (0, 0) and
// (10, 10), and the other two centres are equally far from (10, 0) and (0, 10), so every second
// neighbour is a tie.
const std::vector<Xyz> kCorners = {{0, 0, 10}, {10, 0, 20}, {0, 10, 30}, {10, 10, 40}};

TEST(SetRawShepard, NearestMeansWithTiesToTheLowerIndex) {
  TempDir dir;
  WriteFile(dir / "P.DBV", PointsDbv(kCorners, 0, 10, 0, 10));
  Vec vec = LoadDbv(dir / "P.DBV");
  const struct {
    uint32_t k;
    Rows expected;
  } cases[] = {
      {1, {30, 40, 10, 20}},
      {2, {20, 30, 15, 15}},
      {4, {25, 25, 25, 25}},
      {25, {25, 25, 25, 25}},  // capped at the four vertices
  };
  // k 1 gives each centre its own corner. For k 2 at (2.5, 7.5), the tie between index 0 (height
  // 10) and index 3 (height 40) goes to index 0, so (30 + 10) / 2 = 20. At (7.5, 7.5), index 1
  // beats index 2, so (40 + 20) / 2 = 30.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    ASSERT_EQ(SetRawShepard(vec.get(), (dir / "S.IMX").c_str(), 5, -1, 3, 0, c.k), 0);
    EXPECT_EQ(Band(dir / "S.IMX", 1), c.expected);
  }
  // The call records the cell size it used on the loaded vector.
  EXPECT_EQ(vec->ResX, 5);
  // The header states the grid written; row 0 is the north.
  const std::string header = ReadFile(dir / "S.IMX");
  EXPECT_NE(header.find("Descripcion : INTERPOLACION \n"), std::string::npos);
  EXPECT_NE(header.find("Banda1      : S1\n"), std::string::npos);
  EXPECT_NE(header.find("Max.X       :       10.000 \n"), std::string::npos);
}

// The extent drops what is not a whole cell, and the header says so.
TEST(SetRawShepard, ExtentTruncatedAndStated) {
  TempDir dir;
  WriteFile(dir / "P.DBV", PointsDbv(kCorners, 0, 10, 0, 10));
  Vec vec = LoadDbv(dir / "P.DBV");
  ASSERT_EQ(SetRawShepard(vec.get(), (dir / "S.IMX").c_str(), 4, -1, 3, 0, 1), 0);
  const std::string header = ReadFile(dir / "S.IMX");
  // 10 / 4 gives 2 whole cells, so the grid covers 0 to 8 on both axes and the last 2 units are
  // dropped.
  EXPECT_NE(header.find("Columnas    : 2 \nFilas       : 2 \n"), std::string::npos);
  EXPECT_NE(header.find("Max.X       :        8.000 \n"), std::string::npos);
  EXPECT_NE(header.find("Max.Y       :        8.000 \n"), std::string::npos);
  // Centres (2, 6), (6, 6) | (2, 2), (6, 2).
  EXPECT_EQ(Band(dir / "S.IMX", 1), (Rows{30, 40, 10, 20}));
  // With the vertices' box (0..10 here too) and a bigger cell: one cell.
  ASSERT_EQ(SetRawShepard(vec.get(), (dir / "S.IMX").c_str(), 6, -1, 3, 1, 4), 0);
  EXPECT_EQ(Band(dir / "S.IMX", 1), (Rows{25}));
}

TEST(SurfaceErrors, RefusedBeforeAnyFile) {
  TempDir dir;
  WriteFile(dir / "P.DBV", PointsDbv(kCorners, 0, 10, 0, 10));
  WriteFile(dir / "T.DBV", RingsDbv({{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}, 0, 10, 0, 10));
  WriteFile(dir / "L.DBV", "RNDEF 0 10 0 10 1 1\n1 2\n0 0 0\n5 5 5\n0 0\n");
  WriteFile(dir / "SHORT.DBV", "RNDEF 0 10 0 10 1 1\n1 3\n0 0 0\n5 5 5\n0 0 0\n0 0\n");
  Vec points = LoadDbv(dir / "P.DBV"), tin = LoadDbv(dir / "T.DBV"), line = LoadDbv(dir / "L.DBV");
  Vec short_ring = LoadDbv(dir / "SHORT.DBV");
  const std::string out = dir / "O.IMX";
  const double nan = std::nan("");
  // Codes as the cases give them: 84 for input that is not a triangle network (including a closed
  // entity of three vertices), 85 for no polygon, 83 for polygons where points are needed, 45 for
  // an unknown cell type or no neighbour, 69 for a cell that is zero, negative, not a number,
  // infinite or wider than the extent, 54 for a grid too large to allocate, and 15 for a header
  // name that is too long.
  const struct {
    const char* what;
    int code;
    int got;
  } cases[] = {
      {"points to a triangle model", 84, SetRawTri(points.get(), out.c_str(), 5, 0, 3, 0)},
      {"a closed entity of three vertices", 84, SetRawTri(short_ring.get(), out.c_str(), 5, 0, 3, 0)},
      {"a line to slope classes", 84, SetRawPenOriTri(line.get(), out.c_str(), 5, 0, 1, 0)},
      {"no polygon", 85, SetRawPol(points.get(), out.c_str(), 5, 0, 1, 0)},
      {"an unknown cell type", 45, SetRawPol(tin.get(), out.c_str(), 5, 0, 4, 0)},
      {"polygons only", 83, SetRawShepard(tin.get(), out.c_str(), 5, 0, 3, 0, 1)},
      {"no neighbour", 45, SetRawShepard(points.get(), out.c_str(), 5, 0, 3, 0, 0)},
      {"cell of 0", 69, SetRawShepard(points.get(), out.c_str(), 0, 0, 3, 0, 1)},
      {"negative cell", 69, SetRawTri(tin.get(), out.c_str(), -1, 0, 3, 0)},
      {"cell not a number", 69, SetRawPol(tin.get(), out.c_str(), nan, 0, 1, 0)},
      {"cell infinite", 69, SetRawPenOriTri(tin.get(), out.c_str(), INFINITY, 0, 1, 0)},
      {"cell wider than the extent", 69, SetRawShepard(points.get(), out.c_str(), 11, 0, 3, 0, 1)},
      {"a grid beyond memory", 54, SetRawShepard(points.get(), out.c_str(), 1e-12, 0, 3, 0, 1)},
      {"bad header name", 15, SetRawShepard(points.get(), (dir / "TOOLONGNAME.IMX").c_str(), 5, 0, 3, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.code);
  }
  // None of the fourteen refused calls leaves a file; only the four inputs remain.
  EXPECT_EQ(FilesIn(dir.path().string()),
            (std::vector<std::string>{"L.DBV", "P.DBV", "SHORT.DBV", "T.DBV"}));
}

TEST(SurfaceProgress, CancelLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "P.DBV", PointsDbv(kCorners, 0, 10, 0, 10));
  Vec vec = LoadDbv(dir / "P.DBV");
  RecordingSink sink;
  // Progress messages go to the window handle stored in the vector. A cell of 1 over 10 by 10
  // gives 100 cells, which is enough for several progress steps.
  vec->HWndProg = sink.wnd();
  ASSERT_EQ(SetRawShepard(vec.get(), (dir / "S.IMX").c_str(), 1, 0, 3, 0, 2), 0);
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  RecordingSink stop;
  stop.stop_at_progress = 2;
  vec->HWndProg = stop.wnd();
  // Stopping at the second progress message returns 66, still sends the end message once, and
  // removes both the header and its raw band file.
  EXPECT_EQ(SetRawShepard(vec.get(), (dir / "T.IMX").c_str(), 1, 0, 3, 0, 2), 66);
  EXPECT_EQ(stop.CountOf(kMsgEnd), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "T.IMX"));
  EXPECT_FALSE(std::filesystem::exists(dir / "T1.raw"));
}

// The bucket search returns exactly the slot method's neighbours, in the same order, on a
// lattice where nearly every distance is tied, for queries on, between and outside it.
TEST(NearestPoints, SameNeighboursAsTheSlotMethod) {
  std::vector<double> x, y;
  for (int j = 0; j < 15; ++j) {
    for (int i = 0; i < 12; ++i) {
      x.push_back(i * 2.0);
      y.push_back(j * 2.0);
    }
  }
  // Duplicates at the end tie at distance 0 with earlier points.
  x.push_back(4);
  y.push_back(4);
  x.push_back(22);
  y.push_back(28);
  const uint32_t n = static_cast<uint32_t>(x.size());
  vec::NearestPoints search(x.data(), y.data(), n);
  std::vector<vec::Neighbour> fast, slow;
  int compared = 0;
  // Queries are one unit apart and run from outside the lattice on every side to inside it, so
  // they fall on nodes, between nodes and outside. 41 by 44 positions times 10 values of k gives
  // 18040 comparisons.
  for (double qy = -7; qy <= 36; qy += 1) {
    for (double qx = -9; qx <= 31; qx += 1) {
      for (uint32_t k : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 12u, 19u, 20u}) {
        search.Find(qx, qy, k, fast);
        vec::SlotNearest(x.data(), y.data(), n, qx, qy, k, slow);
        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t i = 0; i < fast.size(); ++i) {
          // Only indices are compared, so ties must resolve the same way in both searches.
          ASSERT_EQ(fast[i].index, slow[i].index) << qx << " " << qy << " k " << k << " #" << i;
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000);
  // Far away and with every point asked for.
  search.Find(1e6, -1e6, 500, fast);
  vec::SlotNearest(x.data(), y.data(), n, 1e6, -1e6, 500, slow);
  ASSERT_EQ(fast.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(fast[i].index, slow[i].index);
}

// ---- Triangle networks ----

// Two triangles over 0..10 with the given heights at (0,0), (10,0), (10,10), (0,10).
std::string Square(double z00, double z10, double z11, double z01, double z11b = NAN) {
  // A NAN z11b means no separate height was given, so both triangles share the corner (10, 10).
  if (std::isnan(z11b)) z11b = z11;
  return RingsDbv({{{0, 0, z00}, {10, 0, z10}, {10, 10, z11}},
                   {{0, 0, z00}, {10, 10, z11b}, {0, 10, z01}}},
                  0, 10, 0, 10);
}

TEST(SetRawTri, PlaneOfTheTriangleHoldingEachCentre) {
  TempDir dir;
  // z = x + 2y.
  WriteFile(dir / "T.DBV", Square(0, 10, 30, 20));
  Vec vec = LoadDbv(dir / "T.DBV");
  ASSERT_EQ(SetRawTri(vec.get(), (dir / "M.IMX").c_str(), 5, -9, 3, 0), 0);
  // The centres (2.5, 7.5), (7.5, 7.5), (2.5, 2.5) and (7.5, 2.5) on z = x + 2y give 17.5, 22.5,
  // 7.5 and 12.5.
  EXPECT_EQ(Band(dir / "M.IMX", 1), (Rows{17.5f, 22.5f, 7.5f, 12.5f}));

  // Different planes each side of the diagonal: a centre inside the first triangle keeps
  // its plane although the later one reaches it through a shifted point; centres on the
  // diagonal (in neither) take the later triangle.
  WriteFile(dir / "U.DBV", Square(0, 0, 0, 0, 100));  // first z = 0, second z = 10x
  Vec two = LoadDbv(dir / "U.DBV");
  ASSERT_EQ(SetRawTri(two.get(), (dir / "M.IMX").c_str(), 5, -9, 3, 0), 0);
  // (2.5, 7.5) lies in the second triangle, where z = 10x gives 25. (7.5, 7.5) and (2.5, 2.5) lie
  // on the diagonal and take 75 and 25 from that plane. (7.5, 2.5) keeps 0 from the first
  // triangle.
  EXPECT_EQ(Band(dir / "M.IMX", 1), (Rows{25, 75, 25, 0}));
}

TEST(SetRawTri, RimClampDefaultAndDegenerateTriangles) {
  TempDir dir;
  // z = x + 2y on the lower-left half of 0..10, cells of 2.5; a flat triangle (collinear
  // vertices) is left out.
  WriteFile(dir / "T.DBV", RingsDbv({{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}},
                                     {{0, 0, 5}, {5, 5, 50}, {10, 10, 500}}},
                                    0, 10, 0, 10));
  Vec vec = LoadDbv(dir / "T.DBV");
  ASSERT_EQ(SetRawTri(vec.get(), (dir / "M.IMX").c_str(), 2.5, -9, 3, 0), 0);
  const Rows grid = Band(dir / "M.IMX", 1);
  ASSERT_EQ(grid.size(), 16u);
  // Every cell holds a number, never NaN, whether the cell is inside, clamped, or set to the
  // default -9.
  for (float v : grid) EXPECT_FALSE(std::isnan(v));
  EXPECT_EQ(grid[0 * 4 + 0], 18.75f);  // centre (1.25, 8.75) inside
  EXPECT_EQ(grid[0 * 4 + 1], 20.0f);   // (3.75, 8.75): outside, plane 21.25 clamped to 20
  EXPECT_EQ(grid[1 * 4 + 2], 18.75f);  // (6.25, 6.25): outside, reached by a shifted point
  EXPECT_EQ(grid[0 * 4 + 3], -9.0f);   // (8.75, 8.75): out of reach
  EXPECT_EQ(grid[3 * 4 + 0], 3.75f);   // (1.25, 1.25)
}

TEST(SetRawPenOriTri, SlopeAspectShading) {
  // The north-south case is the plane of the case above it split along the other diagonal, and the
  // clockwise case reverses the vertex order of the level case. Each must give the same codes as
  // its partner, so the codes depend only on the plane.
  const struct {
    const char* what;
    std::vector<Xyz> a, b;  // two triangles covering 0..10
    uint8_t slope, aspect, shade;
  } cases[] = {
      {"z = 0.1x - 0.1y", {{0, 0, 0}, {10, 0, 1}, {10, 10, 0}}, {{0, 0, 0}, {10, 10, 0}, {0, 10, -1}}, 15, 8, 202},
      {"z = -0.123y", {{0, 0, 0}, {10, 0, 0}, {10, 10, -1.23}}, {{0, 0, 0}, {10, 10, -1.23}, {0, 10, -1.23}}, 13, 1, 175},
      {"north-south first edge", {{0, 0, 0}, {0, 10, -1.23}, {10, 0, 0}}, {{10, 0, 0}, {0, 10, -1.23}, {10, 10, -1.23}}, 13, 1, 175},
      {"horizontal", {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}}, {{0, 0, 5}, {10, 10, 5}, {0, 10, 5}}, 0, 0, 191},
      {"horizontal, clockwise", {{0, 0, 5}, {10, 10, 5}, {10, 0, 5}}, {{0, 0, 5}, {0, 10, 5}, {10, 10, 5}}, 0, 0, 191},
      {"300 % toward the west", {{0, 0, 0}, {10, 0, 30}, {10, 10, 30}}, {{0, 0, 0}, {10, 10, 30}, {0, 10, 0}}, 255, 7, 183},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The grid reaches beyond the network by two cells to the east: the first is within
    // reach of the shifted points, the second holds 0, 0, 128.
    WriteFile(dir / "T.DBV", RingsDbv({c.a, c.b}, 0, 20, 0, 10));
    Vec vec = LoadDbv(dir / "T.DBV");
    // Cells of 5 over 0..20 by 0..10 give 4 columns and 2 rows; bands 1, 2 and 3 are read as
    // slope, aspect and shading.
    ASSERT_EQ(SetRawPenOriTri(vec.get(), (dir / "P.IMX").c_str(), 5, 0, 1, 0), 0);
    const Rows slope = Band(dir / "P.IMX", 1), aspect = Band(dir / "P.IMX", 2),
               shade = Band(dir / "P.IMX", 3);
    // Each row has three values from the network and its reach, then the far east cell outside it.
    auto rows = [](float v, float outside) { return Rows{v, v, v, outside, v, v, v, outside}; };
    EXPECT_EQ(slope, rows(c.slope, 0));
    EXPECT_EQ(aspect, rows(c.aspect, 0));
    EXPECT_EQ(shade, rows(c.shade, 128));
  }
}

// ---- Polygons ----

TEST(SetRawPol, FirstPolygonInFileOrderAndCellTypes) {
  TempDir dir;
  // Two overlapping squares: 300 over 0..10 × 0..10, 7 over 5..15 × 0..10.
  WriteFile(dir / "A.DBV",
            RingsDbv({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                      {{5, 0, 0}, {15, 0, 0}, {15, 10, 0}, {5, 10, 0}}},
                     0, 20, 0, 10, {300, 70000}));
  Vec vec = LoadDbv(dir / "A.DBV");
  const std::vector<Xyz> before = Vertices(*vec, 0);
  const struct {
    int type;
    float first, second;
  } cases[] = {{1, 45, 70000 % 255}, {2, 300, 70000 - 65536}, {3, 300, 70000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A cell of 2.5 over 0..20 by 0..10 gives 8 columns and 4 rows, 32 cells.
    ASSERT_EQ(SetRawPol(vec.get(), (dir / "I.IMX").c_str(), 2.5, 0, c.type, 0), 0);
    const Rows grid = Band(dir / "I.IMX", 1);
    ASSERT_EQ(grid.size(), 32u);
    // Row 1 (centres at y = 6.25): x = 1.25 … 18.75.
    EXPECT_EQ((Rows(grid.begin() + 8, grid.begin() + 16)),
              (Rows{c.first, c.first, c.first, c.first, c.second, c.second, 0, 0}));
  }
  // Sides were nudged and thinned on a copy.
  EXPECT_EQ(Vertices(*vec, 0), before);
}

TEST(SetRawPol, LongRingsAreThinnedOnACopy) {
  TempDir dir;
  std::vector<Xyz> ring;
  // A circle of 2500 vertices with radius 40 about (50, 50).
  for (int i = 0; i < 2500; ++i) {
    const double a = 2 * M_PI * i / 2500;
    ring.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a), 0});
  }
  WriteFile(dir / "C.DBV", RingsDbv({ring}, 0, 100, 0, 100, {9}));
  Vec vec = LoadDbv(dir / "C.DBV");
  const std::vector<Xyz> before = Vertices(*vec, 0);
  // A cell of 10 over 0..100 gives a 10 by 10 grid; the corner cells lie outside the circle.
  ASSERT_EQ(SetRawPol(vec.get(), (dir / "I.IMX").c_str(), 10, 0, 1, 0), 0);
  const Rows grid = Band(dir / "I.IMX", 1);
  // Centre cells in, corners out.
  EXPECT_EQ(grid[4 * 10 + 4], 9);
  EXPECT_EQ(grid[5 * 10 + 5], 9);
  EXPECT_EQ(grid[0], 0);
  EXPECT_EQ(grid[99], 0);
  EXPECT_EQ(Vertices(*vec, 0), before);
}

// ---- Lines to a grid ----

const char kTwoLines[] =
    "RNDEF\n0 10\n0 10\n1 1\n"
    "1 2\n0 10 100\n10 10 200\n"
    "2 2\n10 0 60\n0 0 50\n"
    "0 0\n";

TEST(DbvToRawMod, LinesFillRowsAndColumns) {
  TempDir dir;
  WriteFile(dir / "L.DBV", kTwoLines);
  ASSERT_EQ(DbvToRawMod(nullptr, (dir / "L.DBV").c_str(), (dir / "MOD.IMX").c_str(), 5, -1), 0);
  EXPECT_EQ(Band(dir / "MOD.IMX", 1), (Rows{100, 150, 200, 75, 102.5f, 130, 50, 55, 60}));
  EXPECT_EQ(ReadFile(dir / "MOD.IMX"),
            "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : DEM \nFecha_Img   :  \n"
            "Sensor      : SNDEF \nTipo_Datos  : REAL \nColumnas    : 3 \nFilas       : 3 \n"
            "Nbandas     : 1 \nBanda1      : MOD\nSis_Ref.    : RNDEF \nTipo_Coord. : PLANAS \n"
            "Unidad      : METRO \nMin.X       :        0.000 \nMax.X       :       15.000 \n"
            "Min.Y       :       -5.000 \nMax.Y       :       10.000 \n");
  // The band is written to a .RAW file named after the header and placed beside it.
  EXPECT_TRUE(std::filesystem::exists(dir / "MOD.RAW"));
}

TEST(DbvToRawMod, InnerVerticesMoveAndZeroIsEmpty) {
  TempDir dir;
  // A line at height 0 leaves its cells empty: the rows take the default.
  WriteFile(dir / "Z.DBV", "RNDEF 0 10 0 10 1 1\n1 2\n0 0 0\n10 0 0\n0 0\n");
  ASSERT_EQ(DbvToRawMod(nullptr, (dir / "Z.DBV").c_str(), (dir / "Z.IMX").c_str(), 5, -7), 0);
  // All nine cells take the default, -7.
  EXPECT_EQ(Band(dir / "Z.IMX", 1), Rows(9, -7));
  // Without the end mark the file ends the list; the inner vertex (5, 5, 10) is moved to
  // (4.99999, 4.99999, 9.99999), which lands in cell (0, 1) instead of (1, 1).
  WriteFile(dir / "V.DBV", "RNDEF 0 10 0 10 1 1\n1 3\n0 10 20\n5 5 10\n10 0 30\n");
  ASSERT_EQ(DbvToRawMod(nullptr, (dir / "V.DBV").c_str(), (dir / "V.IMX").c_str(), 5, -7), 0);
  const Rows grid = Band(dir / "V.IMX", 1);
  EXPECT_EQ(grid[0], 20);
  EXPECT_FLOAT_EQ(grid[1 * 3 + 0], 9.99999f);
  EXPECT_EQ(grid[2 * 3 + 2], 30);
}

TEST(DbvToRawMod, MalformedFilesAndNames) {
  TempDir dir;
  // Every parse failure returns 52, including a vertex count that is negative or larger than the
  // vertices present. An empty extent gives 69. Sides far longer than the grid still succeed.
  const struct {
    const char* what;
    std::string text;
    int code;
  } cases[] = {
      {"empty", "", 52},
      {"short header", "RNDEF 0 10 0\n", 52},
      {"word for a number", "RNDEF 0 10 0 10 1 1\n1 2\n0 0 x\n", 52},
      {"vertices missing", "RNDEF 0 10 0 10 1 1\n1 3\n0 0 1\n1 1 1\n", 52},
      {"count negative", "RNDEF 0 10 0 10 1 1\n1 -2\n0 0 1\n", 52},
      {"overlong token", "RNDEF 0 10 0 10 1 1\n1 2\n" + std::string(100, '1') + " 0 1\n", 52},
      {"huge count, one vertex", "RNDEF 0 10 0 10 1 1\n1 4000000000\n0 0 1\n", 52},
      {"no extent", "RNDEF 0 -10 0 10 1 1\n0 0\n", 69},
      {"sides far longer than the grid", "RNDEF 0 10 0 10 1 1\n1 2\n-1e17 5 1\n1e17 5 2\n0 0\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "B.DBV", c.text);
    EXPECT_EQ(DbvToRawMod(nullptr, (dir / "B.DBV").c_str(), (dir / "B.IMX").c_str(), 5, 0), c.code);
    // A header exists only after a success; both outputs are removed so each case starts from a
    // clean directory.
    EXPECT_EQ(std::filesystem::exists(dir / "B.IMX"), c.code == 0);
    std::filesystem::remove(dir / "B.IMX");
    std::filesystem::remove(dir / "B.RAW");
  }
  WriteFile(dir / "L.DBV", kTwoLines);
  WriteFile(dir / "L.RAW", kTwoLines);
  const std::string in = dir / "L.DBV";
  // A missing input gives 16. An output name that is too long, is the same as the input, or whose
  // raw band would be the input file (L.RAW beside L.IMX) gives 15.
  EXPECT_EQ(DbvToRawMod(nullptr, (dir / "NONE.DBV").c_str(), (dir / "O.IMX").c_str(), 5, 0), 16);
  EXPECT_EQ(DbvToRawMod(nullptr, in.c_str(), (dir / "TOOLONGNAME.IMX").c_str(), 5, 0), 15);
  EXPECT_EQ(DbvToRawMod(nullptr, in.c_str(), in.c_str(), 5, 0), 15);
  EXPECT_EQ(DbvToRawMod(nullptr, (dir / "L.RAW").c_str(), (dir / "L.IMX").c_str(), 5, 0), 15);
  EXPECT_EQ(DbvToRawMod(nullptr, in.c_str(), (dir / "O.IMX").c_str(), 0, 0), 69);
  // The refused call leaves L.RAW unchanged.
  EXPECT_EQ(ReadFile(dir / "L.RAW"), kTwoLines);
}

}  // namespace
}  // namespace kel::test
