#include "nearindex.h"

#include <algorithm>
#include <cmath>

namespace kel::vec {

namespace {
// The one distance test of both searches, so that they decide alike.
bool Closer(double ax, double ay, double bx, double by, double r) {
  const double dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy) < r;
}
}  // namespace

bool AnyCloserAllPairs(std::span<const double> xs, std::span<const double> ys, double x, double y,
                       double r) {
  for (std::size_t k = 0; k < xs.size(); ++k) {
    if (Closer(xs[k], ys[k], x, y, r)) return true;
  }
  return false;
}

NearIndex::NearIndex(std::span<const double> x, std::span<const double> y, double r) : r_(r) {
  if (!(r > 0) || x.empty()) return;
  const auto [min_x, max_x] = std::minmax_element(x.begin(), x.end());
  const auto [min_y, max_y] = std::minmax_element(y.begin(), y.end());
  ox_ = *min_x;
  oy_ = *min_y;
  const double extent = std::max(*max_x - *min_x, *max_y - *min_y);
  // A margin over r keeps two points closer than r in neighbouring cells despite the
  // rounding of the division; at most 2^40 cells a side keeps cell numbers exact.
  side_ = std::max(r * 1.0001, extent / 1099511627776.0);
  if (!std::isfinite(side_) || side_ <= 0) side_ = r;
  entries_.reserve(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    entries_.push_back({Cell(x[k], ox_), Cell(y[k], oy_), x[k], y[k]});
  }
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.cx != b.cx ? a.cx < b.cx : a.cy < b.cy;
  });
}

int64_t NearIndex::Cell(double v, double origin) const {
  const double q = std::floor((v - origin) / side_);
  // Queries far outside the points land in cells that hold nothing.
  return static_cast<int64_t>(std::clamp(q, -4.0e15, 4.0e15));
}

bool NearIndex::AnyCloser(double x, double y) const {
  if (!(r_ > 0) || entries_.empty()) return false;
  const int64_t cx = Cell(x, ox_), cy = Cell(y, oy_);
  for (int64_t i = cx - 1; i <= cx + 1; ++i) {
    const Entry low{i, cy - 1, 0, 0};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), low, [](const Entry& a, const Entry& b) {
      return a.cx != b.cx ? a.cx < b.cx : a.cy < b.cy;
    });
    for (; it != entries_.end() && it->cx == i && it->cy <= cy + 1; ++it) {
      if (Closer(it->x, it->y, x, y, r_)) return true;
    }
  }
  return false;
}

}  // namespace kel::vec
