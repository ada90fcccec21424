// Delaunay triangulation by divide and conquer over the points sorted by X: each half is
// triangulated on its own and the two are stitched together upward from their lower
// common tangent. Edges keep their four neighbours (next and previous counter-clockwise
// around each end) in a pool of 3·n records.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "dbvread.h"
#include "kel/memory.h"
#include "kel/triangulate.h"
#include "predicates.h"
#include "records.h"
#include "sortxy.h"
#include "textout.h"

namespace kel {
namespace {

using vec::InCircle;
using vec::Orient2d;

constexpr uint32_t kNone = UINT32_MAX;

// A walk or the edge pool overran its bound: the input broke an assumption of the merge.
struct Overrun {};

struct Edge {
  uint32_t org, dest;
  // Next and previous edge counter-clockwise around org, then around dest.
  uint32_t link[4];
};
constexpr int kNextAtOrg = 0, kPrevAtOrg = 1, kNextAtDest = 2, kPrevAtDest = 3;

using vec::SortedPoint;

struct Coord {
  float x, y;
};

// The binary exponent of the last bit of a finite, non-zero float's significand: the
// float is a whole multiple of 2 to that power.
int LastBitExponent(float v) { return std::ilogb(v) - (std::numeric_limits<float>::digits - 1); }

// Whether every orientation test on these points is exact in plain double arithmetic.
// When every X is a multiple of 2^gx and no larger than 2^ex in magnitude, the difference
// of two X is a multiple of 2^gx below 2^(ex + 1), a whole number of bx = ex + 1 - gx
// bits; likewise for Y. The product of an X and a Y difference then needs bx + by bits:
// with bx + by <= 53 both products of the test are exact in double, and their one
// rounded difference has the exact sign (it is zero only when they are equal).
bool OrientationExact(std::span<const Coord> points) {
  if (points.empty()) return true;
  int gx = INT_MAX, gy = INT_MAX, ex = INT_MIN, ey = INT_MIN;
  for (const Coord& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (p.x != 0) {
      gx = std::min(gx, LastBitExponent(p.x));
      ex = std::max(ex, std::ilogb(p.x) + 1);
    }
    if (p.y != 0) {
      gy = std::min(gy, LastBitExponent(p.y));
      ey = std::max(ey, std::ilogb(p.y) + 1);
    }
  }
  const int bx = gx == INT_MAX ? 0 : ex + 1 - gx;
  const int by = gy == INT_MAX ? 0 : ey + 1 - gy;
  return bx + by <= std::numeric_limits<double>::digits;
}

// Works on the points in sorted order (position p is the p-th point by X, then Y), which
// keeps the points and edges that a merge touches close together in memory; the network
// is listed by input index all the same.
class Divider {
 public:
  explicit Divider(const LargeVector<SortedPoint>& points)
      : points_(points.size()), index_(points.size()), entry_(points.size(), kNone) {
    for (std::size_t k = 0; k < points.size(); ++k) {
      points_[k] = {points[k].x, points[k].y};
      index_[k] = points[k].index;
    }
    exact_orientation_ = OrientationExact(points_);
    pool_ = 3 * points_.size() + 3;
    // Records are taken from the pool in order: it grows within its reserved room.
    edges_.reserve(pool_);
    step_limit_ = 64 * pool_ + 1024;
  }

  void Build() {
    if (points_.size() < 2) return;
    uint32_t l_ccw, r_cw;
    Divide(0, static_cast<uint32_t>(points_.size() - 1), l_ccw, r_cw);
  }

