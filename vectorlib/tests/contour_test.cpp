#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.h"
#include "kel/contour.h"
#include "kel/delone.h"
#include "kel/text.h"
#include "kel/triangulate.h"
#include "testsupport.h"

namespace kel::test {
namespace {

const char kOneTriangle[] =
    "RNDEF 0 100 0 100 1 1\n"
    "1 4\n0 0 1003\n100 0 1027\n0 100 1015\n0 0 1003\n"
    "0 0\n";

// Everything derived from a point set keeps its reference system: thinning, both
// triangulations, contours and smoothing write the input's name where a DBV names it.
TEST(DerivedVectors, KeepTheReferenceSystem) {
  TempDir dir;
  std::string points = "UTM30N\n380000 380100\n4449000 4449100\n1 1\n";
  int id = 1;
  for (int i = 0; i <= 100; i += 20) {
    for (int j = 0; j <= 100; j += 20) {
      points += FormatC("%d 1\n%d %d %d\n", id++, 380000 + i, 4449000 + j, 500 + i + (j * j) % 37);
    }
  }
  WriteFile(dir / "P.DBV", points + "0 0\n");
  auto in = [&](const char* name) { return dir / name; };
  uint32_t total = 0, kept = 0;
  ASSERT_EQ(SetDbvforTri(in("P.DBV").c_str(), in("THIN.DBV").c_str(), 5, 10000, -1000, 10000,
                         &total, &kept, nullptr), 0);
  ASSERT_EQ(SetQuiktri(in("THIN.DBV").c_str(), in("TIN.DBV").c_str(), 0, 0), 0);
  ASSERT_EQ(SetQuiktri(in("P.DBV").c_str(), in("EDGES.DBV").c_str(), 1, 0), 0);
  ASSERT_EQ(SetCurFile(in("TIN.DBV").c_str(), in("CUR.DBV").c_str(), 10), 0);
  ASSERT_EQ(DbvBlend(0.25, in("CUR.DBV").c_str(), in("SMOOTH.DBV").c_str()), 0);
  {
    Vec vec = LoadDbv(in("P.DBV"));
    std::unique_ptr<DeloneRecord, decltype(&FreeMemDelone)> d(SetMemDelone(), FreeMemDelone);
    ASSERT_EQ(CargaDelone(d.get(), vec.get()), 0);
    ASSERT_EQ(SetTrian(d.get(), 1000), 0);
    ASSERT_EQ(PrintDelone(d.get(), vec.get(), in("ANGLE.DBV").c_str()), 0);
    // A record whose name field holds no word gets the undefined system, never an empty
    // line that a reader would take the extent for.
    vec->SisRef[0] = '\0';
    ASSERT_EQ(PrintDelone(d.get(), vec.get(), in("BLANK.DBV").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "BLANK.DBV").substr(0, 6), "RNDEF\n");
  }
  for (const char* name : {"THIN.DBV", "TIN.DBV", "EDGES.DBV", "CUR.DBV", "SMOOTH.DBV", "ANGLE.DBV"}) {
    SCOPED_TRACE(name);
    Vec out = LoadDbv(in(name));
    EXPECT_STREQ(out->SisRef, "UTM30N");
    EXPECT_GT(out->NumEnt, 0u);
  }
}

TEST(SetCurFile, WorkedExample) {
  // Z from 1003 to 1027 every 10: levels 980.00049 … 1020.00051; only the last two cut
  // the triangle, and their lines carry the identifiers 1010 and 1020.
  TempDir dir;
  WriteFile(dir / "T.DBV", kOneTriangle);
  ASSERT_EQ(SetCurFile((dir / "T.DBV").c_str(), (dir / "C.DBV").c_str(), 10), 0);
  EXPECT_EQ(ReadFile(dir / "C.DBV"),
            "RNDEF\n0.000000 100.000000\n0.000000 100.000000\n1.000000 1.000000\n"
            "  1010   2\n"
            "      29.169         0.000      1010.001 \n"
            "       0.000        58.338      1010.001 \n"
            "  1020   2\n"
            "      70.835         0.000      1020.001 \n"
            "      41.671        58.329      1020.001 \n"
            "0 0\n");
  Vec lines = LoadDbv(dir / "C.DBV");
  EXPECT_EQ(lines->NumLin, 2);
  EXPECT_EQ(lines->Id[0], 1010u);
}

TEST(SetCurFile, FlatEdgesAndNegativeLevels) {
  TempDir dir;
  // Edge 1-2 rises 0.004: no level crosses it, so only the edges to the third vertex
  // carry points and each level gives nothing (a segment needs two crossed edges).
  WriteFile(dir / "FLAT.DBV", "RNDEF 0 1 0 1 1 1\n1 4\n0 0 5\n1 0 5.004\n0 1 40\n0 0 5\n0 0\n");
  ASSERT_EQ(SetCurFile((dir / "FLAT.DBV").c_str(), (dir / "C.DBV").c_str(), 10), 0);
  Vec flat = LoadDbv(dir / "C.DBV");
  for (uint32_t e = 0; e < flat->NumEnt; ++e) {
    for (const auto& v : Vertices(*flat, e)) EXPECT_GT(v[1], 0.0) << "a point on the flat edge";
  }
  // Heights below zero: identifiers are signed.
  WriteFile(dir / "NEG.DBV", "RNDEF 0 1 0 1 1 1\n1 4\n0 0 -25\n1 0 -3\n0 1 -14\n0 0 -25\n0 0\n");
  ASSERT_EQ(SetCurFile((dir / "NEG.DBV").c_str(), (dir / "N.DBV").c_str(), 10), 0);
  Vec neg = LoadDbv(dir / "N.DBV");
  ASSERT_EQ(neg->NumEnt, 2u);
  EXPECT_EQ(static_cast<int32_t>(neg->Id[0]), -20);
  EXPECT_EQ(static_cast<int32_t>(neg->Id[1]), -10);
}

// A network of the function f over a jittered grid, triangulated by SetQuiktri.
std::string Network(const TempDir& dir, double (*f)(double, double), int size, double step) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::vector<Xyz> points;
  for (int i = 0; i <= size; ++i) {
    for (int j = 0; j <= size; ++j) {
      const bool edge = i == 0 || j == 0 || i == size || j == size || (i == size / 2 && j == size / 2);
      const double x = i * step + (edge ? 0 : jitter(rng)), y = j * step + (edge ? 0 : jitter(rng));
      points.push_back({x, y, f(x, y)});
    }
  }
  WriteFile(dir / "P.DBV", PointsDbv(points, 0, size * step, 0, size * step));
  EXPECT_EQ(SetQuiktri((dir / "P.DBV").c_str(), (dir / "T.DBV").c_str(), 0, 0), 0);
  return dir / "T.DBV";
}

TEST(SetCurFile, PlaneAndConeHaveTheirKnownLines) {
  TempDir dir;
  // A plane rising eastward: every contour is the straight line x = level, from the
  // southern edge to the northern one.
  const std::string plane = Network(dir, [](double x, double) { return x; }, 20, 5);
  ASSERT_EQ(SetCurFile(plane.c_str(), (dir / "PC.DBV").c_str(), 10), 0);
  Vec p = LoadDbv(dir / "PC.DBV");
  int lines = 0;
  for (uint32_t e = 0; e < p->NumEnt; ++e) {
    const auto v = Vertices(*p, e);
    const double level = v[0][2];
    if (level < 1) continue;  // level 0 runs along the western edge itself
    ++lines;
    EXPECT_EQ(p->Id[e], static_cast<uint32_t>(std::lround(level)));
    EXPECT_NEAR(std::min(v.front()[1], v.back()[1]), 0, 1e-3);
    EXPECT_NEAR(std::max(v.front()[1], v.back()[1]), 100, 1e-3);
    for (const auto& q : v) EXPECT_NEAR(q[0], level, 1e-3);
  }
  EXPECT_EQ(lines, 9);  // 10 … 90

  // A cone with its apex at the centre: every contour is one closed ring around the apex
  // at distance 100 - level (the network's flat facets stay within a small tolerance).
  const std::string cone = Network(dir, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); }, 50, 2);
  ASSERT_EQ(SetCurFile(cone.c_str(), (dir / "CC.DBV").c_str(), 10), 0);
  Vec c = LoadDbv(dir / "CC.DBV");
  int rings = 0;
  for (uint32_t e = 0; e < c->NumEnt; ++e) {
    const auto v = Vertices(*c, e);
    const double level = v[0][2];
    if (level < 55) continue;  // rings wider than the square are cut by its edges
    ++rings;
    EXPECT_EQ(c->Tipo[e], kTipoPoligono) << "level " << level;
    for (const auto& q : v) EXPECT_NEAR(std::hypot(q[0] - 50, q[1] - 50), 100 - level, 0.35);
  }
  EXPECT_EQ(rings, 4);  // 60 … 90; the apex at 100 is below the next level
}

