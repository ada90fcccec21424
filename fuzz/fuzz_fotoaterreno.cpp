// The point lines of fotoaterreno ("column row" and anything after) on arbitrary text;
// each point is written as the ground point's three numbers would be.
#include <cstdint>
#include <string>

#include "fuzz_pointlines.h"
#include "kel/errors.h"
#include "kel/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::ConvertInput(data, size, 2, [](const double* v, std::string& out) {
    if (!(v[0] == v[0]) || !(v[1] == v[1])) return int{kErrRayPlane};
    out = kel::FormatC("%.3f %.3f %.3f", v[0] * 0.225, v[1] * 0.225, 900.0);
    return int{kOk};
  });
  return 0;
}
