#include "sortxy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

namespace kel::vec {
namespace {

bool Before(const SortedPoint& a, const SortedPoint& b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Top-down merge sort; each merge reads the left half ascending and the right half
// descending from the scratch array, and of two points with equal X and Y takes the one
// from the right half first.
void MergeSort(SortedPoint* p, SortedPoint* scratch, std::size_t l, std::size_t r) {
  if (r <= l) return;
  const std::size_t m = (l + r) / 2;
  MergeSort(p, scratch, l, m);
  MergeSort(p, scratch, m + 1, r);
  std::size_t i = m + 1, j = m;
  for (; i > l; --i) scratch[i - 1] = p[i - 1];
  for (; j < r; ++j) scratch[r + m - j] = p[j + 1];
  for (std::size_t k = l; k <= r; ++k) {
    if (Before(scratch[i], scratch[j])) {
      p[k] = scratch[i++];
    } else {
      p[k] = scratch[j--];
    }
  }
}

LargeVector<SortedPoint> InputList(std::span<const TriPoint> points) {
  LargeVector<SortedPoint> items(points.size());
  for (uint32_t i = 0; i < items.size(); ++i) items[i] = {points[i].x, points[i].y, i};
  return items;
}

// A float's bits as an unsigned number in the float's order; -0 and +0 share a key, as
// they compare equal.
uint32_t OrderKey(float v) {
  const uint32_t bits = v == 0 ? 0 : std::bit_cast<uint32_t>(v);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

uint64_t Key(const SortedPoint& p) { return uint64_t{OrderKey(p.x)} << 32 | OrderKey(p.y); }

// Least-significant-digit radix sort by Key, kBits a pass, stable; a pass whose digit is
// the same for every point is skipped (the high bits of coordinates from one map sheet
// rarely differ).
template <int kBits>
void RadixSortBy(LargeVector<SortedPoint>& items) {
  constexpr int kDigits = 64 / kBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<uint32_t> counts(kDigits * kBuckets, 0);
  for (const SortedPoint& p : items) {
    const uint64_t key = Key(p);
    for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((key >> (kBits * d)) & (kBuckets - 1))];
  }
  LargeVector<SortedPoint> scratch;
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* start = &counts[d * kBuckets];
    if (std::find(start, start + kBuckets, items.size()) != start + kBuckets) continue;
    uint32_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) sum += std::exchange(start[b], sum);
    scratch.resize(items.size());
    for (const SortedPoint& p : items) scratch[start[(Key(p) >> (kBits * d)) & (kBuckets - 1)]++] = p;
    items.swap(scratch);
  }
}

// Wide digits pay off on large lists; on small ones their tables would cost more than
// the passes they save.
void RadixSort(LargeVector<SortedPoint>& items) {
  if (items.size() < (std::size_t{1} << 16)) {
    RadixSortBy<8>(items);
  } else {
    RadixSortBy<16>(items);
  }
}

// Replays the merge sort on one run of coincident points. `run` holds their input
// indices ascending; prev[t] and next[t] the nearest input index below and above run[t]
// of a point that sorts after the run (-1 and n when there is none). Within the merge of
// a range, the run's points from the right half come first, in their order, then those
// from the left half; these in reverse order when no point of the range sorts after the
// run, because the merge then takes the left half's last points from its far end.
class RunReplay {
 public:
  RunReplay(std::span<const uint32_t> run, std::span<const int64_t> prev,
            std::span<const int64_t> next)
      : run_(run), prev_(prev), next_(next) {}

  void Order(int64_t l, int64_t r, std::size_t first, std::size_t last,
             std::vector<uint32_t>& out) const {
    if (last - first == 1) {
      out.push_back(run_[first]);
      return;
    }
    const int64_t m = (l + r) / 2;
    const std::size_t split =
        std::lower_bound(run_.begin() + first, run_.begin() + last, m + 1) - run_.begin();
    if (split < last) Order(m + 1, r, split, last, out);
    if (first < split) {
      const std::size_t mark = out.size();
      Order(l, m, first, split, out);
      const bool later_point = prev_[first] >= l || next_[first] <= r;
      if (!later_point) std::reverse(out.begin() + mark, out.end());
    }
  }

