/*
 * Builds DBV text from point lists and reads loaded records back: PointsDbv writes bounds and one
 * single-vertex entity per point, LoadDbv loads through CargaVec, and Vertices copies one entity's
 * coordinates.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include "kel/text.h"

namespace kel::test {

std::string PointsDbv(const std::vector<Xyz>& points, double min_x, double max_x, double min_y,
                      double max_y) {
  std::string text = FormatC("RNDEF\n%.3f %.3f\n%.3f %.3f\n1 1\n", min_x, max_x, min_y, max_y);
  for (std::size_t i = 0; i < points.size(); ++i) {
    text += FormatC("%zu 1\n%.6f %.6f %.6f\n", i + 1, points[i][0], points[i][1], points[i][2]);
  }
  return text + "0 0\n";
}

Vec LoadDbv(const std::string& path) {
  Vec vec(SetMemVec());
  EXPECT_EQ(CargaVec(vec.get(), path.c_str()), 0) << path;
  return vec;
}

std::vector<Xyz> Vertices(const VecRecord& vec, uint32_t e) {
  std::vector<Xyz> out;
  // An entity's vertices are the NumPunEnt[e] consecutive entries starting at IniEnt[e] in the
  // shared coordinate arrays.
  for (uint32_t k = vec.IniEnt[e]; k < vec.IniEnt[e] + vec.NumPunEnt[e]; ++k) {
    out.push_back({vec.X[k], vec.Y[k], vec.Z[k]});
  }
  return out;
}

}  // namespace kel::test
