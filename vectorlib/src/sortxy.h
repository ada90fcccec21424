// Points ascending by X, ties by Y. The order is that of a top-down merge sort which,
// of two points with equal X and Y, takes the one from the right half first: it decides
// which of several coincident points stands for them in a triangulation.
#pragma once

#include <cstdint>
#include <span>

#include "kel/memory.h"
#include "kel/triangulate.h"

namespace kel::vec {

// A point of a sorted list: its coordinates and its index in the input.
struct SortedPoint {
  float x, y;
  uint32_t index;
};

// The points in that order. Distinct keys are put in order by a radix sort; only runs of
// coincident points are then put in the merge sort's order by replaying its merges on
// them. Falls back to the merge sort itself when coincident points are so many (or the
// coordinates so unusual) that replaying would cost more.
LargeVector<SortedPoint> SortPointsByXY(std::span<const TriPoint> points);

// The merge sort itself, the definition of the order.
LargeVector<SortedPoint> MergeSortPointsByXY(std::span<const TriPoint> points);

}  // namespace kel::vec