TEST(SetCurFile, FailureCodes) {
  TempDir dir;
  WriteFile(dir / "T.DBV", kOneTriangle);
  WriteFile(dir / "CUT.DBV", "RNDEF 0 100 0 100 1 1\n1 4\n0 0 1003\n100 0 1027\n");
  WriteFile(dir / "WIDE.DBV", "RNDEF 0 1 0 1 1 1\n1 4\n0 0 -5e7\n1 0 5e7\n0 1 0\n0 0 -5e7\n0 0\n");
  struct Case { const char* what; std::string in; double interval; int code; };
  const Case cases[] = {
      {"zero interval", dir / "T.DBV", 0, 69},
      {"negative interval", dir / "T.DBV", -10, 69},
      {"NaN interval", dir / "T.DBV", std::nan(""), 69},
      {"too many levels", dir / "WIDE.DBV", 0.01, 69},
      {"truncated file", dir / "CUT.DBV", 10, 52},
      {"missing file", dir / "NONE.DBV", 10, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetCurFile(c.in.c_str(), (dir / "OUT.DBV").c_str(), c.interval), c.code);
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.DBV"));
  }
}

TEST(DbvBlend, GroupsOfFourVertices) {
  TempDir dir;
  WriteFile(dir / "L.DBV",
            "RNDEF 0 100 0 100 1 1\n"
            "3 7\n0 0 5\n1 1 6\n2 0 7\n3 1 8\n4 0 9\n5 1 10\n6 0 11\n"
            "4 6\n0 0 1\n1 1 1\n2 0 1\n3 1 1\n4 0 1\n5 5 1\n"
            "5 3\n0 0 1\n1 2 3\n4 5 6\n"
            "0 0\n");
  ASSERT_EQ(DbvBlend(0.5, (dir / "L.DBV").c_str(), (dir / "B.DBV").c_str()), 0);
  Vec b = LoadDbv(dir / "B.DBV");
  ASSERT_EQ(b->NumEnt, 3u);
  // Seven vertices: two groups of seven points, the last one left out.
  EXPECT_EQ(b->NumPunEnt[0], 13u);
  const auto v = Vertices(*b, 0);
  // The curve passes through the vertices at whole parameters; every point takes the
  // first vertex's Z.
  EXPECT_EQ(v[0], (Xyz{0, 0, 5}));
  EXPECT_EQ(v[2], (Xyz{1, 1, 5}));
  EXPECT_EQ(v[6], (Xyz{3, 1, 5}));
  EXPECT_EQ(v[7], (Xyz{3, 1, 5}));
  EXPECT_EQ(v[12], (Xyz{5.5, 1, 5}));
  // Six vertices make one group: its last vertices are lost.
  EXPECT_EQ(b->NumPunEnt[1], 6u);
  // Three vertices are copied.
  EXPECT_EQ(Vertices(*b, 2), (std::vector<Xyz>{{0, 0, 1}, {1, 2, 3}, {4, 5, 6}}));
  const std::string text = ReadFile(dir / "B.DBV");
  EXPECT_EQ(text.rfind("RNDEF\n        0.000      100.000\n        0.000      100.000\n"
                       "        1.000        1.000\n3 13\n",
                       0),
            0u);
  EXPECT_NE(text.find("5 3\n       0.000       0.000       1.000\n       1.000       2.000       3.000\n"),
            std::string::npos);
}

