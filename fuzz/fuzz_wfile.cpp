// The W weight-file reader on arbitrary bytes: a network comes back only with 2..5 layers
// of 1..255 nodes and every weight finite, it writes back to a file that reads the same,
// and it classifies a vector without reading outside its arrays.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kel/errors.h"
#include "kel/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  BakRecord* bak = kel::ParseWeightFile(text);
  if (!bak) return 0;
  if (bak->NumCapas < 2 || bak->NumCapas > 5) std::abort();
  int32_t largest = 0;
  for (uint32_t i = 0; i < bak->NumCapas; ++i) {
    if (bak->Nodos[i] < 1 || bak->Nodos[i] > 255) std::abort();
    largest = std::max<int32_t>(largest, static_cast<int32_t>(bak->Nodos[i]));
  }
  if (largest != bak->MaxNodos) std::abort();
  const std::size_t m = static_cast<std::size_t>(bak->MaxNodos);
  for (uint32_t i = 1; i < bak->NumCapas; ++i) {
    for (uint32_t j = 0; j < bak->Nodos[i]; ++j) {
      for (uint32_t k = 0; k < bak->Nodos[i - 1]; ++k) {
        if (!std::isfinite(bak->Pesos[k + j * m + m * m * (i - 1)])) std::abort();
      }
    }
  }
  // What it writes reads back as the same file.
  BakRecord* again = kel::ParseWeightFile(kel::WeightFileText(*bak));
  if (!again || kel::WeightFileText(*again) != kel::WeightFileText(*bak)) std::abort();
  std::vector<double> x(bak->Nodos[0], 0.5);
  unsigned char cls = 0;
  const int code = ClasBakVec(bak, x.data(), static_cast<int>(x.size()), &cls, 0.1, 0.1);
  if (code != kOk && code != kErrBadParameters) std::abort();
  if (code == kOk && cls > bak->Nodos[bak->NumCapas - 1]) std::abort();
  FreeMemBak(again);
  FreeMemBak(bak);
  return 0;
}
