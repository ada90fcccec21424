// Table-driven recoding of one band. The tables are sample files the user may edit
// between the two steps: equal intervals of the band's range mapped to classes, or one
// row per integer value of the band replaced by a chosen column.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes a table of `intervals` (1..255) equal intervals over band `band`'s range.
// 0 or 36, 38, 69, statistics codes, 15, 16, 54, 70, 27.
int SmpReclas(ImgRecord* img, int band, int intervals, const char* path);

// Maps every pixel of `band` to the class of the last table row whose interval holds it
// (0 when none), as a one-band BYTE image. 0 or 36, 38, 16, 52, 58, 57, 69, 15, 25, 24,
// 54, 70, 27, 66 or the header writer's code.
int Reclas(ImgRecord* img, int band, const char* table, const char* path);

// Writes a table with one row per integer value from the band's minimum to its maximum.
// 0 or 36, 38, statistics and histogram codes, 15, 16, 70, 27.
int SmpReasign(ImgRecord* img, int band, const char* path);

// Replaces every pixel value of a BYTE or INTEGER band by column `column` of the last
// table row whose key equals it (the value itself when none), as REAL; column 0 writes
// every column as one band each. 0 or 45, 15, 36, 38, 16, 52, 58, 71, 57, 25, 24, 54, 70,
// 27, 66 or the header writer's code.
int Reasign(ImgRecord* img, const char* table, int column, int band, const char* path);

#ifdef __cplusplus
}
#endif
