// The demo's unreferenced image: a copy of ESCENA.IMX turned about 10 degrees and slightly
// sheared, in pixel coordinates (GIRADA.IMX), with ~20 control points from its pixels to the
// scene's UTM grid (GIRADA.REC), for rectifying it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo.h"
#include "kel/files.h"

namespace kel::demo {

inline constexpr int kUnreferencedControlPoints = 20;

// Writes GIRADA.IMX with its bands and GIRADA.REC into the set `outputs`.
int WriteDemoUnreferenced(const std::string& dir, const std::vector<std::vector<uint8_t>>& bands,
                          const DemoOptions& o, double min_x, double min_y, OutputFiles& outputs);

}  // namespace kel::demo
