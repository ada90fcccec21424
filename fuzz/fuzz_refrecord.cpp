// Reference records from an arbitrary reference systems file: the entry named TEST is
// loaded and every conversion runs on points at the edges of the globe. Any parameters
// the file holds must end each conversion with a code, never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "kel/refsys.h"

namespace {
struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<RefRecord, RefDeleter> ref(SetMemRef());
  std::unique_ptr<RefRecord, RefDeleter> wgs(SetMemRef());
  char name[] = "TEST";
  char wgs_name[] = "UTM30N";
  if (kel::CargaRefFromText(ref.get(), name, std::string(reinterpret_cast<const char*>(data), size)) != kOk) {
    return 0;
  }
  if (CargaRef(wgs.get(), wgs_name) != kOk) std::abort();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double points[][2] = {{0, 0},     {-180, -90}, {180, 90}, {179.999, 45}, {-3, 89.9999},
                              {1e300, 1}, {nan, 1},    {45, -89}, {12.5, 37.25}, {-720, 400}};
  for (const auto& p : points) {
    ref->Lon = p[0];
    ref->Lat = p[1];
    GeoToPla(ref.get());
    ref->Xpla = p[0] * 1e5;
    ref->Ypla = p[1] * 1e5;
    PlaToGeo(ref.get());
    ref->Lon = p[0];
    ref->Lat = p[1];
    DatumToDatum(ref.get(), wgs.get());
    ChekLonlat(ref.get());
  }
  return 0;
}
