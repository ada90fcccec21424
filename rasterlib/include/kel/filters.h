// Spatial filters of one band: convolution with a square mask, the median, sigma and
// standard-deviation filters, and slope, aspect, shading and curvature radii of a band
// taken as heights. Each value comes from the square window centred on the pixel; window
// positions outside the image hold 0 and take part in every computation. The outputs are
// new REAL images.
#pragma once

#include <stdint.h>

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kMaskMax = 100 };  // largest mask side

// A square convolution mask: weight of row i, column j at i * 100 + j.
typedef struct MaskRecord {
  int32_t mask_size;
  int32_t mask_values[kMaskMax * kMaskMax];
} MaskRecord;

// Fills a mask of side n from n x n weights row by row; 0, or 69 for n outside 1..100.
int CargaMask(MaskRecord* mask, const int32_t* values, int n);

// Sum of weight x window value, the mask applied as stored (not mirrored, not normalised).
// 0 or 36, 69, 15, 25, 24, 52, 70, 27, 66.
int Convoluciona(ImgRecord* img, MaskRecord mask, int band, const char* path);
// Median of the n x n window values truncated to integers (n 1..10).
int FMediana(ImgRecord* img, int band, int n, const char* path);
// Mean of the window values within two standard deviations of the pixel (n 1..100).
int FSigma(ImgRecord* img, int band, int n, const char* path);
// Standard deviation of the window (n 1..100).
int FDestip(ImgRecord* img, int band, int n, const char* path);
// Six bands from heights: slope and aspect in degrees, shading, and the radii of plan,
// profile and total curvature (at most 1000). 0 or 36, 69, 15, 25, 24, 52, 70, 27, 66.
int FPendOri(ImgRecord* img, int band, const char* path);

#ifdef __cplusplus
}

#include <span>
#include <string>
#include <string_view>

namespace kel {

// The π of the terrain bands (slope, aspect and shading were always computed with it).
inline constexpr double kTerrainPi = 3.141582;

// Convolution mask file: text, numbers in the C locale, "#" to the end of a line is a
// comment. The first number is the side n (1..100); then n lines of n integer weights.
//   3
//   -1 -1 -1
//   -1  8 -1
//   -1 -1 -1
// ParseMask: 0, 69 for a side outside 1..100, 52 for anything else malformed (a missing,
// extra or non-integer weight, a line of the wrong length). ReadMaskFile adds 16 when the
// file cannot be opened.
int ParseMask(std::string_view text, MaskRecord& mask);
int ReadMaskFile(std::string_view path, MaskRecord& mask);
std::string FormatMask(const MaskRecord& mask);

// The 3 x 3 masks of the filter dialog by name: "media", "grad", "gradx", "grady",
// "laplaciano" (any case). False for any other name.
bool NamedMask(std::string_view name, MaskRecord& mask);

// Terrain bands of FPendOri by number: 1 slope, 2 aspect, 3 shading, 4 to 6 radii of
// curvature. Writes an image with the listed bands, in the listed order.
int TerrainBands(ImgRecord& img, int band, const char* path, std::span<const int> which);

}  // namespace kel
#endif
