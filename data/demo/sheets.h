// The demo's assembly and matching data, made from band 4 of the scene:
//
//   HOJA1.IMX .. HOJA4.IMX  four overlapping one-band sheets (north-west, north-east,
//               south-west, south-east quarters, each widened by size/8 into its
//               neighbours), listed in HOJAS.CAT so that the mosaic MOSAICO.imx rebuilds
//               band 4 byte for byte;
//   DESPLAZ.IMX a one-band copy of band 4 moved kShiftColumns east and kShiftRows south
//               (0 where nothing moved in), for the matcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo.h"
#include "kel/files.h"

namespace kel::demo {

inline constexpr int kShiftColumns = 3;
inline constexpr int kShiftRows = 2;

// `band` holds band 4 of the scene, rows from the north, `o.size` square; (min_x, min_y)
// is the scene's south-west corner. Every file is added to `outputs`.
int WriteDemoSheets(const std::string& dir, const std::vector<uint8_t>& band,
                    const DemoOptions& o, double min_x, double min_y, OutputFiles& outputs);

}  // namespace kel::demo
