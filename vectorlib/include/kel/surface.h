// Raster terrain models from vectors: heights, slope classes and polygon identifiers from
// triangle networks, polygons and points; heights from contour lines; experimental
// variograms; ordinary kriging and co-kriging.
//
// Every method but DbvToRawMod grids the extent (the DBV header's, or with ExtDatos != 0
// the vertices' bounding box) in Columns = ⌊(MaxX − MinX) / Res⌋ by Rows = ⌊(MaxY − MinY) /
// Res⌋ cells, row 0 at the north. Cell (c, r) is evaluated at its centre
// (MinX + (c + ½)·Res, MinY + (Rows − r − ½)·Res); the header states the extent written,
// MinX … MinX + Columns·Res by MinY … MinY + Rows·Res. Band files are "<prefix><b>.raw".
// A Res that is not finite and positive, or a grid without a column or a row, is 69;
// a grid too large for memory is 54. Outputs appear whole or not at all.
#pragma once

#include <stdint.h>

#include "kel/progress.h"
#include "kel/vector.h"

#ifdef __cplusplus
extern "C" {
#endif

// Heights of the plane of the triangle (entities of four vertices) holding each cell
// centre, clamped to the triangle's Z range; cells outside every triangle take the first
// triangle (in file order, the later winning) that one of twelve points around the centre,
// Res and Res/2 away, falls in, else ZDefecto. One REAL band. 0, 84 (an entity that is
// not a polygon of at least four vertices), 69, 15, 54, header codes, 70/27, 66.
int SetRawTri(VecRecord* vec, const char* path, double Res, double ZDefecto, int TipoDato,
              int ExtDatos);

// Three BYTE bands from the triangle holding each cell: slope percent (255 at or above
// 255 % and for vertical planes), aspect class 1..8 from north clockwise (0 flat), shading
// (191 flat). Cells outside the network hold 0, 0 and 128. Codes as SetRawTri.
int SetRawPenOriTri(VecRecord* vec, const char* path, double Res, double ZDefecto,
                    int TipoDato, int ExtDatos);

// The identifier of the first entity (file order) containing each cell centre, 0 where
// none does. TipoDato 1 BYTE (identifier modulo 255), 2 INTEGER (16-bit), 3 REAL.
// 0, 85 (no polygon), 45 (another TipoDato), 69, 15, 54, header codes, 70/27, 66.
int SetRawPol(VecRecord* vec, const char* path, double Res, double ZDefecto, int TipoDato,
              int ExtDatos);

// Vecinos 1: the Z of the vertex nearest to each cell centre; more: the plain mean of the
// Z of the Vecinos nearest (capped at NumCoor; above 20 → 19). Equal distances go to the
// lower vertex index. One REAL band. 0, 83 (polygons only), 45 (no neighbour), 69, 15,
// 54, header codes, 70/27, 66.
int SetRawShepard(VecRecord* vec, const char* path, double Res, double ZDefecto,
                  int TipoDato, int ExtDatos, uint32_t Vecinos);

// Heights from the lines of a DBV file (contours or triangle edges) over its header's
// extent, anchored at the north-west corner, with one more column and row than the extent
// holds whole: each line is sampled every Res, and every cell between filled cells of its
// row and column is interpolated along the steeper of the two. 0 marks an empty cell.
// Band file: imxpath without its extension plus ".RAW". 0, 15 (name, or the output is
// the input), 16, 52 (malformed file), 69, 54, 100, 70/27, 66.
int DbvToRawMod(KelWnd hWnd, const char* dbvpath, const char* imxpath, double Res,
                float ZDefecto);

// An experimental semivariogram: the non-empty lag classes of one point set (or of a pair
// of sets), in increasing distance.
typedef struct VarioRecord {
  uint32_t NumPuntos;  // vertices of the (first) input, before any limit
  double DistMedia;    // mean distance from a point to its nearest neighbour
  double DistMax;      // largest distance between two points
  double Incremento;   // lag increment: DistMedia × Multiplo
  double Tolerancia;   // half the increment
  uint32_t NumLag;     // non-empty classes
  double* Gamma;       // NumLag semivariances (C heap; FreeMemVario releases)
  double* Lag;         // NumLag mean pair distances
  int32_t Progreso;
  KelWnd HWndProg;
} VarioRecord;

// A record without classes, or null when memory is short.
VarioRecord* SetMemVario(void);
// Releases the arrays and the record; a null record is left alone. Always 0.
int FreeMemVario(VarioRecord* vario);

// The semivariogram of the first 3000 vertices; Multiplo ≤ 0 counts as 1. A class k ≥ 1
// takes the pairs strictly between k·Incremento ∓ Tolerancia. 0, 41 (fewer than two
// points or no positive distance), 54, 66.
int SetVario(VecRecord* vec, VarioRecord* vario, int32_t Multiplo);

// The cross-semivariogram of every point of vecA with every point of vecB, on the lag
// classes of vecA. 0, 33 (more than 4000 vertices in either), 41, 54, 66.
int SetCrosVario(VecRecord* vecA, VecRecord* vecB, VarioRecord* vario, int32_t Multiplo);

// The variogram as a text report. 0, 16, 70.
int SetFileVario(VarioRecord* vario, const char* path);

// Ordinary kriging with the exponential model C(h) = (Sill − Nugget)·exp(−3h / Range),
// k nearest vertices per cell (capped at NumCoor; above 20 → 19; k = 1 takes the nearest
// Z). Cells start at the lowest Z. 0, 83, 45, 69 (Range ≤ 0, Nugget < 0, Sill < Nugget or
// a parameter not finite), 39 (a singular system), 15, 54, header codes, 70/27, 66.
int SetRawOkriging(VecRecord* vec, const char* path, double Res, int ExtDatos, uint32_t k,
                   double Sill, double Nugget, double Range);

// Ordinary co-kriging of vecA (primary) with vecB (secondary): the k nearest primary
// points and the secondary points closer than the next primary one (at most 20; above →
// 19), weights under Σw = 1 and Σs = 0, cross covariance by distance. Codes as
// SetRawOkriging, 45 also when k exceeds vecA's vertices.
int SetRawCkriging(VecRecord* vecA, VecRecord* vecB, const char* path, double Res,
                   int ExtDatos, uint32_t k, double Sill1, double Sill2, double Sill12,
                   double Nugget1, double Nugget2, double Nugget12, double Range1,
                   double Range2, double Range12);

#ifdef __cplusplus
}
#endif
