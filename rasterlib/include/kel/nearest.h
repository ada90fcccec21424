// The nearest-neighbour rule shared by every resampler.
//
// Pixel (c, r) of a grid covers [c, c + 1) x [r, r + 1) in pixel units, columns from the
// west edge and rows from the north edge. An output cell takes the source pixel that
// contains its centre. Positions are computed from the cell's index, never by adding a
// step repeatedly, so that a long row accumulates no rounding.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace kel {

// The source index along one axis for output cell `index`: floor((start + (index + 1/2)
// x step) / cell), where `start` is the distance from the source grid's first edge (its
// west edge for columns, its north edge for rows) to the output grid's first edge, `step`
// the output cell size and `cell` the source cell size along that axis. A position that is
// not a number gives INT64_MIN; positions beyond the 64-bit range are held at its ends.
inline int64_t NearestIndex(double start, double step, int64_t index, double cell) {
  const double position = (start + (static_cast<double>(index) + 0.5) * step) / cell;
  if (std::isnan(position)) return INT64_MIN;
  const double cell_index = std::floor(position);
  if (cell_index <= -9.2e18) return INT64_MIN;
  if (cell_index >= 9.2e18) return INT64_MAX;
  return static_cast<int64_t>(cell_index);
}

// The source indices of `count` output cells along one axis (as NearestIndex), each held
// within 0 .. limit - 1 when `clamp` is set (a centre on the grid's far edge belongs to
// the last pixel).
inline std::vector<int64_t> NearestIndices(double start, double step, int64_t count, double cell,
                                           int64_t limit, bool clamp) {
  std::vector<int64_t> indices(static_cast<std::size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    int64_t i = NearestIndex(start, step, k, cell);
    if (clamp) i = i < 0 ? 0 : (i >= limit ? limit - 1 : i);
    indices[static_cast<std::size_t>(k)] = i;
  }
  return indices;
}

}  // namespace kel
