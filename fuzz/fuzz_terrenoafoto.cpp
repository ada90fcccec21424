// The point lines of terrenoafoto ("X Y Z" and anything after) on arbitrary text; each
// point is written as an image position would be.
#include <cstdint>
#include <string>

#include "fuzz_pointlines.h"
#include "kel/errors.h"
#include "kel/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::ConvertInput(data, size, 3, [](const double* v, std::string& out) {
    if (v[2] == 0) return int{kErrRaysDivZero};
    out = kel::FormatC("%.3f %.3f", v[0] / v[2], v[1] / v[2]);
    return int{kOk};
  });
  return 0;
}
