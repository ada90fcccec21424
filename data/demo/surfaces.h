// The demo's data for surface models: AUXILIAR.DBV, about 500 points whose Z is a
// secondary variable correlated with height (an air temperature in degrees, 20 − 6.5 per
// km of height, with noise), for co-kriging and cross-variograms; and NIVELES.DBV, the
// contour lines every 100 m of the triangle network of PUNTOS.DBV, for the line model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo.h"
#include "kel/files.h"

namespace kel::demo {

inline constexpr int kDemoSecondaryPoints = 500;
inline constexpr double kDemoContourInterval = 100;

// Both files are added to `outputs`; the network is built in a scratch directory beside
// them that is removed on every exit.
int WriteDemoSurfaceData(const std::string& dir, const std::vector<int16_t>& heights,
                         const DemoOptions& o, double min_x, double min_y,
                         OutputFiles& outputs);

}  // namespace kel::demo
