// Band expressions on arbitrary text: compiling returns 0 or 80 and never crashes, and a
// compiled expression gives the same floats over a block as pixel by pixel.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "kel/arith.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kel::BandExpression e;
  const int code = e.Compile(text, 19);
  if (code != kOk && code != kErrGeneric) std::abort();
  if (code != kOk) return 0;
  // Pixels of awkward values: zeros, negatives, fractions, large and non-finite ones.
  const float samples[] = {0.0f, -0.0f, 1.0f, -2.5f, 0.1f, 255.0f, -32768.0f, 3.4e38f, INFINITY, NAN};
  constexpr std::size_t kPixels = sizeof samples / sizeof samples[0];
  const std::size_t slots = e.bands().size();
  std::vector<std::vector<float>> columns(slots, std::vector<float>(kPixels));
  std::vector<const float*> inputs;
  for (std::size_t s = 0; s < slots; ++s) {
    for (std::size_t k = 0; k < kPixels; ++k) columns[s][k] = samples[(k + 3 * s) % kPixels];
    inputs.push_back(columns[s].data());
  }
  std::vector<float> block(kPixels);
  e.EvaluateBlock(inputs.data(), kPixels, block.data());
  std::vector<float> pixel(slots);
  for (std::size_t k = 0; k < kPixels; ++k) {
    for (std::size_t s = 0; s < slots; ++s) pixel[s] = columns[s][k];
    const float one = e.Evaluate(pixel.data());
    if (std::memcmp(&one, &block[k], sizeof one) != 0 && !(std::isnan(one) && std::isnan(block[k]))) {
      std::abort();
    }
  }
  return 0;
}
