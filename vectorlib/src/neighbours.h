// The k points nearest to a position by horizontal distance, equal distances going to the
// lower point index. Distances are compared as dx² + dy², computed the same way by every
// search, so every search picks the same points.
#pragma once

#include <cstdint>
#include <vector>

namespace kel::vec {

struct Neighbour {
  double d2;       // squared horizontal distance
  uint32_t index;  // of the point
};

inline bool Before(const Neighbour& a, const Neighbour& b) {
  return a.d2 < b.d2 || (a.d2 == b.d2 && a.index < b.index);
}

inline double Distance2(double ax, double ay, double bx, double by) {
  const double dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// The reference search: k slots, every point examined in file order, a slot taken only
// by a strictly closer point. O(n·k) per query. The result is ordered nearest first.
void SlotNearest(const double* x, const double* y, uint32_t n, double qx, double qy,
                 uint32_t k, std::vector<Neighbour>& out);

// The same neighbours from a bucket grid over the points: rings of buckets around the
// query are searched until no unvisited bucket can hold a point as near as the k-th.
class NearestPoints {
 public:
  NearestPoints(const double* x, const double* y, uint32_t n);
  // The min(k, n) nearest, nearest first.
  void Find(double qx, double qy, uint32_t k, std::vector<Neighbour>& out) const;

 private:
  void Scan(int64_t bx, int64_t by, double qx, double qy, uint32_t k,
            std::vector<Neighbour>& out) const;
  const double* x_;
  const double* y_;
  uint32_t n_;
  double x0_ = 0, y0_ = 0, size_ = 1;
  int64_t nx_ = 1, ny_ = 1;
  std::vector<uint32_t> start_;   // nx·ny + 1 offsets into order_
  std::vector<uint32_t> order_;   // point indices by bucket, ascending within each
};

}  // namespace kel::vec
