// Triangle networks from scattered height points: thinning (SetDbvforTri) and the
// divide-and-conquer Delaunay triangulation (SetQuiktri). Coordinates pass through single
// precision; the networks are written as DBV files of closed four-vertex triangles or of
// two-vertex edges.
#pragma once

#include <stdint.h>

#include "kel/vector.h"

#ifdef __cplusplus
extern "C" {
#endif

// Thins the vertices of a DBV file into a file of points: drops those outside the
// header's extent or the Z window [ZMin, ZMax], closer than DistMin tenths of a unit to a
// point already kept, or steeper than PendMax percent against three of their neighbours.
// 0, a CargaVec code, 69, 41, 54, 66 (Cancelar) or a write code.
int SetDbvforTri(const char* inpath, const char* outpath, int32_t DistMin, int32_t PendMax,
                 int32_t ZMin, int32_t ZMax, uint32_t* NumTotal, uint32_t* NumSel, KelWnd hWnd);

// The Delaunay triangulation of every vertex of a DBV file, written as triangles
// (Lados 0) or edges (Lados 1) no longer than LadoMax (0: chosen from the data).
// 0, a CargaVec code, 69, 83, 78, 54 or a write code.
int SetQuiktri(const char* inpath, const char* outpath, int32_t Lados, double LadoMax);

#ifdef __cplusplus
}

#include <array>
#include <span>
#include <vector>

#include "kel/memory.h"

namespace kel {

struct TriPoint {
  float x, y, z;
};

// The network listed by point index: a triangle as (u, v, w) with u < v < w, an edge as
// (u, v) with u < v, both in the order of the enumeration from the points in input order.
struct TriNetwork {
  LargeVector<std::array<uint32_t, 3>> triangles;
  LargeVector<std::array<uint32_t, 2>> edges;
};

// Points ascending by X, ties by Y, by the merge sort whose tie order decides which of
// two coincident points comes first.
std::vector<uint32_t> SortByXY(std::span<const TriPoint> points);

// Delaunay triangulation by divide and conquer. Of points that coincide in X and Y only
// the first in sorted order takes part. 0, 78 (a walk or the edge pool overran) or 54.
int Triangulate(std::span<const TriPoint> points, TriNetwork& network, bool triangles = true,
                bool edges = true);

}  // namespace kel
#endif
