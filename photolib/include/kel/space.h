// Image positions and terrain points of an oriented photograph through the collinearity
// equations, and the lines and planes in space that ray geometry is built from.
#pragma once

#include "kel/orient.h"
#include "kel/photo.h"

#ifdef __cplusplus
extern "C" {
#endif

// A line in space: a point and a direction.
typedef struct Recta3 {
  double x, y, z;
  double dx, dy, dz;
} Recta3;

// A plane A x + B y + C z + D = 0.
typedef struct Plano3 {
  double A, B, C, D;
} Plano3;

// Image position of terrain point (X, Y, Z). 0, or 73 when the point lies on the camera
// plane or the reverse distortion correction fails.
int TerToFot(FotRecord* fot, double X, double Y, double Z, double* col, double* row);
// Terrain point at height Z seen at image position (col, row). 0, or 73 when the ray
// runs parallel to the horizontal plane at Z.
int FotToTer(FotRecord* fot, double col, double row, double* X, double* Y, double Z);
// The line through p towards q. 0, or 74 when p and q coincide.
int SetRec3(const double p[3], const double q[3], Recta3* line);
// The plane of two lines that start at the same point. 0; 74 when the starting points
// differ by more than 1e-6 in any coordinate; 75 when the directions are parallel.
int SetPla3(const double p1[3], const double d1[3], const double p2[3], const double d2[3],
            Plano3* plane);

#ifdef __cplusplus
}
#endif