 private:
  std::span<const uint32_t> run_;
  std::span<const int64_t> prev_, next_;
};

// Puts every run of coincident points of the radix-sorted list in the merge sort's order.
// False when finding the points around the runs would take more than a few passes over
// the list: the caller then runs the merge sort.
bool OrderCoincidentRuns(std::span<const TriPoint> points, LargeVector<SortedPoint>& items) {
  const std::size_t n = items.size();
  auto same = [&](std::size_t a, std::size_t b) {
    return items[a].x == items[b].x && items[a].y == items[b].y;
  };
  std::size_t k = 1;
  while (k < n && !same(k - 1, k)) ++k;
  if (k == n) return true;

  std::vector<uint32_t> rank(n);
  for (std::size_t j = 0; j < n; ++j) rank[items[j].index] = static_cast<uint32_t>(j);
  std::size_t budget = 4 * n + 4096;
  std::vector<uint32_t> run, order;
  std::vector<int64_t> prev, next;
  for (std::size_t begin = k - 1; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && same(begin, end)) ++end;
    if (end - begin > 1) {
      run.clear();
      for (std::size_t j = begin; j < end; ++j) run.push_back(items[j].index);
      const auto later = [&](int64_t i) { return rank[i] >= end; };
      prev.assign(run.size(), -1);
      next.assign(run.size(), static_cast<int64_t>(n));
      // Each scan stops at the previous member of the run, whose answer carries over.
      for (std::size_t t = 0; t < run.size(); ++t) {
        const int64_t stop = t == 0 ? int64_t{-1} : int64_t{run[t - 1]};
        int64_t i = static_cast<int64_t>(run[t]) - 1;
        for (; i > stop && !later(i); --i) {
          if (--budget == 0) return false;
        }
        prev[t] = i > stop ? i : t == 0 ? -1 : prev[t - 1];
      }
      for (std::size_t t = run.size(); t-- > 0;) {
        const int64_t stop = t + 1 == run.size() ? static_cast<int64_t>(n) : int64_t{run[t + 1]};
        int64_t i = static_cast<int64_t>(run[t]) + 1;
        for (; i < stop && !later(i); ++i) {
          if (--budget == 0) return false;
        }
        next[t] = i < stop ? i : t + 1 == run.size() ? static_cast<int64_t>(n) : next[t + 1];
      }
      order.clear();
      RunReplay(run, prev, next).Order(0, static_cast<int64_t>(n) - 1, 0, run.size(), order);
      for (std::size_t t = 0; t < order.size(); ++t) {
        const TriPoint& p = points[order[t]];
        items[begin + t] = {p.x, p.y, order[t]};
      }
    }
    begin = end;
  }
  return true;
}

}  // namespace

LargeVector<SortedPoint> MergeSortPointsByXY(std::span<const TriPoint> points) {
  LargeVector<SortedPoint> items = InputList(points);
  if (items.size() > 1) {
    LargeVector<SortedPoint> scratch(items.size());
    MergeSort(items.data(), scratch.data(), 0, items.size() - 1);
  }
  return items;
}

LargeVector<SortedPoint> SortPointsByXY(std::span<const TriPoint> points) {
  LargeVector<SortedPoint> items = InputList(points);
  if (items.size() < 2) return items;
  // A NaN is neither before nor after anything: only the merge sort knows where it goes.
  for (const SortedPoint& p : items) {
    if (std::isnan(p.x) || std::isnan(p.y)) return MergeSortPointsByXY(points);
  }
  RadixSort(items);
  if (!OrderCoincidentRuns(points, items)) return MergeSortPointsByXY(points);
  return items;
}

}  // namespace kel::vec
