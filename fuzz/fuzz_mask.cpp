// The convolution mask reader on arbitrary text: it returns 0, 52 or 69 and never reads
// or writes outside the record; a mask that reads writes back to text that reads to the
// same weights.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "kel/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mask = std::make_unique<MaskRecord>();
  const int code = kel::ParseMask(text, *mask);
  if (code != kOk && code != kErrReadFileData && code != kErrRange) std::abort();
  if (code != kOk) return 0;
  const int n = mask->mask_size;
  if (n < 1 || n > kMaskMax) std::abort();
  auto again = std::make_unique<MaskRecord>();
  if (kel::ParseMask(kel::FormatMask(*mask), *again) != kOk || again->mask_size != n) std::abort();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (mask->mask_values[i * kMaskMax + j] != again->mask_values[i * kMaskMax + j]) std::abort();
    }
  }
  return 0;
}
