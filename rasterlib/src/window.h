// A sliding window of rows over one band, fed by the chunk loop: neighbourhood operations
// see, for each block of output rows, the rows above and below it as floats, with zeros
// outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kel/files.h"
#include "kel/image.h"
#include "kel/stream.h"

namespace kel {

// The rows around one block of output rows. For output row y of the block (0-based
// within it) and window side n, Row(y, i)[x + j] is the band value at column x + j - n/2,
// row first_row + y + i - n/2, or 0 outside the image.
struct WindowRows {
  int64_t first_row = 0;
  int64_t rows = 0;      // output rows in the block
  int32_t columns = 0;
  int side = 1;
  std::size_t stride = 0;  // floats per padded row
  const float* data = nullptr;

  const float* Row(int64_t y, int i) const {
    return data + static_cast<std::size_t>(y + i) * stride;
  }
};

using WindowFunction = std::function<int(const WindowRows& window, OutChunk& out)>;

// Streams `band` through the chunk loop and hands the function each block with its
// window of rows; rows below the block are read ahead from the band file. The function
// fills the block of every output band. Codes as StreamBands.
int StreamWindow(ImgRecord& img, int band, int side, std::span<const OutputBand> outputs,
                 const WindowFunction& function, OutputFiles& owner);

}  // namespace kel
