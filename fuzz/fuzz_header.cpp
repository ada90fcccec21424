// The IMX header reader on arbitrary text. A header that reads must write and read back
// to the same text (the writer and the reader agree).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kel/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cab = std::make_unique<CabRecord>();
  int32_t void_band[kBandSlots];
  if (kel::ParseHeader(text, "/fuzz/", true, *cab, void_band) != kOk) return 0;
  std::string written;
  if (kel::FormatHeader(*cab, void_band, written) != kOk) return 0;
  auto again = std::make_unique<CabRecord>();
  int32_t void_again[kBandSlots];
  if (kel::ParseHeader(written, "/fuzz/", true, *again, void_again) != kOk) std::abort();
  std::string rewritten;
  if (kel::FormatHeader(*again, void_again, rewritten) != kOk || rewritten != written) std::abort();
  return 0;
}
