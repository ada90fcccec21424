// The point conversion of proyecta: from one reference system's plane (or geographic)
// coordinates to another's.
#pragma once

#include "kel/refsys.h"
#include "pointlines.h"

namespace kel::cli {

// Converts "X Y" of `src` into "X Y" of `dst`, written to the millimetre in plane systems
// and to 1e-9 degrees in geographic ones. Both records must outlive the conversion.
PointConversion Projection(RefRecord& src, RefRecord& dst);

}  // namespace kel::cli
