// Helpers of the surface tests: DBV texts of triangles, polygons and lines, and the bands
// of a written image read back through the image loader.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace kel::test {

// A DBV whose entities are closed rings (the first vertex repeated last), ids 1, 2, …
// unless given.
std::string RingsDbv(const std::vector<std::vector<Xyz>>& rings, double min_x, double max_x,
                     double min_y, double max_y, const std::vector<long>& ids = {});

// The image at `header` must load; returns band `band` as floats (BYTE and INTEGER
// converted).
std::vector<float> Band(const std::string& header, int band);

// Files in a directory other than the ones named.
std::vector<std::string> FilesIn(const std::string& dir);

}  // namespace kel::test