  // Lists the network from the points in input order: around each point u, walking
  // counter-clockwise from its entry edge, the edges to points of higher index, and the
  // triangles whose other two vertices both have higher indices. The walks run in sorted
  // order, where neighbouring points share cache lines; the items are then put in input
  // order (each point's items stay in the order of its walk).
  void Enumerate(std::size_t input_count, TriNetwork& out, bool want_triangles,
                 bool want_edges) const {
    LargeVector<std::array<uint32_t, 3>> triangles;
    LargeVector<std::array<uint32_t, 2>> edges;
    if (want_triangles) triangles.reserve(2 * points_.size());
    if (want_edges) edges.reserve(3 * points_.size());
    const std::size_t bound = pool_ + 1;
    for (uint32_t pu = 0; pu < points_.size(); ++pu) {
      const uint32_t start = entry_[pu];
      if (start == kNone) continue;
      const uint32_t u = index_[pu];
      uint32_t e = start;
      std::size_t steps = 0;
      do {
        const uint32_t pv = Other(e, pu);
        const uint32_t v = index_[pv];
        if (u < v) {
          if (want_edges) {
            edges.push_back({u, v});
          }
          if (want_triangles) {
            const uint32_t next = Next(e, pu);
            const uint32_t pw = Other(next, pu);
            const uint32_t w = index_[pw];
            // The three edges close a face; only a counter-clockwise face is a triangle
            // (the outside of a three-point hull closes too, the other way round).
            if (u < w && Next(next, pw) == Prev(e, pv) && Orient(pu, pv, pw) > 0) {
              triangles.push_back({u, std::min(v, w), std::max(v, w)});
            }
          }
        }
        e = Next(e, pu);
        if (++steps > bound) throw Overrun{};
      } while (e != start);
    }
    InInputOrder(triangles, input_count, out.triangles);
    InInputOrder(edges, input_count, out.edges);
  }

