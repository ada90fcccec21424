// Matching of small windows between two BYTE bands by the correlation coefficient: a
// reference window of the first band is searched for, over a rectangle of candidate
// positions, in the second band; the best match is written to a point file (".DBV"
// layout) when its correlation and the reference window's contrast are high enough.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Bands A and B of one image, on a grid of step g: one entity "1 2" per match with the
// grid point and the matched position (refined to a fraction of a pixel).
// 0 or 36, 45, 69, 54, 24, 52, 16, 25, 70, 27, 66.
int SampleCorMask(ImgRecord* img, int band_a, int band_b, int w, int hx, int hy, double s,
                  double q, int g, const char* path);

// The same at the vertices of a point file (".DBV"); no refinement; hy is limited to 3.
// 0 or 36, 45, 69, 15, 16, 52, 54, 24, 25, 70, 27, 66.
int SampleCorMaskVec(ImgRecord* img, int band_a, int band_b, const char* points, int w, int hx,
                     int hy, double s, double q, const char* path);

// Between band_a of image A (grid over its right half) and band_b of image B, searched
// around each grid point moved by (dx, dy): two point files numbered alike, one in each
// image's coordinates. hy is limited to 200.
// 0 or 36, 45, 69, 54, 24, 52, 16, 25, 70, 27, 66.
int SampleCorMaskImg(ImgRecord* a, int band_a, ImgRecord* b, int band_b, int w, int hx, int hy,
                     double s, double q, int g, int dx, int dy, const char* path_a,
                     const char* path_b);

#ifdef __cplusplus
}

#include <string_view>
#include <vector>

namespace kel {

// The most points one matching run takes.
constexpr int64_t kMaxMatchPoints = 2000000;

struct MapPoint {
  double x = 0;
  double y = 0;
};

// Reads the vertices of a point file: its first line and three header lines are skipped,
// then entities (identifier, vertex count) each followed by that many "x y z" lines, until
// an entity "0 0". 0; 52 for a malformed file; 69 beyond kMaxMatchPoints vertices.
int ParseMatchPoints(std::string_view text, std::vector<MapPoint>& points);

}  // namespace kel
#endif
