// The demo's aerial flight: two overlapping vertical photographs of the scene taken along
// an east-west strip, rendered from the scene's image and elevation model through the
// collinearity equations, with the flight file that describes them.
//
//   FOTO1.IMX, FOTO2.IMX  1024 x 1024 BYTE photographs scanned at 225 micrometres as
//                         ordinary positives (north at the top, east on the right), with
//                         four fiducial crosses near their corners
//   VUELO.FLY             camera (152 mm, calibrated marks, principal point, radial
//                         distortion), one strip of two photographs, control points with
//                         their image and ground coordinates, relative points
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo.h"
#include "kel/files.h"
#include "kel/photo.h"

namespace kel::demo {

inline constexpr int kFlightPhotos = 2;

// Where a photograph was taken: camera position (elevation in metres) and rotation
// (radians), in the conventions of the photograph record.
struct DemoCamera {
  double X0, Y0, elevation;
  double omega, phi, kappa;
};

struct DemoFlightPlan {
  double flight_height;  // above the reference elevation
  double ref_height;
  DemoCamera cameras[kFlightPhotos];
};

// The flight over a scene of these options whose south-west corner is (min_x, min_y).
DemoFlightPlan PlanDemoFlight(const DemoOptions& o, double min_x, double min_y);

// Writes the photographs and VUELO.FLY; `bands` are the scene's seven bands and `heights`
// its elevation model, rows from the north. The files are added to `outputs`; when
// `photo1_points` is given it receives photograph 1's control points.
int WriteDemoFlight(const std::string& dir, const std::vector<std::vector<uint8_t>>& bands,
                    const std::vector<int16_t>& heights, const DemoOptions& o, double min_x,
                    double min_y, OutputFiles& outputs,
                    std::vector<FlyPoint>* photo1_points = nullptr);

}  // namespace kel::demo
