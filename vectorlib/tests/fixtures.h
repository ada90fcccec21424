// Small DBV fixtures shared by the vector tests.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kel/vector.h"

namespace kel::test {

struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};
using Vec = std::unique_ptr<VecRecord, VecDeleter>;

using Xyz = std::array<double, 3>;

// A DBV text whose entities are the given points, one vertex each, identifiers 1, 2, …
std::string PointsDbv(const std::vector<Xyz>& points, double min_x = 0, double max_x = 100,
                      double min_y = 0, double max_y = 100);

// Loads a DBV file; fails the test when it does not load.
Vec LoadDbv(const std::string& path);

// The vertices of entity e of a loaded record.
std::vector<Xyz> Vertices(const VecRecord& vec, uint32_t e);

}  // namespace kel::test
