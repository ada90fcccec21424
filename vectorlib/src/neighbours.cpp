/*
 * Answers k-nearest queries in two ways that must agree. SlotNearest checks every point against k
 * slots. NearestPoints sorts point indices into a grid of square buckets once, and Find then scans
 * rings of buckets outward from the query. Scan feeds one bucket's points to Offer, which keeps
 * Find's list sorted and capped at k. The constructor's arrays are kept by pointer and read by
 * every Find, so they must outlive the object and stay unchanged.
 */
#include "neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel::vec {
namespace {

// Keeps `out` the k best so far, ordered: a candidate enters when it comes before the last.
void Offer(std::vector<Neighbour>& out, uint32_t k, Neighbour c) {
  // When the list is full, a candidate that does not come before the k-th is dropped; otherwise
  // the k-th makes room. Find returns before any call when k is 0, so out.back() is only taken on
  // a non-empty list.
  if (out.size() == k) {
    if (!Before(c, out.back())) return;
    out.pop_back();
  }
  // Indices are distinct, so no two entries compare equal and the insertion point is unique.
  auto at = std::upper_bound(out.begin(), out.end(), c, Before);
  out.insert(at, c);
}

}  // namespace

void SlotNearest(const double* x, const double* y, uint32_t n, double qx, double qy,
                 uint32_t k, std::vector<Neighbour>& out) {
  k = std::min(k, n);
  // Slots start infinitely far, so the first k points with finite distances always take them.
  std::vector<Neighbour> slots(k, Neighbour{std::numeric_limits<double>::infinity(), 0});
  for (uint32_t i = 0; i < k; ++i) slots[i].index = i;
  // Sorting before each point puts the current worst slot at the back. A later point replaces it
  // only when strictly closer, so on a tie the earlier, lower index stays. With k = 2 and squared
  // distances 4, 1, 4 for points 0, 1, 2, the slots end as (1, point 1), (4, point 0).
  for (uint32_t j = 0; j < n && k > 0; ++j) {
    std::sort(slots.begin(), slots.end(), Before);
    const double d2 = Distance2(x[j], y[j], qx, qy);
    if (d2 < slots.back().d2) slots.back() = {d2, j};
  }
  std::sort(slots.begin(), slots.end(), Before);
  out = slots;
}

