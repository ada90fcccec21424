// The table of ellipsoids a reference system may name.
#pragma once

#include <span>
#include <string_view>

namespace kel::geo {

struct Ellipsoid {
  const char* name;
  double a;  // semi-major axis, metres
  double b;  // semi-minor axis, metres
};

// The ellipsoid of an upper-case name, or null.
const Ellipsoid* FindEllipsoid(std::string_view name);
std::span<const Ellipsoid> Ellipsoids();

}  // namespace kel::geo
