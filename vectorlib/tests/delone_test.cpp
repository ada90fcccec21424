/*
 * Tests the Delone triangulator. PointsVec builds an in-memory vector record of points,
 * CargaDelone copies its points into a Delone record (thinning inputs above 35000 points),
 * SetTrian grows the network under a stall limit, PrintDelone writes it as DBV, and FreeMemDelone
 * releases it. The tests check counts and limits, an exact one-triangle file, that no two
 * triangles of larger networks overlap, and the failure and cancel codes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <set>

#include "fixtures.h"
#include "kel/delone.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// Lets a unique_ptr release a Delone record through FreeMemDelone.
struct DeloneDeleter {
  void operator()(DeloneRecord* d) const { FreeMemDelone(d); }
};
using Delone = std::unique_ptr<DeloneRecord, DeloneDeleter>;

// A vector record of n points, built in memory.
Vec PointsVec(const std::vector<Xyz>& points) {
  Vec vec(SetMemVec());
  IniVec(vec.get(), 0, 100, 0, 100, 1, 1);
  const std::size_t n = points.size();
  // Each point is its own entity with one coordinate, so entity and coordinate counts match.
  vec->NumEnt = vec->NumCoor = static_cast<uint32_t>(n);
  vec->NumPun = static_cast<int32_t>(n);
  // Arrays get n + 1 entries, so even an empty list gets allocated arrays.
  vec->Id = static_cast<uint32_t*>(std::calloc(n + 1, sizeof(uint32_t)));
  vec->NumPunEnt = static_cast<uint32_t*>(std::calloc(n + 1, sizeof(uint32_t)));
  vec->IniEnt = static_cast<uint32_t*>(std::calloc(n + 1, sizeof(uint32_t)));
  vec->Tipo = static_cast<int16_t*>(std::calloc(n + 1, sizeof(int16_t)));
  vec->X = static_cast<double*>(std::calloc(n + 1, sizeof(double)));
  vec->Y = static_cast<double*>(std::calloc(n + 1, sizeof(double)));
  vec->Z = static_cast<double*>(std::calloc(n + 1, sizeof(double)));
  for (std::size_t i = 0; i < n; ++i) {
    vec->Id[i] = static_cast<uint32_t>(i + 1);
    vec->NumPunEnt[i] = 1;
    vec->IniEnt[i] = static_cast<uint32_t>(i);
    vec->Tipo[i] = kTipoPunto;
    vec->X[i] = points[i][0];
    vec->Y[i] = points[i][1];
    vec->Z[i] = points[i][2];
  }
  return vec;
}

TEST(CargaDelone, ThinsLargeInputs) {
  struct Case { uint32_t n; int code; uint32_t used; double first_x; };
  const Case cases[] = {
      {35000, 0, 35000, 0},      // all used
      {35001, 0, 35000, 1},      // only index 0 left out
      {50000, 0, 33333, 1},      // step 3: indices not divisible by 3
      {70000, 0, 35000, 1},      // the odd indices
      {70001, 33, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<Xyz> points(c.n);
    for (uint32_t i = 0; i < c.n; ++i) points[i] = {static_cast<double>(i), 0, 0};
    Vec vec = PointsVec(points);
    Delone d(SetMemDelone());
    ASSERT_EQ(CargaDelone(d.get(), vec.get()), c.code);
    if (c.code != 0) continue;
    EXPECT_EQ(d->NumPun, c.used);
    // The triangle and edge capacities are sized from the points used: 2n + 20 and 3n + 30.
    EXPECT_EQ(d->MaxTri, 2 * c.used + 20);
    EXPECT_EQ(d->MaxLados, 3 * c.used + 30);
    EXPECT_EQ(d->Puntos[0].X, c.first_x);
    if (c.n == 50000) {
      EXPECT_EQ(d->Puntos[1].X, 2);
    }
  }
}

TEST(SetTrian, OneTriangleWrittenByteForByte) {
  TempDir dir;
  Vec vec = PointsVec({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
  Delone d(SetMemDelone());
  ASSERT_EQ(CargaDelone(d.get(), vec.get()), 0);
  ASSERT_EQ(SetTrian(d.get(), 1000), 0);
  ASSERT_EQ(d->NumTri, 1u);
  EXPECT_EQ(d->NumUsados, 3u);
  EXPECT_EQ(d->NumLados, 3);
  // The chosen point (0, 10) lies on the geometric left of the edge (0,0)→(10,0), which
  // is this system's "right".
  EXPECT_EQ(d->Triangulos[0].Sentido, 0);
  EXPECT_EQ(d->Lados[0].Estado, 2);
  ASSERT_EQ(PrintDelone(d.get(), vec.get(), (dir / "T.DBV").c_str()), 0);
  // PrintDelone's layout differs from GrabaVec's: narrower columns and a resolution line of its
  // own width.
  EXPECT_EQ(ReadFile(dir / "T.DBV"),
            "RNDEF\n       0.000      100.000\n       0.000      100.000\n  1.000   1.000\n"
            "1 4\n     0.000       0.000       0.000\n    10.000       0.000       0.000\n"
            "     0.000      10.000       0.000\n     0.000       0.000       0.000\n"
            "0 0\n");
  Vec back = LoadDbv(dir / "T.DBV");
  EXPECT_EQ(back->NumPol, 1u);

  // A stall limit of 0 stops at the first expansion.
  ASSERT_EQ(SetTrian(d.get(), 0), 0);
  // The new call rebuilds the network from nothing, so the count drops from 1 to 0 instead of
  // adding to it.
  EXPECT_EQ(d->NumTri, 0u);
}

// Two triangles overlap when no side of either separates them (exact orientations).
bool Overlap(const DeloneTriangulo& a, const DeloneTriangulo& b) {
  const double ta[3][2] = {{a.X1, a.Y1}, {a.X2, a.Y2}, {a.X3, a.Y3}};
  const double tb[3][2] = {{b.X1, b.Y1}, {b.X2, b.Y2}, {b.X3, b.Y3}};
  auto orient = [](const double* p, const double* q, const double* r) {
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
  };
  auto separated = [&](const double (&s)[3][2], const double (&o)[3][2]) {
    // The winding of s sets the sign, so clockwise triangles are tested the same way as
    // counter-clockwise ones.
    const double sense = orient(s[0], s[1], s[2]) > 0 ? 1 : -1;
    for (int i = 0; i < 3; ++i) {
      bool all_out = true;
      // A zero orientation counts as outside, so triangles that only share an edge or a vertex are
      // not reported as overlapping.
      for (int j = 0; j < 3; ++j) all_out &= sense * orient(s[i], s[(i + 1) % 3], o[j]) <= 0;
      if (all_out) return true;
    }
    return false;
  };
  return !separated(ta, tb) && !separated(tb, ta);
}

TEST(SetTrian, NetworksNeverOverlap) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 100);
  std::vector<std::pair<const char*, std::vector<Xyz>>> cases;
  std::vector<Xyz> random;
  for (int i = 0; i < 300; ++i) random.push_back({unit(rng), unit(rng), unit(rng) / 10});
  cases.push_back({"random heights", random});
  std::vector<Xyz> grid;
  for (int i = 0; i < 15; ++i) {
    for (int j = 0; j < 15; ++j) grid.push_back({i * 10.0, j * 10.0, 0});
  }
  cases.push_back({"flat grid", grid});
  // (0, 0) appears twice with different heights.
  std::vector<Xyz> stacked = {{0, 0, 0}, {0, 0, 5}, {10, 0, 0}, {0, 10, 0}, {10, 10, 3}};
  cases.push_back({"two points on one X Y", stacked});
  for (const auto& [what, points] : cases) {
    SCOPED_TRACE(what);
    Vec vec = PointsVec(points);
    Delone d(SetMemDelone());
    ASSERT_EQ(CargaDelone(d.get(), vec.get()), 0);
    RecordingSink sink;
    d->HWndProg = sink.wnd();
    ASSERT_EQ(SetTrian(d.get(), 1000), 0);
    EXPECT_GT(d->NumTri, points.size() / 2);
    // Every network here has exactly one more edge than twice its triangle count.
    EXPECT_EQ(d->NumLados, static_cast<int32_t>(1 + 2 * d->NumTri));
    EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
    std::set<std::array<double, 3>> inputs;
    for (const auto& p : points) inputs.insert(p);
    for (uint32_t i = 0; i < d->NumTri; ++i) {
      const auto& t = d->Triangulos[i];
      // Each triangle vertex must be one of the input points, height included.
      EXPECT_TRUE(inputs.count({t.X1, t.Y1, t.Z1}) && inputs.count({t.X2, t.Y2, t.Z2}) &&
                  inputs.count({t.X3, t.Y3, t.Z3}));
      for (uint32_t j = 0; j < i; ++j) {
        if (Overlap(t, d->Triangulos[j])) ADD_FAILURE() << "triangles " << j << " and " << i << " overlap";
      }
    }
  }
}

TEST(SetTrian, FailureCodes) {
  TempDir dir;
  Delone d(SetMemDelone());
  Vec one = PointsVec({{5, 5, 5}});
  ASSERT_EQ(CargaDelone(d.get(), one.get()), 0);
  // One point, three identical points and no points all give 41; a null record gives 79.
  EXPECT_EQ(SetTrian(d.get(), 1000), 41);
  Vec same = PointsVec({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  ASSERT_EQ(CargaDelone(d.get(), same.get()), 0);
  EXPECT_EQ(SetTrian(d.get(), 1000), 41);
  Vec none = PointsVec({});
  ASSERT_EQ(CargaDelone(d.get(), none.get()), 0);
  EXPECT_EQ(SetTrian(d.get(), 1000), 41);
  EXPECT_EQ(PrintDelone(d.get(), none.get(), (dir / "no/T.DBV").c_str()), 16);
  EXPECT_EQ(SetTrian(nullptr, 1000), 79);
  EXPECT_EQ(CargaDelone(nullptr, none.get()), 79);
  EXPECT_EQ(FreeMemDelone(nullptr), 0);

  // Cancelar stops the network and says so.
  std::vector<Xyz> grid;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) grid.push_back({i * 10.0, j * 10.0, 0});
  }
  Vec g = PointsVec(grid);
  // The same Delone record is reloaded for each case.
  ASSERT_EQ(CargaDelone(d.get(), g.get()), 0);
  RecordingSink stop;
  // Cancelling from the progress sink stops the network with 66.
  stop.stop_at_progress = 2;
  d->HWndProg = stop.wnd();
  EXPECT_EQ(SetTrian(d.get(), 1000), 66);
}

}  // namespace
}  // namespace kel::test
