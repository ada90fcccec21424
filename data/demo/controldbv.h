// The demo flight's control points of photograph 1 as two point files with the same
// identifiers, inputs of the flight and control-point writers:
//
//   APOYOF1.DBV  image positions in FOTO1.IMX: X the column, Y the row (pixels), Z 0
//   APOYOT.DBV   the same points on the ground: X, Y, Z in metres (UTM30N)
#pragma once

#include <string>
#include <vector>

#include "kel/files.h"
#include "kel/photo.h"

namespace kel::demo {

int WriteDemoControlDbvs(const std::string& dir, const std::vector<FlyPoint>& points,
                         OutputFiles& outputs);

}  // namespace kel::demo
