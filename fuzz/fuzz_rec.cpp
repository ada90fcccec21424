// The control-point file reader on arbitrary text. The first byte chooses the degree; a
// file that reads is fitted and reported, which must end with a code, never a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "kel/fit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 1);
  return 0;
}

namespace {
struct FitDeleter {
  void operator()(FitRecord* f) const { FreeMemFit(f); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::unique_ptr<FitRecord, FitDeleter> fit(SetMemFit());
  fit->Grado = 1 + data[0] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (kel::ReadRecText(text, *fit) != kOk) return 0;
  if (CalcFit(fit.get()) != kOk) return 0;
  (void)kel::FormatFitReport(*fit);
  return 0;
}
