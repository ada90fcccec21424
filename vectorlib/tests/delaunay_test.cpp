/*
 * Tests the triangulation path. SetQuiktri reads a DBV of points and writes either triangles as
 * closed four-vertex polygons (mode 0) or edges as two-vertex lines (mode 1), with an optional
 * maximum side. SetDbvforTri thins points by distance, extent, height window and slope before
 * triangulating. Triangulate and SortByXY are checked at a lower level, where the radix sort must
 * give the same order as the merge sort. Where points coincide, only the first in that sorted
 * order becomes a vertex, and both the triangulation and the thinning depend on this. Output files
 * are either compared byte for byte or reloaded with LoadDbv and counted by kind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "fixtures.h"
#include "kel/triangulate.h"
#include "sortxy.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// Header the triangulation writers put out for these inputs, in their own indented layout that
// differs from GrabaVec's.
const char kHead[] = "  RNDEF\n        0.000      100.000\n        0.000      100.000\n"
                     "        1.000        1.000\n";

TEST(SetQuiktri, WritesTheTrianglesByteForByte) {
  TempDir dir;
  // With A(0,0), B(10,0), C(0,10) and D(11,11), the network is triangles ABC and BCD, numbered
  // from 1, each closed by repeating its first vertex.
  WriteFile(dir / "P.DBV", PointsDbv({{0, 0, 1}, {10, 0, 2}, {0, 10, 3}, {11, 11, 4.25}}));
  ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "T.DBV").c_str(), 0, 0), 0);
  EXPECT_EQ(ReadFile(dir / "T.DBV"),
            std::string(kHead) +
                " 1  4\n        0.000        0.000        1.000\n       10.000        0.000        2.000\n"
                "        0.000       10.000        3.000\n        0.000        0.000        1.000\n"
                " 2  4\n       10.000        0.000        2.000\n        0.000       10.000        3.000\n"
                "       11.000       11.000        4.250\n       10.000        0.000        2.000\n"
                " 0 0\n");
  // Edges are listed from each point in input order, walking counter-clockwise from the
  // first edge the point received (A-C joins the left pair before the halves merge).
  ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "E.DBV").c_str(), 1, 0), 0);
  // Five edges for four points and two triangles: AC, AB, BD, BC and CD, each written as its own
  // line entity.
  EXPECT_EQ(ReadFile(dir / "E.DBV"),
            std::string(kHead) +
                " 1  2\n        0.000        0.000        1.000\n        0.000       10.000        3.000\n"
                " 2  2\n        0.000        0.000        1.000\n       10.000        0.000        2.000\n"
                " 3  2\n       10.000        0.000        2.000\n       11.000       11.000        4.250\n"
                " 4  2\n       10.000        0.000        2.000\n        0.000       10.000        3.000\n"
                " 5  2\n        0.000       10.000        3.000\n       11.000       11.000        4.250\n"
                " 0 0\n");
  // The written network reads back as closed triangles.
  Vec tri = LoadDbv(dir / "T.DBV");
  // Two closed triangles read back as two polygons.
  EXPECT_EQ(tri->NumPol, 2u);
}

TEST(SetQuiktri, SmallAndDegenerateInputs) {
  struct Case {
    const char* what;
    std::vector<Xyz> points;
    std::size_t triangles, edges;
  };
  const Case cases[] = {
      {"one vertex", {{5, 5, 1}}, 0, 0},
      {"two vertices", {{5, 5, 1}, {6, 5, 1}}, 0, 1},
      {"three collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 0, 2},
      {"all on one vertical line", {{3, 0, 0}, {3, 4, 0}, {3, 1, 0}, {3, 9, 0}, {3, 2, 0}}, 0, 4},
      {"three turning left", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, 3},
      {"three turning right", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 1, 3},
      {"a triangle around a point", {{0, 0, 0}, {10, 0, 0}, {5, 9, 0}, {5, 3, 0}}, 3, 6},
      {"coincident points count once", {{0, 0, 0}, {10, 0, 0}, {0, 0, 7}, {0, 10, 0}, {10, 0, 1}}, 1, 3},
      {"float rounding makes them coincide", {{0, 0, 0}, {4449280.1, 0, 0}, {4449280.2, 0, 0}, {4449281, 9, 0}}, 1, 3},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The extent is widened to 5e6 so the large coordinates fit, and the maximum side of 1e9 drops
    // no triangle.
    WriteFile(dir / "P.DBV", PointsDbv(c.points, 0, 5e6));
    ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "T.DBV").c_str(), 0, 1e9), 0);
    ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "E.DBV").c_str(), 1, 1e9), 0);
    const std::string t = ReadFile(dir / "T.DBV");
    if (c.triangles == 0) {
      EXPECT_EQ(t.substr(t.size() - 6), "\n 0 0\n");
      // With no triangle the file holds only the four header lines and the end mark, five line
      // breaks in all.
      EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 5);
    } else {
      EXPECT_EQ(LoadDbv(dir / "T.DBV")->NumPol, c.triangles);
    }
    if (c.edges > 0) {
      EXPECT_EQ(LoadDbv(dir / "E.DBV")->NumLin, static_cast<int32_t>(c.edges));
    }
  }
}

TEST(SetQuiktri, TheSurvivingDuplicateIsTheFirstInSortedOrder) {
  // Of two points at (0, 0) the sort puts the one from the right half first: the
  // triangle carries its Z.
  TempDir dir;
  // The merge sort splits the four inputs into halves {0, 1} and {2, 3}; (0, 0, 5) from the right
  // half comes first, so its Z is the one kept.
  WriteFile(dir / "P.DBV", PointsDbv({{0, 0, 1}, {10, 0, 0}, {0, 0, 5}, {0, 10, 0}}));
  ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "T.DBV").c_str(), 0, 0), 0);
  Vec t = LoadDbv(dir / "T.DBV");
  ASSERT_EQ(t->NumEnt, 1u);
  EXPECT_EQ(t->Id[0], 1u);
  EXPECT_EQ(Vertices(*t, 0)[1], (Xyz{0, 0, 5}));
}

TEST(SetQuiktri, MaximumSide) {
  TempDir dir;
  // A fan whose far triangle is long: a given maximum side leaves a gap in the numbering.
  WriteFile(dir / "P.DBV", PointsDbv({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2.5, 0}, {40, 1, 0}}));
  ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "T.DBV").c_str(), 0, 10), 0);
  Vec t = LoadDbv(dir / "T.DBV");
  ASSERT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "ALL.DBV").c_str(), 0, 100), 0);
  Vec all = LoadDbv(dir / "ALL.DBV");
  // Identifiers keep their place in the full list: the kept ones are exactly those of
  // the triangles whose sides are all 10 or shorter.
  std::vector<uint32_t> expected;
  for (uint32_t e = 0; e < all->NumEnt; ++e) {
    const auto v = Vertices(*all, e);
    bool short_sides = true;
    for (int k = 0; k < 3; ++k) {
      // Vertices returns the closing vertex as a fourth entry, so k + 1 up to 3 covers all three
      // sides.
      short_sides &= std::hypot(v[k][0] - v[k + 1][0], v[k][1] - v[k + 1][1]) <= 10;
    }
    if (short_sides) expected.push_back(all->Id[e]);
  }
  // Triangles are not renumbered after the longer ones are dropped, so the kept identifiers skip
  // numbers.
  EXPECT_EQ(std::vector<uint32_t>(t->Id, t->Id + t->NumEnt), expected);
  EXPECT_LT(t->NumEnt, all->NumEnt);
  // Without dropping, identifiers run from 1 to the count.
  EXPECT_EQ(all->Id[all->NumEnt - 1], all->NumEnt);

  // A regular grid: four deviations stay below the mean, so three times the longest side
  // keeps every triangle.
  std::vector<Xyz> grid;
  for (int i = 0; i < 6; ++i) {
    // Odd rows are shifted by 5 and rows are 8.66 apart, so the grid forms nearly equilateral
    // triangles with sides of 10.
    for (int j = 0; j < 5; ++j) grid.push_back({i * 10.0 + (j % 2) * 5, j * 8.66, 0});
  }
  WriteFile(dir / "G.DBV", PointsDbv(grid));
  ASSERT_EQ(SetQuiktri((dir / "G.DBV").c_str(), (dir / "GA.DBV").c_str(), 0, 0), 0);
  ASSERT_EQ(SetQuiktri((dir / "G.DBV").c_str(), (dir / "GB.DBV").c_str(), 0, 1e6), 0);
  // Mode 0 with maximum side 0 must give the same file as with a side no triangle reaches.
  EXPECT_EQ(ReadFile(dir / "GA.DBV"), ReadFile(dir / "GB.DBV"));
}

TEST(SetQuiktri, FailureCodes) {
  TempDir dir;
  WriteFile(dir / "P.DBV", PointsDbv({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // A single closed polygon, which SetQuiktri does not take as points.
  WriteFile(dir / "POL.DBV", "RNDEF 0 1 0 1 1 1\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 0\n0 0\n");
  WriteFile(dir / "NONE.DBV", "RNDEF 0 1 0 1 1 1\n5 0\n0 0\n");
  struct Case { const char* what; std::string in; int lados; double side; int code; };
  const Case cases[] = {
      {"every entity a polygon", dir / "POL.DBV", 0, 0, 83},
      {"no vertices", dir / "NONE.DBV", 0, 0, 69},
      {"negative maximum side", dir / "P.DBV", 0, -5, 69},
      {"mode 2", dir / "P.DBV", 2, 0, 69},
      {"missing input", dir / "GONE.DBV", 0, 0, 16},
      {"bad input name", dir / "P.TXT", 0, 0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetQuiktri(c.in.c_str(), (dir / "OUT.DBV").c_str(), c.lados, c.side), c.code);
    // No failing call leaves an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.DBV"));
  }
  // An output path inside a directory that does not exist fails with 16.
  EXPECT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "no/OUT.DBV").c_str(), 0, 0), 16);
}

TEST(SetDbvforTri, KeepsAndDropsPoints) {
  struct Case {
    const char* what;
    std::vector<Xyz> points;
    int32_t dist_min, slope_max, z_min, z_max;
    std::vector<Xyz> kept;  // in sorted order
  };
  const Case cases[] = {
      {"DistMin 3 means half a unit", {{10, 10, 5}, {10.4, 10, 5}, {10.6, 10, 5}, {30, 30, 5}}, 3, 100, 0, 100,
       {{10, 10, 5}, {10.6, 10, 5}, {30, 30, 5}}},
      {"DistMin 20 means two units", {{10, 10, 5}, {11.9, 10, 5}, {12, 10, 5}, {30, 30, 5}}, 20, 100, 0, 100,
       {{10, 10, 5}, {12, 10, 5}, {30, 30, 5}}},
      {"the extent is closed", {{0, 10, 5}, {100, 10, 5}, {100.5, 20, 5}, {50, -1, 5}, {50, 100, 5}}, 0, 100, 0, 100,
       {{0, 10, 5}, {50, 100, 5}, {100, 10, 5}}},
      {"the Z window is closed", {{10, 10, 20}, {20, 10, 20.001}, {30, 10, -1}, {40, 10, 0}}, 0, 10000, 0, 20,
       {{10, 10, 20}, {40, 10, 0}}},
      {"steep against two points stays", {{40, 40, 0}, {40, 60, 0}, {50, 50, 100}, {90, 90, 0}}, 0, 60, -10, 1000,
       {{40, 40, 0}, {40, 60, 0}, {50, 50, 100}, {90, 90, 0}}},
      {"steep against three points goes", {{40, 40, 0}, {40, 50, 0}, {40, 60, 0}, {50, 50, 100}}, 0, 60, -10, 1000,
       {{40, 40, 0}, {40, 50, 0}, {40, 60, 0}}},
      {"coincident points: the first in sorted order stays", {{5, 5, 1}, {9, 9, 0}, {5, 5, 2}, {70, 9, 0}}, 0, 10000, 0, 100,
       {{5, 5, 2}, {9, 9, 0}, {70, 9, 0}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "P.DBV", PointsDbv(c.points));
    uint32_t total = 0, selected = 0;
    // The last pointer is the progress window; null means no progress messages.
    ASSERT_EQ(SetDbvforTri((dir / "P.DBV").c_str(), (dir / "S.DBV").c_str(), c.dist_min, c.slope_max,
                           c.z_min, c.z_max, &total, &selected, nullptr), 0);
    EXPECT_EQ(total, c.points.size());
    EXPECT_EQ(selected, c.kept.size());
    Vec out = LoadDbv(dir / "S.DBV");
    std::vector<Xyz> kept;
    for (uint32_t e = 0; e < out->NumEnt; ++e) {
      // Kept points are renumbered from 1 in sorted order.
      EXPECT_EQ(out->Id[e], e + 1);
      kept.push_back(Vertices(*out, e)[0]);
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(SetDbvforTri, LayoutCodesAndProgress) {
  TempDir dir;
  WriteFile(dir / "P.DBV", PointsDbv({{1, 2, 3}, {4, 5, 6.5}, {7, 8, 9}, {20, 20, 9}}));
  RecordingSink sink;
  uint32_t total = 0, selected = 0;
  ASSERT_EQ(SetDbvforTri((dir / "P.DBV").c_str(), (dir / "S.DBV").c_str(), 0, 10000, 0, 100,
                         &total, &selected, sink.wnd()), 0);
  // Each kept point is written as its own one-vertex entity.
  EXPECT_EQ(ReadFile(dir / "S.DBV"),
            std::string(kHead) +
                " 1  1\n        1.000        2.000        3.000\n"
                " 2  1\n        4.000        5.000        6.500\n"
                " 3  1\n        7.000        8.000        9.000\n"
                " 4  1\n       20.000       20.000        9.000\n"
                " 0 0\n");
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);

  // Polygons are taken apart into points.
  WriteFile(dir / "POL.DBV", "RNDEF 0 100 0 100 1 1\n1 4\n0 0 0\n10 0 0\n0 10 0\n0 0 0\n2 1\n50 50 1\n0 0\n");
  ASSERT_EQ(SetDbvforTri((dir / "POL.DBV").c_str(), (dir / "S2.DBV").c_str(), 0, 10000, 0, 100,
                         &total, &selected, nullptr), 0);
  EXPECT_EQ(total, 5u);
  EXPECT_EQ(selected, 4u);

  // The same four points, but with a narrower extent given to PointsDbv.
  WriteFile(dir / "NARROW.DBV", PointsDbv({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, 0, 4.9));
  EXPECT_EQ(SetDbvforTri((dir / "NARROW.DBV").c_str(), (dir / "X.DBV").c_str(), 0, 0, 0, 0,
                         &total, &selected, nullptr), 69);
  // Three points are too few and give 41.
  WriteFile(dir / "FEW.DBV", PointsDbv({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  EXPECT_EQ(SetDbvforTri((dir / "FEW.DBV").c_str(), (dir / "X.DBV").c_str(), 0, 0, 0, 0,
                         &total, &selected, nullptr), 41);
  RecordingSink stop;
  // Stopping at the first progress message cancels with 66 and no output file is created.
  stop.stop_at_progress = 0;
  EXPECT_EQ(SetDbvforTri((dir / "P.DBV").c_str(), (dir / "X.DBV").c_str(), 0, 10000, 0, 100,
                         &total, &selected, stop.wnd()), 66);
  EXPECT_FALSE(std::filesystem::exists(dir / "X.DBV"));
}

}  // namespace
}  // namespace kel::test

namespace kel::test {
namespace {

TEST(Triangulate, TheFirstOfCoincidentPointsInTheMergeSortTakesPart) {
  // Of coincident points only the first in SortByXY's order is a vertex (the order the
  // thinning keeps too), and the lists come out by first index.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(-20, 20);
  std::vector<TriPoint> pts;
  for (int i = 0; i < 3000; ++i) {
    const float x = coord(rng) * 0.5f, y = coord(rng) * 0.5f;
    pts.push_back({x == 0 && i % 2 ? -0.0f : x, y, static_cast<float>(i)});
  }
  const std::vector<uint32_t> order = SortByXY(pts);
  std::set<uint32_t> first;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TriPoint &p = pts[order[k]];
    // A point is first in its run when its X or Y differs from the point just before it in sorted
    // order.
    if (k == 0 || p.x != pts[order[k - 1]].x || p.y != pts[order[k - 1]].y) first.insert(order[k]);
  }
  TriNetwork net;
  ASSERT_EQ(Triangulate(pts, net), 0);
  std::set<uint32_t> used;
  for (const auto& t : net.triangles) used.insert(t.begin(), t.end());
  EXPECT_EQ(used, first);
  for (std::size_t k = 1; k < net.triangles.size(); ++k) {
    // Triangles, and then edges, come out in order of their first vertex index.
    ASSERT_LE(net.triangles[k - 1][0], net.triangles[k][0]);
  }
  for (std::size_t k = 1; k < net.edges.size(); ++k) ASSERT_LE(net.edges[k - 1][0], net.edges[k][0]);
}

TEST(SortByXY, TheRadixSortWithReplayedRunsGivesTheMergeSortsOrder) {
  // Coincident points are where the two sorts could differ: the merge sort's order of a
  // run depends on where the run's points and those sorting after them sit in the input.
  struct Case {
    const char* what;
    std::size_t n;
    int values;       // coordinates drawn from this many values
    int repeats;      // inputs tried
  };
  const Case kCases[] = {
      {"tiny inputs, two values", 9, 2, 400},
      {"small inputs, mostly coincident", 70, 3, 200},
      {"medium inputs, many runs", 2000, 30, 20},
      {"a large input, few coincident points", 200000, 4000, 1},
      {"one run holding every point", 3000, 1, 1},
  };
  std::mt19937 rng(11);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::uniform_int_distribution<int> value(0, c.values - 1);
    for (int repeat = 0; repeat < c.repeats; ++repeat) {
      // Input sizes run from 1 to n, and values / 3 is subtracted from X to give negative
      // coordinates.
      std::vector<TriPoint> pts(1 + rng() % c.n);
      for (auto& p : pts) {
        // Zero in both signs, negative and positive coordinates.
        const int vx = value(rng), vy = value(rng);
        p = {vx == 0 && rng() % 2 ? -0.0f : static_cast<float>(vx - c.values / 3),
             static_cast<float>(vy) * 0.5f, 0};
      }
      const auto fast = vec::SortPointsByXY(pts), reference = vec::MergeSortPointsByXY(pts);
      ASSERT_EQ(fast.size(), reference.size());
      for (std::size_t k = 0; k < fast.size(); ++k) {
        // The two sorts must agree on the index at every position, not only on the coordinates.
        ASSERT_EQ(fast[k].index, reference[k].index) << "position " << k << " of " << fast.size();
      }
    }
  }
}

}  // namespace
}  // namespace kel::test
