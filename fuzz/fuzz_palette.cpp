// The palette reader on arbitrary bytes: anything but 768 bytes is refused with 52, and a
// palette that reads writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kel/enhance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kel::Palette palette;
  const int code = kel::ParsePalette(bytes, palette);
  if ((code == kOk) != (size == kel::kPaletteBytes)) std::abort();
  if (code == kOk && kel::PaletteBytes(palette) != bytes) std::abort();
  if (code != kOk && code != kErrReadFileData) std::abort();
  return 0;
}
