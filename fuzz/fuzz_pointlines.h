// Shared by the point-line fuzzers: runs kelcli's point-line reader over the input,
// writing to /dev/null, with the given conversion; it must end with a code, never a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pointlines.h"

namespace kel::fuzz {

inline void ConvertInput(const uint8_t* data, size_t size, int numbers,
                         const kel::cli::PointConversion& convert) {
  // fmemopen refuses an empty buffer.
  static char empty = 0;
  std::FILE* in = size ? ::fmemopen(const_cast<uint8_t*>(data), size, "r") : ::fmemopen(&empty, 1, "r");
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (!in || !sink) std::abort();
  kel::cli::LineOutput out;
  out.Attach(sink);
  kel::cli::ConvertCount count;
  (void)kel::cli::ConvertPointLines(in, out, numbers, convert, count);
  if (count.failed > count.lines) std::abort();
  std::fclose(in);
}

}  // namespace kel::fuzz
