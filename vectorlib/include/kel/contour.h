// Contour lines from a triangle network, and smoothing of the lines of a DBV file.
#pragma once

#include "kel/vector.h"

#ifdef __cplusplus
extern "C" {
#endif

// Contour lines every Equidistancia Z units through the triangles (entities of four
// vertices) of a DBV file, written as lines whose identifier is their height.
// 0, 69 (interval not positive or too many levels), 16, 52, 54 or a write code.
int SetCurFile(const char* inpath, const char* outpath, double Equidistancia);

// Replaces every run of four vertices of each line by points of the cubic through them,
// Paso apart in the curve's parameter; entities of fewer than four vertices are copied.
// 0, 15, 69 (Paso not positive), a CargaVec code, 16, 54 or a write code.
int DbvBlend(double Paso, const char* inpath, const char* outpath);

#ifdef __cplusplus
}
#endif