NearestPoints::NearestPoints(const double* x, const double* y, uint32_t n)
    : x_(x), y_(y), n_(n) {
  // With no points there is one empty bucket, nx_ = ny_ = 1 from the defaults, though Find returns
  // at k = 0 before scanning.
  if (n == 0) {
    start_.assign(2, 0);
    return;
  }
  double min_x = x[0], max_x = x[0], min_y = y[0], max_y = y[0];
  for (uint32_t i = 1; i < n; ++i) {
    min_x = std::min(min_x, x[i]);
    max_x = std::max(max_x, x[i]);
    min_y = std::min(min_y, y[i]);
    max_y = std::max(max_y, y[i]);
  }
  const double w = max_x - min_x, h = max_y - min_y;
  // About two points per bucket.
  double size = std::sqrt(std::max(w * h, 0.0) * 2.0 / n);
  // Points on one line or one spot have zero area. This fallback spreads them along the longer
  // side, and a single spot gets size 1. For 100 points from x = 0 to 10 at one y, size is 1,
  // giving 11 × 1 buckets.
  if (!(size > 0) || !std::isfinite(size)) size = std::max(w, h) / std::sqrt(double(n));
  if (!(size > 0) || !std::isfinite(size)) size = 1;
  // The bucket count is capped at 4n + 16. Taking the min before the cast keeps a huge quotient
  // from overflowing, and doubling the size shrinks the grid until the product fits.
  const double limit = 4.0 * n + 16;
  nx_ = static_cast<int64_t>(std::min(limit, std::floor(w / size) + 1));
  ny_ = static_cast<int64_t>(std::min(limit, std::floor(h / size) + 1));
  while (static_cast<double>(nx_) * static_cast<double>(ny_) > limit) {
    size *= 2;
    nx_ = static_cast<int64_t>(std::floor(w / size) + 1);
    ny_ = static_cast<int64_t>(std::floor(h / size) + 1);
  }
  x0_ = min_x;
  y0_ = min_y;
  size_ = size;
  // Clamping puts points on the max edge, and any that rounding pushes past it, into the last
  // bucket.
  auto bucket = [&](uint32_t i) {
    const int64_t bx = std::clamp<int64_t>(static_cast<int64_t>((x[i] - x0_) / size_), 0, nx_ - 1);
    const int64_t by = std::clamp<int64_t>(static_cast<int64_t>((y[i] - y0_) / size_), 0, ny_ - 1);
    return static_cast<std::size_t>(by * nx_ + bx);
  };
  // This is a counting sort. start_[b + 1] first counts bucket b, and the prefix sum turns counts
  // into offsets. Filling in ascending i then leaves each bucket's indices ascending.
  start_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
  for (uint32_t i = 0; i < n; ++i) ++start_[bucket(i) + 1];
  for (std::size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
  order_.resize(n);
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  for (uint32_t i = 0; i < n; ++i) order_[fill[bucket(i)]++] = i;
}

void NearestPoints::Scan(int64_t bx, int64_t by, double qx, double qy, uint32_t k,
                         std::vector<Neighbour>& out) const {
  // Buckets off the grid hold nothing, so Find's rings may run past the edges.
  if (bx < 0 || by < 0 || bx >= nx_ || by >= ny_) return;
  const std::size_t b = static_cast<std::size_t>(by * nx_ + bx);
  for (uint32_t p = start_[b]; p < start_[b + 1]; ++p) {
    const uint32_t i = order_[p];
    Offer(out, k, {Distance2(x_[i], y_[i], qx, qy), i});
  }
}

void NearestPoints::Find(double qx, double qy, uint32_t k, std::vector<Neighbour>& out) const {
  out.clear();
  k = std::min(k, n_);
  if (k == 0) return;
  const double fx = std::floor((qx - x0_) / size_), fy = std::floor((qy - y0_) / size_);
  // A query outside the points starts one bucket beyond the nearest edge; the clamp also keeps the
  // cast in range.
  const int64_t cx = static_cast<int64_t>(std::clamp(fx, -1.0, static_cast<double>(nx_)));
  const int64_t cy = static_cast<int64_t>(std::clamp(fy, -1.0, static_cast<double>(ny_)));
  for (int64_t r = 0;; ++r) {
    if (r == 0) {
      Scan(cx, cy, qx, qy, k, out);
    } else {
      for (int64_t i = -r; i <= r; ++i) {
        Scan(cx + i, cy - r, qx, qy, k, out);
        Scan(cx + i, cy + r, qx, qy, k, out);
      }
      for (int64_t i = -r + 1; i <= r - 1; ++i) {
        Scan(cx - r, cy + i, qx, qy, k, out);
        Scan(cx + r, cy + i, qx, qy, k, out);
      }
    }
    // Every bucket visited: nothing is left.
    if (cx - r <= 0 && cy - r <= 0 && cx + r >= nx_ - 1 && cy + r >= ny_ - 1) return;
    // While fewer than k points are found there is no distance bound yet, so the search keeps
    // widening.
    if (out.size() < k) continue;
    // The nearest a point of an unvisited bucket can be: the gap from the query to the
    // edge of the visited block, on the sides where buckets remain. A margin keeps points
    // that rounding placed in a neighbouring bucket, and equal distances, in reach.
    double gap = std::numeric_limits<double>::infinity();
    if (cx - r > 0) gap = std::min(gap, qx - (x0_ + static_cast<double>(cx - r) * size_));
    if (cx + r < nx_ - 1) gap = std::min(gap, x0_ + static_cast<double>(cx + r + 1) * size_ - qx);
    if (cy - r > 0) gap = std::min(gap, qy - (y0_ + static_cast<double>(cy - r) * size_));
    if (cy + r < ny_ - 1) gap = std::min(gap, y0_ + static_cast<double>(cy + r + 1) * size_ - qy);
    gap -= 1e-9 * size_ + 1e-12 * (std::fabs(qx) + std::fabs(qy));
    // The search stops only when the nearest unvisited bucket is strictly farther than the k-th
    // neighbour. On a tie it goes on, because an unvisited point at the same distance with a lower
    // index would rank first.
    if (gap > 0 && gap * gap > out.back().d2 * (1 + 1e-12)) return;
  }
}

}  // namespace kel::vec
