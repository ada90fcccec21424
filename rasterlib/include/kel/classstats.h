// Cross-tabulations between a class image (one band of integer class values) and another
// image of the same size, written as sample tables with one row per class present.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// For every class v of band `class_band` of the image at `class_path`, the mean (type 1),
// minimum (2) or maximum (3) of every band of `img` over the pixels of class v.
// 0 or 69, 15, the class image's load codes, 45, 9, 10, 16, 24, 52, 54, 70, 27, 66.
int ImxVarClaStat(ImgRecord* img, const char* class_path, int class_band, const char* path,
                  int type);

// The confusion table between the classes of band `class_band` of the image at
// `class_path` (rows) and the values of band `band` of `img` (columns), as percentages
// of each class's pixels. 0 or 15, the class image's load codes, 69, 45, 9, 10, 16, 24,
// 52, 54, 70, 27, 66.
int ImxConfuse(ImgRecord* img, const char* class_path, int class_band, int band,
               const char* path);

#ifdef __cplusplus
}
#endif