 private:
  double Orient(uint32_t a, uint32_t b, uint32_t c) const {
    const Coord &p = points_[a], &q = points_[b], &r = points_[c];
    if (exact_orientation_) {
      const double acx = double{p.x} - r.x, bcy = double{q.y} - r.y;
      const double acy = double{p.y} - r.y, bcx = double{q.x} - r.x;
      return acx * bcy - acy * bcx;
    }
    return Orient2d(p.x, p.y, q.x, q.y, r.x, r.y);
  }
  // > 0 when d lies inside the circle through a, b, c (counter-clockwise).
  double Circle(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    const Coord &p = points_[a], &q = points_[b], &r = points_[c], &s = points_[d];
    return InCircle(p.x, p.y, q.x, q.y, r.x, r.y, s.x, s.y);
  }
  // The neighbour links are picked by arithmetic rather than by branching on which end
  // p is: the merge asks this at every step and the answer follows no pattern.
  static int Around(const Edge& e, uint32_t p) { return (e.org != p) << 1; }
  uint32_t Next(uint32_t e, uint32_t p) const {
    const Edge& d = edges_[e];
    return d.link[Around(d, p)];
  }
  uint32_t Prev(uint32_t e, uint32_t p) const {
    const Edge& d = edges_[e];
    return d.link[Around(d, p) | 1];
  }
  uint32_t Other(uint32_t e, uint32_t p) const { return edges_[e].org ^ edges_[e].dest ^ p; }
  // Items ordered by their first index, the order of items with the same first index
  // kept: a least-significant-digit radix sort, 11 bits a pass, whose passes read and
  // write sequentially (a direct scatter by index would touch memory at random).
  template <typename Item>
  static void InInputOrder(LargeVector<Item>& items, std::size_t input_count,
                           LargeVector<Item>& out) {
    constexpr int kBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    LargeVector<Item> scratch(items.size());
    for (int shift = 0; shift < 32 && (input_count - 1) >> shift != 0; shift += kBits) {
      std::vector<std::size_t> start(kBuckets + 1, 0);
      for (const Item& item : items) ++start[((item[0] >> shift) & (kBuckets - 1)) + 1];
      for (std::size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
      for (const Item& item : items) scratch[start[(item[0] >> shift) & (kBuckets - 1)]++] = item;
      items.swap(scratch);
    }
    out.swap(items);
  }

  void Step() {
    if (++steps_ > step_limit_) throw Overrun{};
  }

  uint32_t MakeEdge(uint32_t u, uint32_t v) {
    // Deleted records first, last deleted first; then the pool in order.
    uint32_t e;
    if (!free_.empty()) {
      e = free_.back();
      free_.pop_back();
      edges_[e] = {u, v, {e, e, e, e}};
    } else {
      if (edges_.size() == pool_) throw Overrun{};
      e = static_cast<uint32_t>(edges_.size());
      edges_.push_back({u, v, {e, e, e, e}});
    }
    if (entry_[u] == kNone) entry_[u] = e;
    if (entry_[v] == kNone) entry_[v] = e;
    return e;
  }

  void DeleteEdge(uint32_t e) {
    const Edge d = edges_[e];
    const uint32_t u = d.org, v = d.dest;
    if (entry_[u] == e) entry_[u] = d.link[kNextAtOrg] == e ? kNone : d.link[kNextAtOrg];
    if (entry_[v] == e) entry_[v] = d.link[kNextAtDest] == e ? kNone : d.link[kNextAtDest];
    Relink(d.link[kNextAtOrg], d.link[kPrevAtOrg], u);
    Relink(d.link[kNextAtDest], d.link[kPrevAtDest], v);
    free_.push_back(e);
  }

  // Joins the neighbours `next` and `prev` of a removed edge around point p.
  void Relink(uint32_t next, uint32_t prev, uint32_t p) {
    Edge& n = edges_[next];
    n.link[Around(n, p) | 1] = prev;
    Edge& q = edges_[prev];
    q.link[Around(q, p)] = next;
  }

  // Puts edge b immediately counter-clockwise after edge a around point v.
  void Splice(uint32_t a, uint32_t b, uint32_t v) {
    Edge& ea = edges_[a];
    const int at_a = Around(ea, v);
    const uint32_t next = ea.link[at_a];
    ea.link[at_a] = b;
    Edge& en = edges_[next];
    en.link[Around(en, v) | 1] = b;
    Edge& eb = edges_[b];
    const int at_b = Around(eb, v);
    eb.link[at_b] = next;
    eb.link[at_b | 1] = a;
  }

  enum class Side { kLeft, kRight };

  // A new edge from u to v, next to edge a around u and edge b around v.
  uint32_t Join(uint32_t a, uint32_t u, uint32_t b, uint32_t v, Side side) {
    const uint32_t e = MakeEdge(u, v);
    if (side == Side::kLeft) {
      Splice(Prev(a, u), e, u);
      Splice(b, e, v);
    } else {
      Splice(a, e, u);
      Splice(Prev(b, v), e, v);
    }
    return e;
  }

  // Triangulates sorted points l..r; l_ccw is the hull edge leaving the leftmost point
  // counter-clockwise, r_cw the one leaving the rightmost point clockwise.
  void Divide(uint32_t l, uint32_t r, uint32_t& l_ccw, uint32_t& r_cw) {
    struct Identity {
      uint32_t operator[](uint32_t p) const { return p; }
    } s;
    const uint32_t n = r - l + 1;
    if (n == 2) {
      l_ccw = r_cw = MakeEdge(s[l], s[r]);
    } else if (n == 3) {
      const uint32_t a = MakeEdge(s[l], s[l + 1]);
      const uint32_t b = MakeEdge(s[l + 1], s[r]);
      Splice(a, b, s[l + 1]);
      const double c = Orient(s[l], s[l + 1], s[r]);
      if (c > 0) {
        Join(a, s[l], b, s[r], Side::kRight);
        l_ccw = a;
        r_cw = b;
      } else if (c < 0) {
        const uint32_t closing = Join(a, s[l], b, s[r], Side::kLeft);
        l_ccw = r_cw = closing;
      } else {
        l_ccw = a;
        r_cw = b;
      }
    } else {
      const uint32_t split = (l + r) / 2;
      uint32_t l_ccw_l, r_cw_l, l_ccw_r, r_cw_r;
      Divide(l, split, l_ccw_l, r_cw_l);
      Divide(split + 1, r, l_ccw_r, r_cw_r);
      const uint32_t tangent = Merge(r_cw_l, s[split], l_ccw_r, s[split + 1]);
      if (edges_[tangent].org == s[l]) l_ccw_l = tangent;
      if (edges_[tangent].dest == s[r]) r_cw_r = tangent;
      l_ccw = l_ccw_l;
      r_cw = r_cw_r;
    }
  }

  // Stitches two triangulations; returns their lower common tangent.
  uint32_t Merge(uint32_t r_cw_l, uint32_t s, uint32_t l_ccw_r, uint32_t u) {
    // Lower common tangent: walk the left hull clockwise and the right hull
    // counter-clockwise until neither can go lower.
    uint32_t l = r_cw_l, r = l_ccw_r;
    uint32_t o_l = s, d_l = Other(l, s), o_r = u, d_r = Other(r, u);
    for (;;) {
      Step();
      if (Orient(o_l, d_l, o_r) > 0) {
        l = Prev(l, d_l);
        o_l = d_l;
        d_l = Other(l, o_l);
      } else if (Orient(o_r, d_r, o_l) < 0) {
        r = Next(r, d_r);
        o_r = d_r;
        d_r = Other(r, o_r);
      } else {
        break;
      }
    }
    uint32_t base = Join(l, o_l, r, o_r, Side::kRight);
    const uint32_t tangent = base;
    uint32_t org_base = o_l, dest_base = o_r;

    // Climb: each step joins the base to the candidate whose circle with the base holds
    // no other candidate, deleting the edges that candidate's triangle replaces.
    for (;;) {
      Step();
      uint32_t l_cand = Next(base, org_base);
      uint32_t r_cand = Prev(base, dest_base);
      uint32_t dest_l = Other(l_cand, org_base);
      uint32_t dest_r = Other(r_cand, dest_base);
      const bool above_l = Orient(org_base, dest_base, dest_l) > 0;
      const bool above_r = Orient(org_base, dest_base, dest_r) > 0;
      if (!above_l && !above_r) break;
      if (above_l) {
        for (;;) {
          Step();
          const uint32_t next = Next(l_cand, org_base);
          const uint32_t dest_next = Other(next, org_base);
          if (Orient(org_base, dest_base, dest_next) <= 0) break;
          // The next edge's far end sees the base under an angle at least as large.
          if (Circle(org_base, dest_base, dest_l, dest_next) < 0) break;
          DeleteEdge(l_cand);
          l_cand = next;
          dest_l = dest_next;
        }
      }
      if (above_r) {
        for (;;) {
          Step();
          const uint32_t next = Prev(r_cand, dest_base);
          const uint32_t dest_next = Other(next, dest_base);
          if (Orient(org_base, dest_base, dest_next) <= 0) break;
          if (Circle(org_base, dest_base, dest_r, dest_next) < 0) break;
          DeleteEdge(r_cand);
          r_cand = next;
          dest_r = dest_next;
        }
      }
      if (!above_l || (above_r && Circle(org_base, dest_base, dest_l, dest_r) > 0)) {
        base = Join(base, org_base, r_cand, dest_r, Side::kRight);
        dest_base = dest_r;
      } else {
        base = Join(l_cand, dest_l, base, dest_base, Side::kRight);
        org_base = dest_l;
      }
    }
    return tangent;
  }

  LargeVector<Coord> points_;   // in sorted order
  LargeVector<uint32_t> index_;  // each one's index in the input
  bool exact_orientation_ = false;
  LargeVector<uint32_t> entry_;  // one edge at each point, kNone until it is joined
  LargeVector<Edge> edges_;
  std::size_t pool_ = 0;
  std::vector<uint32_t> free_;  // deleted records, reused first
  std::size_t steps_ = 0, step_limit_ = 0;
};

// The points in sorted order. Points that coincide after rounding would make the merge
// walk for ever; the first of them in sorted order stands for all.
LargeVector<SortedPoint> DistinctSortedPoints(std::span<const TriPoint> points) {
  LargeVector<SortedPoint> sorted = vec::SortPointsByXY(points);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (kept > 0 && sorted[kept - 1].x == sorted[k].x && sorted[kept - 1].y == sorted[k].y) {
      continue;
    }
    sorted[kept++] = sorted[k];
  }
  sorted.resize(kept);
  return sorted;
}

}  // namespace

std::vector<uint32_t> SortByXY(std::span<const TriPoint> points) {
  const LargeVector<SortedPoint> sorted = vec::SortPointsByXY(points);
  std::vector<uint32_t> order(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) order[k] = sorted[k].index;
  return order;
}

int Triangulate(std::span<const TriPoint> points, TriNetwork& network, bool triangles,
                bool edges) {
  network.triangles.clear();
  network.edges.clear();
  if (points.size() >= kNone / 4) return kErrDeloneOverflow;
  try {
    Divider divider(DistinctSortedPoints(points));
    divider.Build();
    divider.Enumerate(points.size(), network, triangles, edges);
  } catch (const Overrun&) {
    network = {};
    return kErrDeloneOverflow;
  } catch (const std::bad_alloc&) {
    network = {};
    return kErrBufferMemory;
  } catch (const std::length_error&) {
    network = {};
    return kErrBufferMemory;
  }
  return kOk;
}

}  // namespace kel

