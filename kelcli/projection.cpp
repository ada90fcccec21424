#include "projection.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "kel/errors.h"

namespace kel::cli {
namespace {

// Decimals written: a millimetre in plane coordinates, 1e-9 degrees (0.1 mm) in
// geographic ones.
constexpr int kPlaneDecimals = 3;
constexpr int kDegreeDecimals = 9;

bool IsGeographic(const RefRecord& r) { return std::string_view(r.Proyec) == "GEOGRAPHIC"; }

bool SameDatum(const RefRecord& a, const RefRecord& b) {
  return a.SemiA == b.SemiA && a.SemiB == b.SemiB && a.dx == b.dx && a.dy == b.dy &&
         a.dz == b.dz;
}

// One point from the source system to the target: through geographic coordinates on the
// source datum, a datum shift when the two differ, and the target's projection.
class PointConverter {
 public:
  PointConverter(RefRecord& src, RefRecord& dst)
      : src_(src), dst_(dst), shift_(!SameDatum(src, dst)) {}

  int Convert(double x, double y, double& out_x, double& out_y) {
    src_.Xpla = x;
    src_.Ypla = y;
    if (const int code = PlaToGeo(&src_)) return code;
    if (shift_) {
      if (const int code = DatumToDatum(&src_, &dst_)) return code;
    } else {
      dst_.Lon = src_.Lon;
      dst_.Lat = src_.Lat;
    }
    if (const int code = GeoToPla(&dst_)) return code;
    out_x = dst_.Xpla;
    out_y = dst_.Ypla;
    return kOk;
  }

 private:
  RefRecord& src_;
  RefRecord& dst_;
  bool shift_;
};

// Fixed notation; the buffer holds the longest double (309 digits) with its decimals.
void AppendNumber(std::string& out, double v, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec == std::errc()) out.append(buf, r.ptr);
  else out += "*";
}

}  // namespace

PointConversion Projection(RefRecord& src, RefRecord& dst) {
  const int decimals = IsGeographic(dst) ? kDegreeDecimals : kPlaneDecimals;
  return [converter = PointConverter(src, dst), decimals](const double* v, std::string& out) mutable {
    double x = 0, y = 0;
    if (const int code = converter.Convert(v[0], v[1], x, y)) return code;
    AppendNumber(out, x, decimals);
    out.push_back(' ');
    AppendNumber(out, y, decimals);
    return int{kOk};
  };
}

}  // namespace kel::cli
