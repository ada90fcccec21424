// The demo's scattered elevation points: PUNTOS.DBV, about 5000 points at random places
// of the scene with the height of the elevation model there, ready for triangulation and
// contours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo.h"
#include "kel/files.h"
#include "kel/vector.h"

namespace kel::demo {

inline constexpr int kDemoPoints = 5000;

// `heights` holds the elevation model, rows from the north, `o.size` square; (min_x,
// min_y) is the scene's south-west corner. The file is added to `outputs`.
int WriteDemoPoints(const std::string& dir, const std::vector<int16_t>& heights,
                    const DemoOptions& o, double min_x, double min_y);

// An empty record made by SetMemVec given the scene's extent, UTM30N and room for n point
// entities. 0 or 54.
int NewDemoPointRecord(const DemoOptions& o, double min_x, double min_y, std::size_t n,
                       VecRecord* vec);

// The points of PUNTOS.DBV in an empty record made by SetMemVec.
int MakeDemoPoints(const std::vector<int16_t>& heights, const DemoOptions& o, double min_x,
                   double min_y, VecRecord* vec);

// PUNTOS.REC: control points of ESCENA.IMX, from image column and row (pixels from the
// north-west corner) to UTM30N X and Y, twelve of them spread over the scene and measured
// with a few tenths of a pixel of error, enough for fits of degree 1 to 3. The file is
// added to `outputs`.
inline constexpr int kDemoControlPoints = 12;
int WriteDemoControlPoints(const std::string& dir, const DemoOptions& o, double min_x,
                           double min_y, OutputFiles& outputs);

}  // namespace kel::demo