using namespace kel;

namespace {

struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};

double Horizontal(const TriPoint& a, const TriPoint& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The longest side kept when the user leaves it to the data: mean plus four standard
// deviations of the listed lengths, or three times the longest when the lengths are so
// regular that four deviations stay below the mean.
double AutomaticSide(const std::vector<double>& lengths) {
  if (lengths.empty()) return 0;
  double sum = 0, longest = 0;
  for (double l : lengths) {
    sum += l;
    longest = std::max(longest, l);
  }
  const double mean = sum / static_cast<double>(lengths.size());
  double squares = 0;
  for (double l : lengths) squares += (l - mean) * (l - mean);
  const double sigma = std::sqrt(squares / static_cast<double>(lengths.size()));
  return 4 * sigma < mean ? 3 * longest : mean + 4 * sigma;
}

int TriangulateFile(const char* inpath, const char* outpath, int32_t Lados, double LadoMax) {
  if (Lados != 0 && Lados != 1) return kErrRange;
  if (!(LadoMax >= 0) || !std::isfinite(LadoMax)) return kErrRange;
  std::unique_ptr<VecRecord, VecDeleter> vec(SetMemVec());
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), inpath)) return code;
  if (vec->NumCoor == 0) return kErrRange;
  if (vec->NumEnt == vec->NumPol) return kErrApplySetDbvForMod;

  std::vector<TriPoint> points;
  TriNetwork network;
  try {
    points.resize(vec->NumCoor);
    for (uint32_t i = 0; i < vec->NumCoor; ++i) {
      points[i] = {static_cast<float>(vec->X[i]), static_cast<float>(vec->Y[i]),
                   static_cast<float>(vec->Z[i])};
    }
  } catch (const std::bad_alloc&) {
    return kErrBufferMemory;
  }
  const bool triangles = Lados == 0;
  if (const int code = Triangulate(points, network, triangles, !triangles)) return code;

  double limit = LadoMax;
  if (std::fabs(LadoMax) < 0.01) {
    std::vector<double> lengths;
    if (triangles) {
      for (const auto& t : network.triangles) lengths.push_back(Horizontal(points[t[0]], points[t[1]]));
    } else {
      for (const auto& e : network.edges) lengths.push_back(Horizontal(points[e[0]], points[e[1]]));
    }
    limit = AutomaticSide(lengths);
  }

  vec::TextOutput out;
  if (const int code = out.Open(outpath ? outpath : "")) return code;
  out.Printf("  %s\n", vec::DbvRefWord(vec->SisRef, sizeof vec->SisRef).c_str());
  out.Printf(" %12.3lf %12.3lf\n", vec->MinX, vec->MaxX);
  out.Printf(" %12.3lf %12.3lf\n", vec->MinY, vec->MaxY);
  out.Printf(" %12.3lf %12.3lf\n", vec->ResX, vec->ResY);
  auto vertex = [&](uint32_t i) {
    out.Printf(" %12.3f %12.3f %12.3f\n", points[i].x, points[i].y, points[i].z);
  };
  if (triangles) {
    for (std::size_t i = 0; i < network.triangles.size(); ++i) {
      const auto& t = network.triangles[i];
      if (Horizontal(points[t[0]], points[t[1]]) > limit ||
          Horizontal(points[t[1]], points[t[2]]) > limit ||
          Horizontal(points[t[2]], points[t[0]]) > limit) {
        continue;
      }
      out.Printf(" %d  4\n", static_cast<int>(i + 1));
      vertex(t[0]);
      vertex(t[1]);
      vertex(t[2]);
      vertex(t[0]);
    }
  } else {
    for (std::size_t i = 0; i < network.edges.size(); ++i) {
      const auto& e = network.edges[i];
      if (Horizontal(points[e[0]], points[e[1]]) > limit) continue;
      out.Printf(" %d  2\n", static_cast<int>(i + 1));
      vertex(e[0]);
      vertex(e[1]);
    }
  }
  out.Printf(" 0 0\n");
  return out.Commit();
}

}  // namespace

extern "C" int SetQuiktri(const char* inpath, const char* outpath, int32_t Lados,
                          double LadoMax) {
  return Guarded([&] { return TriangulateFile(inpath, outpath, Lados, LadoMax); });
}
