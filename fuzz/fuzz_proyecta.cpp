// The point lines of proyecta on arbitrary text: the first byte chooses a pair of
// reference systems (a datum shift or not, plane or geographic on either side); every
// line converts, is marked "* *" or stops the run with a code.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_pointlines.h"
#include "kel/refsys.h"
#include "projection.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 1);
  return 0;
}

namespace {
struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};
using RefPtr = std::unique_ptr<RefRecord, RefDeleter>;

RefPtr Load(const char* name) {
  RefPtr ref(SetMemRef());
  char copy[64];
  std::snprintf(copy, sizeof copy, "%s", name);
  if (!ref || CargaRef(ref.get(), copy) != kOk) std::abort();
  return ref;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPairs[][2] = {{"UTM30N", "GEO_WGS84"},
                                          {"GEO_WGS84", "ETRS89_LCC"},
                                          {"GEO_ED50", "UTM30N"},
                                          {"WGS84_MOLL", "WGS84_POLN"}};
  if (size == 0) return 0;
  const auto& pair = kPairs[data[0] % 4];
  RefPtr src = Load(pair[0]), dst = Load(pair[1]);
  kel::fuzz::ConvertInput(data + 1, size - 1, 2, kel::cli::Projection(*src, *dst));
  return 0;
}
