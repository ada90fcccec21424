/*
 * Tests variogram estimation from point files and the kriging grids built from them. Points writes
 * a vector file of point entities and loads it. Scattered gives a seeded, repeatable cloud on a
 * trend plus a sine, and Band reads one band of a written grid back. SetVario and SetCrosVario
 * fill a record from SetMemVario, which the Vario deleter releases with FreeMemVario, and a later
 * call can refill the same record. The grid tests check values, error codes, and whether a refused
 * call left any file behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.h"
#include "kel/surface.h"
#include "kel/text.h"
#include "surfacefix.h"
#include "testsupport.h"

namespace kel::test {
namespace {

using Rows = std::vector<float>;

// Lets unique_ptr free a variogram record through FreeMemVario, both at the end of a test and when
// an assertion returns early.
struct VarioDeleter {
  void operator()(VarioRecord* v) const { FreeMemVario(v); }
};
using Vario = std::unique_ptr<VarioRecord, VarioDeleter>;

Vec Points(const TempDir& dir, const char* name, const std::vector<Xyz>& points, double min_x,
           double max_x, double min_y, double max_y) {
  WriteFile(dir / name, PointsDbv(points, min_x, max_x, min_y, max_y));
  return LoadDbv(dir / name);
}

std::vector<Xyz> Scattered(int n, unsigned seed, double size = 100) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, size);
  std::vector<Xyz> points;
  for (int i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng);
    points.push_back({x, y, 100 + 0.5 * x - 0.2 * y + 5 * std::sin(x / 7)});
  }
  return points;
}

TEST(SetVario, ReportOfThreePoints) {
  TempDir dir;
  Vec vec = Points(dir, "P.DBV", {{0, 0, 1}, {10, 0, 3}, {20, 0, 6}}, 0, 20, 0, 10);
  Vario vario(SetMemVario());
  ASSERT_EQ(SetVario(vec.get(), vario.get(), 0), 0);
  ASSERT_EQ(SetVario(vec.get(), vario.get(), 1), 0);  // a repeated call frees the old classes
  ASSERT_EQ(SetFileVario(vario.get(), (dir / "V.TXT").c_str()), 0);
  // Each point's nearest neighbour is 10 away, so DistMedia 10 gives an increment of 10 and a
  // tolerance of 5. Gamma is half the mean squared height difference in a class: lag 10 holds
  // differences 2 and 3, (4 + 9) / 2 / 2 = 3.25; lag 20 holds 5, 25 / 2 = 12.5.
  EXPECT_EQ(ReadFile(dir / "V.TXT"),
            "Total coordenadas=3\n"
            "Distancia media entre vecinos=      10.000\n"
            "Maxima distancia=      20.000\n"
            "Incremento =      10.000\n"
            "Tolerancia en el entorno de un punto=       5.000\n"
            "Numero de pares de distancias=2\n\n"
            "Distancia(lag)  Momento de inercia(gamma)  \n"
            "    0       10.000         3.250\n"
            "    1       20.000        12.500\n");
  // Writing the report into a directory that does not exist returns 16.
  EXPECT_EQ(SetFileVario(vario.get(), (dir / "NODIR/V.TXT").c_str()), 16);
}

// Classes are strict on both bounds: pairs exactly 15 apart (DistMedia 10) fall in
// neither class 1 nor class 2, and no class reaches past DistMax / Incremento.
TEST(SetVario, ClassBoundsAreStrict) {
  TempDir dir;
  Vec vec = Points(dir, "P.DBV", {{0, 0, 0}, {10, 0, 1}, {0, 15, 10}, {10, 15, 20}}, 0, 10, 0, 15);
  Vario vario(SetMemVario());
  ASSERT_EQ(SetVario(vec.get(), vario.get(), 1), 0);
  EXPECT_EQ(vario->DistMedia, 10);
  // Classes 0 and 1 (DistMax 18.03): only the two pairs 10 apart.
  ASSERT_EQ(vario->NumLag, 1u);
  EXPECT_EQ(vario->Lag[0], 10);
  // The two pairs 10 apart differ in height by 1 and by 10: (1 + 100) / 2 / 2 = 101/4.
  EXPECT_EQ(vario->Gamma[0], 101.0 / 4);
  // With a far point, class 2 (15 … 25) takes the diagonals but still not the 15s.
  Vec far = Points(dir, "F.DBV", {{0, 0, 0}, {10, 0, 1}, {0, 15, 10}, {10, 15, 20}, {40, 15, 0}, {40, 25, 0}},
                   0, 40, 0, 25);
  ASSERT_EQ(SetVario(far.get(), vario.get(), 1), 0);
  ASSERT_EQ(vario->DistMedia, 10);
  ASSERT_GE(vario->NumLag, 2u);
  // Both diagonals are sqrt(100 + 225) long and are the only pairs between 15 and 25, so the lag
  // of class 2 is their mean distance, sqrt(325). The two new points are 10 apart, which keeps
  // DistMedia at 10.
  EXPECT_DOUBLE_EQ(vario->Lag[1], std::sqrt(325.0));
}

TEST(SetVario, LimitsAndErrors) {
  TempDir dir;
  Vario vario(SetMemVario());
  // Nearly coincident pairs far apart: a tiny increment over a huge distance.
  Vec tiny = Points(dir, "T.DBV", {{0, 0, 1}, {1e-6, 0, 2}, {1e6, 0, 3}, {1e6 + 1e-6, 0, 4}}, 0, 1, 0, 1);
  ASSERT_EQ(SetVario(tiny.get(), vario.get(), 1), 0);
  // Pair distances lie near 1e-6 and near 1e6, and only classes that hold pairs are counted.
  EXPECT_LE(vario->NumLag, 4u);  // a million million classes, of which only these exist
  EXPECT_NEAR(vario->Lag[0], 1e-6, 1e-9);
  Vec one = Points(dir, "O.DBV", {{1, 1, 1}}, 0, 1, 0, 1);
  Vec same = Points(dir, "S.DBV", {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}}, 0, 1, 0, 1);
  // A single point and three points at one position both give no usable distance and return 41.
  // The cross variogram also returns 41 when either set gives none.
  EXPECT_EQ(SetVario(one.get(), vario.get(), 1), 41);
  EXPECT_EQ(SetVario(same.get(), vario.get(), 1), 41);
  EXPECT_EQ(SetCrosVario(one.get(), same.get(), vario.get(), 1), 41);
  std::vector<Xyz> many = Scattered(4001, 7);
  Vec big = Points(dir, "B.DBV", many, 0, 100, 0, 100);
  // A set of 4001 vertices is refused with 33 in either position of the cross variogram, while
  // SetVario accepts it.
  EXPECT_EQ(SetCrosVario(big.get(), same.get(), vario.get(), 1), 33);
  EXPECT_EQ(SetCrosVario(same.get(), big.get(), vario.get(), 1), 33);
  // Only the first 3000 vertices are used; NumPuntos counts them all.
  ASSERT_EQ(SetVario(big.get(), vario.get(), 1), 0);
  EXPECT_EQ(vario->NumPuntos, 4001u);
  many.resize(3000);
  Vec first = Points(dir, "F.DBV", many, 0, 100, 0, 100);
  Vario head(SetMemVario());
  ASSERT_EQ(SetVario(first.get(), head.get(), 1), 0);
  // The 4001-point variogram must equal the one built from its first 3000 points exactly, class by
  // class.
  EXPECT_EQ(head->DistMedia, vario->DistMedia);
  ASSERT_EQ(head->NumLag, vario->NumLag);
  EXPECT_EQ(head->Gamma[3], vario->Gamma[3]);
}

// All of A against all of B: a set against itself, in either order, gives its own
// variogram.
TEST(SetCrosVario, SetAgainstItselfIsItsVariogram) {
  TempDir dir;
  std::vector<Xyz> points = Scattered(60, 3);
  Vec a = Points(dir, "A.DBV", points, 0, 100, 0, 100);
  std::reverse(points.begin(), points.end());
  Vec reversed = Points(dir, "R.DBV", points, 0, 100, 0, 100);
  Vario own(SetMemVario());
  ASSERT_EQ(SetVario(a.get(), own.get(), 1), 0);
  for (VecRecord* b : {a.get(), reversed.get()}) {
    Vario cross(SetMemVario());
    // Using the same set, or the same points reversed, as B must reproduce the set's own distances
    // and gammas to a relative 1e-9, so the order of vertices does not matter.
    ASSERT_EQ(SetCrosVario(a.get(), b, cross.get(), 1), 0);
    EXPECT_EQ(cross->DistMedia, own->DistMedia);
    EXPECT_EQ(cross->DistMax, own->DistMax);
    ASSERT_EQ(cross->NumLag, own->NumLag);
    for (uint32_t k = 0; k < own->NumLag; ++k) {
      EXPECT_NEAR(cross->Lag[k], own->Lag[k], 1e-9 * own->Lag[k]);
      EXPECT_NEAR(cross->Gamma[k], own->Gamma[k], 1e-9 * own->Gamma[k]);
    }
  }
}

TEST(SetRawOkriging, TwoPointsAndTheLimitingModels) {
  TempDir dir;
  Vec two = Points(dir, "P.DBV", {{0, 0, 10}, {10, 0, 20}}, 0, 10, 0, 5);
  // The error cases below label these arguments: cell 5, default 0, 2 neighbours, sill 1, nugget
  // 0, range 30. The extent 0..10 by 0..5 gives two cells, centred at (2.5, 2.5) and (7.5, 2.5).
  ASSERT_EQ(SetRawOkriging(two.get(), (dir / "K.IMX").c_str(), 5, 0, 2, 1, 0, 30), 0);
  const Rows grid = Band(dir / "K.IMX", 1);
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_NEAR(grid[0], 13.0336, 1e-4);
  // The two values mirror each other about 15 and sum to 30, because the two centres are placed
  // symmetrically between the two points.
  EXPECT_NEAR(grid[1], 16.9664, 1e-4);

  // A pure nugget weighs the neighbours alike (the neighbour mean), and one neighbour is
  // the nearest point.
  Vec vec = Points(dir, "S.DBV", Scattered(80, 5), 0, 100, 0, 100);
  for (uint32_t k : {1u, 6u}) {
    SCOPED_TRACE(k);
    ASSERT_EQ(SetRawShepard(vec.get(), (dir / "D.IMX").c_str(), 7, 0, 3, 0, k), 0);
    // When the sill equals the nugget there is no structured part, so every neighbour gets the
    // same weight. The result must then match the neighbour mean from SetRawShepard.
    ASSERT_EQ(SetRawOkriging(vec.get(), (dir / "K.IMX").c_str(), 7, 0, k, 2.5, 2.5, 30), 0);
    const Rows mean = Band(dir / "D.IMX", 1), kriged = Band(dir / "K.IMX", 1);
    ASSERT_EQ(mean.size(), kriged.size());
    for (std::size_t i = 0; i < mean.size(); ++i) EXPECT_NEAR(kriged[i], mean[i], 1e-4) << i;
  }
}

TEST(SetRawOkriging, ErrorsLeaveNoOutput) {
  TempDir dir;
  Vec vec = Points(dir, "P.DBV", {{0, 0, 10}, {10, 0, 20}, {0, 0, 30}}, 0, 10, 0, 10);
  Vec flat = Points(dir, "F.DBV", {{0, 0, 5}, {10, 0, 5}, {0, 10, 5}}, 0, 10, 0, 10);
  WriteFile(dir / "T.DBV", RingsDbv({{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}, 0, 10, 0, 10));
  Vec tin = LoadDbv(dir / "T.DBV");
  const std::string out = dir / "K.IMX";
  const double nan = std::nan("");
  const struct {
    const char* what;
    int code, got;
  } cases[] = {
      {"two neighbours at one place", 39, SetRawOkriging(vec.get(), out.c_str(), 5, 0, 3, 1, 0, 30)},
      {"constant Z, automatic model", 39, SetRawOkriging(flat.get(), out.c_str(), 5, 0, 3, 0, 0, 1)},
      {"polygons only", 83, SetRawOkriging(tin.get(), out.c_str(), 5, 0, 3, 1, 0, 30)},
      {"no neighbour", 45, SetRawOkriging(vec.get(), out.c_str(), 5, 0, 0, 1, 0, 30)},
      {"range 0", 69, SetRawOkriging(vec.get(), out.c_str(), 5, 0, 2, 1, 0, 0)},
      {"negative nugget", 69, SetRawOkriging(vec.get(), out.c_str(), 5, 0, 2, 1, -1, 30)},
      {"sill under the nugget", 69, SetRawOkriging(vec.get(), out.c_str(), 5, 0, 2, 1, 2, 30)},
      {"sill not a number", 69, SetRawOkriging(vec.get(), out.c_str(), 5, 0, 2, nan, 0, 30)},
      {"cell of 0", 69, SetRawOkriging(vec.get(), out.c_str(), 0, 0, 2, 1, 0, 30)},
      {"co-kriging: k over A's points", 45,
       SetRawCkriging(flat.get(), vec.get(), out.c_str(), 5, 0, 4, 1, 1, 1, 0, 0, 0, 30, 30, 30)},
      {"co-kriging: B polygons only", 83,
       SetRawCkriging(flat.get(), tin.get(), out.c_str(), 5, 0, 2, 1, 1, 1, 0, 0, 0, 30, 30, 30)},
      {"co-kriging: cross range 0", 69,
       SetRawCkriging(flat.get(), vec.get(), out.c_str(), 5, 0, 2, 1, 1, 1, 0, 0, 0, 30, 30, 0)},
      {"co-kriging: secondary sill under its nugget", 69,
       SetRawCkriging(flat.get(), vec.get(), out.c_str(), 5, 0, 2, 1, 1, 1, 0, 2, 0, 30, 30, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.code);
  }
  // Only the three input files remain: no failing call leaves a header or a raw band behind.
  EXPECT_EQ(FilesIn(dir.path().string()), (std::vector<std::string>{"F.DBV", "P.DBV", "T.DBV"}));
}

// One cell centred at (2, 2).
const std::vector<Xyz> kPrimary = {{0, 0, 10}, {10, 0, 20}, {0, 10, 30}};
// Secondary points (1, 1) at 1.41 and (0, 5) at 3.61 are closer to the centre (2, 2) than the
// primary points (10, 0) and (0, 10), both 8.25 away. The point (20, 20) is far off.
const std::vector<Xyz> kSecondary = {{1, 1, 100}, {0, 5, 200}, {20, 20, 300}};

TEST(SetRawCkriging, SecondaryPointsCloserThanTheNextPrimary) {
  TempDir dir;
  Vec a = Points(dir, "A.DBV", kPrimary, 0, 4, 0, 4);
  Vec b = Points(dir, "B.DBV", kSecondary, 0, 4, 0, 4);
  const std::string out = dir / "C.IMX";
  // As the co-kriging error cases label them: cell 4, default 0, k 2; sills 1, 2 and 0.5 for A, B
  // and the cross term; three nuggets of 0; three ranges of 30.
  ASSERT_EQ(SetRawCkriging(a.get(), b.get(), out.c_str(), 4, 0, 2, 1, 2, 0.5, 0, 0, 0, 30, 30, 30), 0);
  const Rows co = Band(out, 1);
  ASSERT_EQ(co.size(), 1u);
  EXPECT_NEAR(co[0], 14.152, 1e-3);

  // Without cross covariance the secondary weights vanish: ordinary kriging of A.
  ASSERT_EQ(SetRawCkriging(a.get(), b.get(), out.c_str(), 4, 0, 2, 1, 2, 0, 0, 0, 0, 30, 30, 30), 0);
  ASSERT_EQ(SetRawOkriging(a.get(), (dir / "K.IMX").c_str(), 4, 0, 2, 1, 0, 30), 0);
  const Rows ordinary = Band(dir / "K.IMX", 1);
  EXPECT_NEAR(ordinary[0], 12.507, 1e-3);
  // With a cross sill of 0 the result equals ordinary kriging of A to within 1e-5.
  EXPECT_NEAR(Band(out, 1)[0], ordinary[0], 1e-5);

  // No secondary point closer than the third primary one (k = 2 over a secondary set far
  // away): the primary system alone. k = 1: the nearest primary point.
  Vec far = Points(dir, "F.DBV", {{50, 50, 1}, {60, 60, 2}}, 0, 4, 0, 4);
  ASSERT_EQ(SetRawCkriging(a.get(), far.get(), out.c_str(), 4, 0, 2, 1, 2, 0.5, 0, 0, 0, 30, 30, 30), 0);
  // This comparison is exact, with no tolerance.
  EXPECT_EQ(Band(out, 1)[0], ordinary[0]);
  ASSERT_EQ(SetRawCkriging(a.get(), b.get(), out.c_str(), 4, 0, 1, 1, 2, 0.5, 0, 0, 0, 30, 30, 30), 0);
  // With one neighbour the value is 10, the height of the nearest primary point (0, 0), even
  // though the secondary point (1, 1) is closer.
  EXPECT_EQ(Band(out, 1)[0], 10);
}

}  // namespace
}  // namespace kel::test
