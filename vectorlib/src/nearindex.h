// Points bucketed in square cells of side just over r, so that "is any point closer than
// r" looks at the 3 x 3 cells around a query instead of every point, with the same
// decisions as comparing against all of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kel::vec {

class NearIndex {
 public:
  NearIndex(std::span<const double> x, std::span<const double> y, double r);
  // True when some point lies at a horizontal distance strictly below r.
  bool AnyCloser(double x, double y) const;

 private:
  struct Entry {
    int64_t cx, cy;
    double x, y;
  };
  int64_t Cell(double v, double origin) const;
  double r_, side_ = 1, ox_ = 0, oy_ = 0;
  std::vector<Entry> entries_;  // sorted by (cx, cy)
};

// The same question by comparing against every point.
bool AnyCloserAllPairs(std::span<const double> xs, std::span<const double> ys, double x, double y,
                       double r);

}  // namespace kel::vec