TEST(DbvBlend, WideFieldsStayApartAndCodes) {
  TempDir dir;
  WriteFile(dir / "W.DBV", "RNDEF 0 1 0 1 1 1\n1 1\n-12345678.5 123456789.25 1\n0 0\n");
  ASSERT_EQ(DbvBlend(0.5, (dir / "W.DBV").c_str(), (dir / "B.DBV").c_str()), 0);
  EXPECT_NE(ReadFile(dir / "B.DBV").find("1 1\n -12345678.500 123456789.250       1.000\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(LoadDbv(dir / "B.DBV")->Y[0], 123456789.25);
  EXPECT_EQ(DbvBlend(0.5, (dir / "W.DBV").c_str(), (dir / "B.TXT").c_str()), 15);
  EXPECT_EQ(DbvBlend(0, (dir / "W.DBV").c_str(), (dir / "X.DBV").c_str()), 69);
  EXPECT_EQ(DbvBlend(-1, (dir / "W.DBV").c_str(), (dir / "X.DBV").c_str()), 69);
  EXPECT_EQ(DbvBlend(0.5, (dir / "NONE.DBV").c_str(), (dir / "X.DBV").c_str()), 16);
  EXPECT_FALSE(std::filesystem::exists(dir / "X.DBV"));
}

}  // namespace
}  // namespace kel::test
