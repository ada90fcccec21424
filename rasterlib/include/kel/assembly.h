// Image assembly: cutting a rectangle of pixels, resampling an area of the map, joining
// the bands of two images, and the mosaic of one-band map sheets listed in a catalogue.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Columns c0 <= c < c1 and rows r0 <= r < r1 of every band, into a new image with the
// source's header fields and the cut's extent. 0 or 36, 15, 63, 54, 24, 25, a code of the
// header writer, 52, 70, 27, 66.
int CortaColfil(ImgRecord* img, int c0, int c1, int r0, int r1, const char* path);

// The map area x_min..x_max, y_min..y_max resampled by the nearest-neighbour rule to
// `columns` x `rows` cells (each cell takes the source pixel containing its centre); the
// output's extent is the area. 0 or 36, 15, 63, 54, 24, 25, a code of the header writer,
// 52, 70, 27, 66.
int Remues(ImgRecord* img, double x_min, double x_max, double y_min, double y_max, int columns,
           int rows, const char* path);

// A header that lists the bands of A and then those of B, without copying them. Images of
// different sizes are first resampled to their common area into the work images
// prefix + "1.imx" and prefix + "2.imx", whose bands the output lists. 0 or 15, the load
// codes, 45, 69, 71, codes of Remues and of the header writer, 77.
int UneImx(const char* path_a, const char* path_b, const char* path);

// The mosaic of the one-band BYTE sheets listed in the catalogue `path` (".CAT"): a later
// sheet's non-zero values cover the earlier ones. `mosaic` carries the progress window
// and receives the mosaic's header (not loaded). 0 or 15, 16, 52, 54, 45, 25, 70, 27, 66.
int ConcatImx(const char* path, ImgRecord* mosaic);

#ifdef __cplusplus
}

#include <string>
#include <string_view>
#include <vector>

namespace kel {

// A mosaic catalogue: the output's base name and the sheets' base names, all within the
// catalogue's directory.
struct Catalogue {
  std::string output;
  std::vector<std::string> sheets;
};

// Parses a catalogue's text. 0; 52 for a missing or bad count (N <= 0) or fewer names
// than N; 15 for a name that is not a plain base name (a separator, "..", or a name that
// with ".imx" breaks the file-name rule).
int ParseCatalogue(std::string_view text, Catalogue& catalogue);

// The mosaic header's text for `columns` x `rows` cells of the given data type, band base
// name and extent.
std::string MosaicHeaderText(const char* data_type, int64_t columns, int64_t rows,
                             std::string_view band_name, double min_x, double max_x,
                             double min_y, double max_y);

}  // namespace kel
#endif
