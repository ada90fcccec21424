// The Delaunay triangulation against CGAL's on the same single-precision points. Where
// four or more points share a circle several triangulations are Delaunay; there the
// network must be a valid triangulation with the same number of triangles whose every
// inner edge passes the empty-circle test.
#include <gtest/gtest.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "kel/triangulate.h"

namespace kel::test {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;
using Key = std::pair<float, float>;
using Triple = std::array<Key, 3>;

Triple Sorted(Key a, Key b, Key c) {
  Triple t{a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

std::set<Triple> CgalTriangles(const std::vector<TriPoint>& points, std::size_t& hull) {
  std::vector<Point> input;
  for (const auto& p : points) input.emplace_back(p.x, p.y);
  Delaunay dt(input.begin(), input.end());
  std::set<Triple> out;
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    auto key = [&](int i) {
      const Point& p = f->vertex(i)->point();
      return Key{static_cast<float>(p.x()), static_cast<float>(p.y())};
    };
    out.insert(Sorted(key(0), key(1), key(2)));
  }
  hull = 0;
  auto circ = dt.incident_vertices(dt.infinite_vertex()), done = circ;
  if (dt.dimension() == 2) {
    do {
      ++hull;
    } while (++circ != done);
  }
  return out;
}

Point At(const std::vector<TriPoint>& pts, uint32_t i) { return Point(pts[i].x, pts[i].y); }

// A valid triangulation whose inner edges all pass the empty-circle test.
void ExpectDelaunay(const std::vector<TriPoint>& pts, const TriNetwork& net, std::size_t cgal_count) {
  EXPECT_EQ(net.triangles.size(), cgal_count);
  // Each edge with the third vertices of its (at most two) triangles.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> sides;
  for (const auto& t : net.triangles) {
    ASSERT_NE(CGAL::orientation(At(pts, t[0]), At(pts, t[1]), At(pts, t[2])), CGAL::COLLINEAR);
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
      sides[{std::min(a, b), std::max(a, b)}].push_back(c);
    }
  }
  for (const auto& [edge, opposite] : sides) {
    ASSERT_LE(opposite.size(), 2u);
    if (opposite.size() < 2) continue;
    const Point a = At(pts, edge.first), b = At(pts, edge.second);
    const Point c = At(pts, opposite[0]), d = At(pts, opposite[1]);
    // The two triangles lie on opposite sides of their common edge...
    EXPECT_NE(CGAL::orientation(a, b, c), CGAL::orientation(a, b, d));
    // ...and neither's circle holds the other's far vertex.
    const auto side = CGAL::orientation(a, b, c) == CGAL::LEFT_TURN
                          ? CGAL::side_of_oriented_circle(a, b, c, d)
                          : CGAL::side_of_oriented_circle(b, a, c, d);
    EXPECT_NE(side, CGAL::ON_POSITIVE_SIDE);
  }
}

struct Case {
  const char* what;
  std::vector<TriPoint> points;
  bool unique;  // no four points share a circle: the triangulation is unique
};

std::vector<Case> Cases() {
  std::mt19937_64 rng(20261212);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> normal(0, 1);
  std::vector<Case> cases;

  Case uniform{"uniform in UTM coordinates", {}, true};
  for (int i = 0; i < 3000; ++i) {
    uniform.points.push_back({static_cast<float>(380000 + 30000 * unit(rng)),
                              static_cast<float>(4449280 + 30000 * unit(rng)), 0});
  }
  cases.push_back(uniform);

  Case clustered{"clustered", {}, true};
  for (int c = 0; c < 12; ++c) {
    const double cx = 1000 * unit(rng), cy = 1000 * unit(rng), s = 2 + 20 * unit(rng);
    for (int i = 0; i < 200; ++i) {
      clustered.points.push_back({static_cast<float>(cx + s * normal(rng)),
                                  static_cast<float>(cy + s * normal(rng)), 0});
    }
  }
  cases.push_back(clustered);

  Case grid{"grid with ties and duplicates", {}, false};
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) grid.points.push_back({i * 10.f, j * 10.f, 0});
  }
  for (int i = 0; i < 100; ++i) grid.points.push_back(grid.points[rng() % 900]);
  cases.push_back(grid);

  Case rounded{"UTM points that coincide in single precision", {}, false};
  for (int i = 0; i < 1500; ++i) {
    rounded.points.push_back({static_cast<float>(380000 + 40 * unit(rng)),
                              static_cast<float>(4449280 + 40 * unit(rng)), 0});
  }
  cases.push_back(rounded);

  Case collinear{"nearly collinear", {}, false};
  for (int i = 0; i < 1000; ++i) {
    const double t = 1000 * unit(rng);
    collinear.points.push_back({static_cast<float>(t), static_cast<float>(0.5 * t + 1e-3 * normal(rng)), 0});
  }
  cases.push_back(collinear);

  // Map coordinates take the plain orientation test; points a few ulps off one line put
  // its exactness to work.
  Case utm_line{"nearly collinear in UTM coordinates", {}, false};
  for (int i = 0; i < 1000; ++i) {
    const double t = 20000 * unit(rng);
    utm_line.points.push_back({static_cast<float>(380000 + t + 0.03 * normal(rng)),
                               static_cast<float>(4449280 + 0.75 * t), 0});
  }
  cases.push_back(utm_line);

  Case line{"exactly collinear with one point off", {}, false};
  for (int i = 0; i < 200; ++i) line.points.push_back({static_cast<float>(i), static_cast<float>(2 * i), 0});
  line.points.push_back({50, 0, 0});
  cases.push_back(line);

  // The points of a circle of radius 5 with integer coordinates share it exactly.
  Case cocircular{"on one circle", {}, false};
  const int circle[][2] = {{5, 0}, {4, 3}, {3, 4}, {0, 5}, {-3, 4}, {-4, 3},
                           {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
  for (const auto& p : circle) {
    cocircular.points.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), 0});
  }
  cases.push_back(cocircular);

  // Concentric circles through lattice points: many points share each circle exactly.
  Case rings{"lattice points of concentric circles", {}, false};
  for (int r : {25, 50, 65, 85, 125}) {
    for (int x = -r; x <= r; ++x) {
      const int y2 = r * r - x * x;
      const int y = static_cast<int>(std::lround(std::sqrt(y2)));
      if (y * y != y2) continue;
      rings.points.push_back({static_cast<float>(x), static_cast<float>(y), 0});
      if (y != 0) rings.points.push_back({static_cast<float>(x), static_cast<float>(-y), 0});
    }
  }
  rings.points.push_back({0, 0, 0});
  cases.push_back(rings);
  return cases;
}

TEST(Triangulate, AgreesWithCgal) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.what);
    TriNetwork net;
    ASSERT_EQ(Triangulate(c.points, net), 0);
    std::size_t hull = 0;
    const std::set<Triple> expected = CgalTriangles(c.points, hull);
    std::set<Triple> got;
    for (const auto& t : net.triangles) {
      auto key = [&](uint32_t i) { return Key{c.points[i].x, c.points[i].y}; };
      got.insert(Sorted(key(t[0]), key(t[1]), key(t[2])));
    }
    EXPECT_EQ(got.size(), net.triangles.size()) << "a triangle listed twice";
    if (c.unique) {
      EXPECT_EQ(got, expected);
    } else {
      ExpectDelaunay(c.points, net, expected.size());
    }
    // Every edge of a planar triangulation: 3n - 3 - h for n distinct points, h on the hull.
    if (!expected.empty()) {
      std::set<Key> distinct;
      for (const auto& p : c.points) distinct.insert({p.x, p.y});
      EXPECT_EQ(net.edges.size(), 3 * distinct.size() - 3 - hull);
    }
  }
}

}  // namespace
}  // namespace kel::test
