// Geometric correction: polynomial rectification (with relief displacement for
// line-scanner images), reprojection between reference systems and perspective views.
//
// Every function returns 0 or an error code (kel/errors.h) and writes its image through
// one all-or-nothing set of output files: a failure or a Cancelar leaves no output behind,
// and an output that resolves to one of its inputs is refused before anything is written.
// The input image stays loaded and its record is never modified.
#pragma once

#include "kel/fit.h"
#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes `img` in the final system of `fit` (a fit after CalcFit): output pixel centres are
// mapped back with CoefA/CoefB and take the input pixel that contains them (0 outside).
int CorrigeImg(ImgRecord* img, FitRecord* fit, const char* out_path);

// As CorrigeImg, for a line-scanner image whose control points carry the relief
// displacement of their height (initial column + (columns - column) * h / flight_height,
// initial row + tan(angle) * h / row scale): the displacement of each output pixel's height,
// read from the REAL model `dem_path` (or none for "VOID", any case), is taken out again
// before sampling. Heights are model values; the row scale (terrain distance of one
// initial row unit) is the output cell size divided by the input cell_y.
int CorrigeLineImg(ImgRecord* img, const char* dem_path, float angle, float flight_height,
                   FitRecord* fit, const char* out_path);

// Writes `img` in the reference system `target_name`.
int TraProy(ImgRecord* img, const char* target_name, const char* out_path);

// Draws an oblique view of band `band` of a BYTE image, lifted by the heights of band
// `model_band` of the REAL model `model_path` (or by the band itself for "VOID"), rotated
// by h degrees and seen from v degrees above the horizon, heights times zf.
int Perspectiva(ImgRecord* img, int band, const char* model_path, int model_band, float h,
                float v, float zf, const char* out_path);

#ifdef __cplusplus
}

namespace kel {

// CorrigeLineImg with the line-scanner geometry of the flight: heights are model values
// minus `reference_height`, and `row_scale` is the terrain distance of one initial row unit
// (the row displacement is tan(angle) * h / row_scale initial units).
int CorrigeLineImgRelief(ImgRecord* img, const char* dem_path, float angle, float flight_height,
                         double reference_height, double row_scale, FitRecord* fit,
                         const char* out_path);

}  // namespace kel
#endif
