// The demo scene: a reproducible synthetic area that every example of the guide uses.
//
//   ESCENA.IMX  7-band "TM" BYTE image, 1024 x 1024 pixels of 30 m in UTM30N, whose bands
//               follow the spectral signatures of eight land covers over a shaded
//               fractal terrain;
//   MDT.IMX     INTEGER elevation model of the same area, metres 0..2000;
//   CLASES.IMX  BYTE map of the land covers the scene was made from (1..8), the truth
//               against which classifications can be checked, with its palette CLASES.pal
//               and its class names CLASES.txt ("1 agua", one class per line);
//   ENTRENA.SMP training samples: the mode samples of ESCENA.IMX (grid step size/64, at
//               least 2, 5 x 5 windows), each classed by the land cover of its pixel, K = 8
//               on line 3; ENTRENA.DBV holds their grid points;
//   OTRA.pal    a second palette (colour cube and greys) for re-expressing paletted images;
//   PUNTOS.DBV  scattered elevation points; PUNTOS.REC control points of ESCENA.IMX;
//   AUXILIAR.DBV about 500 points of a variable correlated with height (air temperature)
//               and NIVELES.DBV the 100 m contours of the network of PUNTOS.DBV;
//   FOTO1.IMX, FOTO2.IMX, VUELO.FLY  two aerial photographs and their flight file;
//   GIRADA.IMX, GIRADA.REC  an unreferenced copy of the scene (turned and sheared, in
//               pixel coordinates) and 20 control points from it to the UTM grid.
#pragma once

#include <cstdint>
#include <string>

#include "kel/progress.h"

namespace kel::demo {

struct DemoOptions {
  int size = 1024;        // columns and rows
  double cell = 30.0;     // metres
  uint64_t seed = 1987;
  KelWnd progress = nullptr;
};

// Land covers of the scene, as stored in CLASES.IMX.
enum LandCover : uint8_t {
  kWater = 1, kForest, kShrub, kIrrigated, kDryCrops, kBareSoil, kUrban, kRock
};
inline constexpr int kLandCovers = 8;
const char* LandCoverName(int cover);

// Writes the demo files into `directory` (which must exist); 0 or an error code.
int WriteDemo(const std::string& directory, const DemoOptions& options = {});

}  // namespace kel::demo
