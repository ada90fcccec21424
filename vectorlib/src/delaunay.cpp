// Delaunay triangulation by divide and conquer over the points sorted by X: each half is
// triangulated on its own and the two are stitched together upward from their lower
// common tangent. Edges keep their four neighbours (next and previous counter-clockwise
// around each end) in a pool of 3·n records.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "kel/triangulate.h"
#include "predicates.h"
#include "records.h"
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
  uint32_t onext, oprev;  // around org
  uint32_t dnext, dprev;  // around dest
};

class Divider {
 public:
  explicit Divider(std::span<const TriPoint> points)
      : points_(points), entry_(points.size(), kNone) {
    const std::size_t pool = 3 * points.size() + 3;
    edges_.resize(pool);
    free_.reserve(pool);
    for (std::size_t i = pool; i-- > 0;) free_.push_back(static_cast<uint32_t>(i));
    step_limit_ = 64 * pool + 1024;
  }

  void Build(const std::vector<uint32_t>& sorted) {
    sorted_ = &sorted;
    if (sorted.size() < 2) return;
    uint32_t l_ccw, r_cw;
    Divide(0, static_cast<uint32_t>(sorted.size() - 1), l_ccw, r_cw);
  }

  // Lists the network from the points in input order.
  void Enumerate(TriNetwork& out, bool want_triangles, bool want_edges) const {
    const std::size_t bound = edges_.size() + 1;
    for (uint32_t u = 0; u < points_.size(); ++u) {
      const uint32_t start = entry_[u];
      if (start == kNone) continue;
      uint32_t e = start;
      std::size_t steps = 0;
      do {
        const uint32_t v = Other(e, u);
        if (u < v) {
          if (want_edges) out.edges.push_back({u, v});
          if (want_triangles) {
            const uint32_t next = Next(e, u);
            const uint32_t w = Other(next, u);
            // The three edges close a face; only a counter-clockwise face is a triangle
            // (the outside of a three-point hull closes too, the other way round).
            if (u < w && Next(next, w) == Prev(e, v) && Orient(u, v, w) > 0) {
              out.triangles.push_back({u, std::min(v, w), std::max(v, w)});
            }
          }
        }
        e = Next(e, u);
        if (++steps > bound) throw Overrun{};
      } while (e != start);
    }
  }

 private:
  double Orient(uint32_t a, uint32_t b, uint32_t c) const {
    const TriPoint &p = points_[a], &q = points_[b], &r = points_[c];
    return Orient2d(p.x, p.y, q.x, q.y, r.x, r.y);
  }
  // > 0 when d lies inside the circle through a, b, c (counter-clockwise).
  double Circle(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    const TriPoint &p = points_[a], &q = points_[b], &r = points_[c], &s = points_[d];
    return InCircle(p.x, p.y, q.x, q.y, r.x, r.y, s.x, s.y);
  }
  uint32_t Next(uint32_t e, uint32_t p) const {
    return edges_[e].org == p ? edges_[e].onext : edges_[e].dnext;
  }
  uint32_t Prev(uint32_t e, uint32_t p) const {
    return edges_[e].org == p ? edges_[e].oprev : edges_[e].dprev;
  }
  uint32_t Other(uint32_t e, uint32_t p) const {
    return edges_[e].org == p ? edges_[e].dest : edges_[e].org;
  }
  void Step() {
    if (++steps_ > step_limit_) throw Overrun{};
  }

  uint32_t MakeEdge(uint32_t u, uint32_t v) {
    if (free_.empty()) throw Overrun{};
    const uint32_t e = free_.back();
    free_.pop_back();
    edges_[e] = {u, v, e, e, e, e};
    if (entry_[u] == kNone) entry_[u] = e;
    if (entry_[v] == kNone) entry_[v] = e;
    return e;
  }

  void DeleteEdge(uint32_t e) {
    const Edge d = edges_[e];
    const uint32_t u = d.org, v = d.dest;
    if (entry_[u] == e) entry_[u] = d.onext == e ? kNone : d.onext;
    if (entry_[v] == e) entry_[v] = d.dnext == e ? kNone : d.dnext;
    Relink(d.onext, d.oprev, u);
    Relink(d.dnext, d.dprev, v);
    free_.push_back(e);
  }

  // Joins the neighbours `next` and `prev` of a removed edge around point p.
  void Relink(uint32_t next, uint32_t prev, uint32_t p) {
    Edge& n = edges_[next];
    (n.org == p ? n.oprev : n.dprev) = prev;
    Edge& q = edges_[prev];
    (q.org == p ? q.onext : q.dnext) = next;
  }

