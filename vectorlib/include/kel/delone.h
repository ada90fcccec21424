// The angle-criterion triangulation: a network grown outward from one edge, each new
// triangle taking the point that sees the edge under the largest angle and refused when it
// would overlap a triangle already built. Distances include Z. At most 35000 points are
// used (larger inputs up to 70000 are thinned to that).
#pragma once

#include <stdint.h>

#include "kel/vector.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kDeloneMaxPuntos = 35000,     // points used at most
  kDeloneMaxEntrada = 70000     // vertices accepted at most
};

typedef struct DelonePunto {
  double X, Y, Z;
  int32_t Usado;  // 1 once the point is a vertex of some triangle
} DelonePunto;

// An edge awaiting or having had its expansion. "Left" of an edge from A to B is where
// (A - B) x (P - B) is at least 1e-10; everything else, the line included, is "right".
typedef struct DeloneLado {
  double X1, Y1, Z1;  // first end
  double X2, Y2, Z2;  // second end
  int32_t Estado;     // 0 no side settled, 1 left carries a triangle, 2 right, 3 both
} DeloneLado;

typedef struct DeloneTriangulo {
  double X1, Y1, Z1;  // the edge's first end
  double X2, Y2, Z2;  // its second end
  double X3, Y3, Z3;  // the chosen point
  int32_t Sentido;    // 1 when the chosen point lies left of the edge
} DeloneTriangulo;

typedef struct DeloneRecord {
  DelonePunto* Puntos;           // NumPun
  DeloneLado* Lados;             // MaxLados
  DeloneTriangulo* Triangulos;   // MaxTri, in order of creation
  int32_t Progreso;
  KelWnd HWndProg;
  uint32_t NumPun;
  uint32_t NumUsados;
  int32_t NumLados;
  uint32_t NumTri;
  uint32_t MaxTri;               // 2 n + 20
  uint32_t MaxLados;             // 3 n + 30
  int32_t Estancado;             // consecutive triangles that used no new point
  uint32_t UsadosAnt, UsadosAct;
} DeloneRecord;

// A record without arrays, or null when memory is short.
DeloneRecord* SetMemDelone(void);
// Takes the vertices of vec as points (thinned above 35000): 0, 33, 54, or 79 (no record).
int CargaDelone(DeloneRecord* delone, VecRecord* vec);
// Builds the network; Limite is the stall limit. 0, 41 (no starting edge), 54, 78
// (the network outgrew its arrays), 66 (Cancelar) or 79.
int SetTrian(DeloneRecord* delone, int32_t Limite);
// Writes the triangles as a DBV file with vec's extent and cell size: 0, 16, 70, 27, 79.
int PrintDelone(DeloneRecord* delone, VecRecord* vec, const char* path);
// Releases the arrays and the record; no record, no action. Always 0.
int FreeMemDelone(DeloneRecord* delone);

#ifdef __cplusplus
}
#endif
