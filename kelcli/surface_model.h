// The automatic variogram model of the raster-model operation: the first class's
// semivariance as nugget, the middle class's as sill and its mean distance as range.
#pragma once

#include "kel/surface.h"

namespace kel::cli {

struct AutomaticModel {
  double nugget = 0, sill = 0, range = 0;
};

// 0, or 41 when the variogram has no class.
int AutomaticVariogramModel(const VarioRecord& vario, AutomaticModel& model);

}  // namespace kel::cli
