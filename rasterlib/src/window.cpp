// The sliding window of rows over one band.
#include "window.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kel {

int StreamWindow(ImgRecord& img, int band, int side, std::span<const OutputBand> outputs,
                 const WindowFunction& function, OutputFiles& owner) {
  const CabRecord& cab = *img.cab;
  const int before = side / 2;
  const int after = side - 1 - before;
  const int32_t columns = cab.columns;
  const std::size_t stride = static_cast<std::size_t>(columns) + static_cast<std::size_t>(side) - 1;
  // Rows held: `before` rows above the block, the block, `after` rows below it.
  std::vector<float> rows;
  std::vector<unsigned char> ahead;
  int64_t previous = 0;  // rows of the previous block

  auto fill = [&](float* dst, const unsigned char* raw, PixelType type) {
    std::fill(dst, dst + before, 0.0f);
    ElementsToFloat(raw, type, static_cast<std::size_t>(columns), dst + before);
    std::fill(dst + before + columns, dst + stride, 0.0f);
  };

  const int list[] = {band};
  // Rows of a very wide band may not fit in memory: that is the buffer's failure (54),
  // and the outputs written so far are removed as for any other failure.
  try {
    rows.assign(static_cast<std::size_t>(before) * stride, 0.0f);
    return StreamBands(
        img, list, outputs,
        [&](const Chunk& in, OutChunk& out) {
          const int64_t first = in.RowOf(0);
          const int64_t count = static_cast<int64_t>(in.pixels) / columns;
          const std::size_t row_bytes = static_cast<std::size_t>(columns) * PixelBytes(in.type);
          // The rows just above this block are the last `before` rows of the previous one.
          if (before > 0 && previous > 0) {
            std::memmove(rows.data(), rows.data() + static_cast<std::size_t>(previous) * stride,
                         static_cast<std::size_t>(before) * stride * sizeof(float));
          }
          rows.resize(static_cast<std::size_t>(before + count + after) * stride);
          for (int64_t t = 0; t < count; ++t) {
            fill(rows.data() + static_cast<std::size_t>(before + t) * stride,
                 in.raw[0] + static_cast<std::size_t>(t) * row_bytes, in.type);
          }
          const int64_t below = std::clamp<int64_t>(cab.rows - (first + count), 0, after);
          if (below > 0) {
            ahead.resize(static_cast<std::size_t>(below) * row_bytes);
            if (!ReadFullyAt(cab.files[band], ahead.data(), ahead.size(),
                           (first + count) * static_cast<int64_t>(row_bytes))) {
              return static_cast<int>(kErrReadFileData);
            }
          }
          for (int64_t t = 0; t < after; ++t) {
            float* dst = rows.data() + static_cast<std::size_t>(before + count + t) * stride;
            if (t < below) {
              fill(dst, ahead.data() + static_cast<std::size_t>(t) * row_bytes, in.type);
            } else {
              std::fill(dst, dst + stride, 0.0f);
            }
          }
          previous = count;
          const WindowRows window{first, count, columns, side, stride, rows.data()};
          return function(window, out);
        },
        {.owner = &owner});
  } catch (const std::bad_alloc&) {
    return kErrBufferMemory;
  }
}

}  // namespace kel