  // Puts edge b immediately counter-clockwise after edge a around point v.
  void Splice(uint32_t a, uint32_t b, uint32_t v) {
    Edge& ea = edges_[a];
    uint32_t next;
    if (ea.org == v) {
      next = ea.onext;
      ea.onext = b;
    } else {
      next = ea.dnext;
      ea.dnext = b;
    }
    Edge& en = edges_[next];
    (en.org == v ? en.oprev : en.dprev) = b;
    Edge& eb = edges_[b];
    if (eb.org == v) {
      eb.onext = next;
      eb.oprev = a;
    } else {
      eb.dnext = next;
      eb.dprev = a;
    }
  }

  enum class Side { kLeft, kRight };

  // A new edge from u to v, next to edge a around u and edge b around v.
  uint32_t Join(uint32_t a, uint32_t u, uint32_t b, uint32_t v, Side side) {
    const uint32_t e = MakeEdge(u, v);
    if (side == Side::kLeft) {
      Splice(edges_[a].org == u ? edges_[a].oprev : edges_[a].dprev, e, u);
      Splice(b, e, v);
    } else {
      Splice(a, e, u);
      Splice(edges_[b].org == v ? edges_[b].oprev : edges_[b].dprev, e, v);
    }
    return e;
  }

  // Triangulates sorted points l..r; l_ccw is the hull edge leaving the leftmost point
  // counter-clockwise, r_cw the one leaving the rightmost point clockwise.
  void Divide(uint32_t l, uint32_t r, uint32_t& l_ccw, uint32_t& r_cw) {
    const auto& s = *sorted_;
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

  std::span<const TriPoint> points_;
  std::vector<uint32_t> entry_;  // one edge at each point, kNone until it is joined
  std::vector<Edge> edges_;
  std::vector<uint32_t> free_;
  const std::vector<uint32_t>* sorted_ = nullptr;
  std::size_t steps_ = 0, step_limit_ = 0;
};

bool Before(const TriPoint& a, const TriPoint& b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Top-down merge sort; each merge reads the left half ascending and the right half
// descending from the scratch array, and of two points with equal X and Y takes the one
// from the right half first.
void MergeSort(std::span<const TriPoint> pts, uint32_t* p, uint32_t* scratch, std::size_t l,
               std::size_t r) {
  if (r <= l) return;
  const std::size_t m = (l + r) / 2;
  MergeSort(pts, p, scratch, l, m);
  MergeSort(pts, p, scratch, m + 1, r);
  std::size_t i = m + 1, j = m;
  for (; i > l; --i) scratch[i - 1] = p[i - 1];
  for (; j < r; ++j) scratch[r + m - j] = p[j + 1];
  for (std::size_t k = l; k <= r; ++k) {
    if (Before(pts[scratch[i]], pts[scratch[j]])) {
      p[k] = scratch[i++];
    } else {
      p[k] = scratch[j--];
    }
  }
}

}  // namespace

std::vector<uint32_t> SortByXY(std::span<const TriPoint> points) {
  std::vector<uint32_t> order(points.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  if (order.size() > 1) {
    std::vector<uint32_t> scratch(order.size());
    MergeSort(points, order.data(), scratch.data(), 0, order.size() - 1);
  }
  return order;
}

int Triangulate(std::span<const TriPoint> points, TriNetwork& network, bool triangles,
                bool edges) {
  network.triangles.clear();
  network.edges.clear();
  if (points.size() >= kNone / 4) return kErrDeloneOverflow;
  try {
    std::vector<uint32_t> sorted = SortByXY(points);
    // Points that coincide after rounding would make the merge walk for ever; the first
    // of them in sorted order stands for all.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (kept > 0) {
        const TriPoint& a = points[sorted[kept - 1]];
        const TriPoint& b = points[sorted[k]];
        if (a.x == b.x && a.y == b.y) continue;
      }
      sorted[kept++] = sorted[k];
    }
    sorted.resize(kept);
    Divider divider(points);
    divider.Build(sorted);
    divider.Enumerate(network, triangles, edges);
  } catch (const Overrun&) {
    network = {};
    return kErrDeloneOverflow;
  } catch (const std::bad_alloc&) {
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

}  // namespace

extern "C" int SetQuiktri(const char* inpath, const char* outpath, int32_t Lados,
                          double LadoMax) {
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
  out.Printf("  RNDEF\n");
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
