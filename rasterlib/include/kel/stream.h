// The chunk loop: the one way raster operations traverse images.
//
// Input bands are read in chunks of whole rows, sized to the memory budget of the band
// buffers, with buffered sequential reads; the operation's function sees each chunk of
// every listed band (in blocks of whole rows, consecutive, in file order) and fills the
// matching block of every output band; outputs are written sequentially. Progress goes to the image's window, Cancelar is honoured
// between chunks, and a failed or cancelled traversal leaves no output file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kel/bandbuf.h"
#include "kel/files.h"
#include "kel/image.h"

namespace kel {

enum class PixelType { kByte, kInteger, kReal };

// Parses "BYTE", "INTEGER", "REAL" (any case); false for anything else.
bool PixelTypeFromName(std::string_view name, PixelType& type);
const char* PixelTypeName(PixelType type);
int PixelBytes(PixelType type);

// Which of the two buffer budgets sizes the chunks.
enum class Budget {
  kBytes,   // 10,000,000 bytes over all bands (SetByBuf)
  kPixels,  // 2,500,000 pixels over all bands (SetPiBuf)
};

struct ChunkLayout {
  int64_t chunk_pixels = 0;
  int64_t chunk_bytes = 0;
  int64_t chunk_count = 0;
  int64_t last_pixels = 0;
  bool whole = false;
};

// Sizes the chunks of `band_count` bands; 0, or 55 for sizes no buffer can hold
// (columns <= 0, rows < 0, band count outside 1..20, a chunk beyond 2^31 - 1 bytes).
int ComputeLayout(int64_t columns, int64_t rows, int band_count, PixelType type, Budget budget,
                  bool limit_memory, ChunkLayout& layout);

// Converts n elements of a band type to floats (BYTE unsigned, INTEGER signed).
void ElementsToFloat(const unsigned char* raw, PixelType type, std::size_t n, float* out);

// One chunk of the listed input bands.
struct Chunk {
  int64_t first_pixel = 0;  // element index of the chunk's first pixel in the band
  std::size_t pixels = 0;
  int32_t columns = 0;
  PixelType type = PixelType::kByte;
  std::vector<const unsigned char*> raw;  // per listed band, in list order

  int64_t RowOf(std::size_t k) const { return (first_pixel + static_cast<int64_t>(k)) / columns; }
  int64_t ColumnOf(std::size_t k) const {
    return (first_pixel + static_cast<int64_t>(k)) % columns;
  }
  template <class T>
  const T* Data(std::size_t slot) const {
    return reinterpret_cast<const T*>(raw[slot]);
  }
  float Value(std::size_t slot, std::size_t k) const;
};

// The matching chunk of the output bands, to be filled by the operation.
struct OutChunk {
  std::size_t pixels = 0;
  std::vector<unsigned char*> raw;  // per output band, in output order
  std::vector<PixelType> types;

  template <class T>
  T* Data(std::size_t slot) {
    return reinterpret_cast<T*>(raw[slot]);
  }
  // Stores a value converted to the slot's type (BYTE and INTEGER are rounded and clamped).
  void Set(std::size_t slot, std::size_t k, float value);
};

struct OutputBand {
  std::string path;
  PixelType type = PixelType::kByte;
};

struct StreamOptions {
  Budget budget = Budget::kBytes;
  // When given, the output band paths are added to this owner and the caller commits
  // (with its header and other files) once the whole operation has succeeded; otherwise
  // the loop commits them itself on success.
  OutputFiles* owner = nullptr;
  // The operation normally sees each chunk in cache-sized blocks of whole rows; an
  // operation whose result depends on the chunk boundaries asks for the whole chunks.
  bool budget_chunks = false;
};

// Returns 0 or an error code: the function's own code, 36 not loaded, 38 for an empty
// band list, a band outside 1..band_count or a 0-band image, 24 a band that cannot be
// opened, 25 an output that cannot be created or is the same file as an input band,
// 52 a short read, 70 a failed write, 27 a failed close, 66 when the sink asked to stop.
using ChunkFunction = std::function<int(const Chunk& in, OutChunk& out)>;
int StreamBands(ImgRecord& img, std::span<const int> bands, std::span<const OutputBand> outputs,
                const ChunkFunction& function, const StreamOptions& options = {});

}  // namespace kel
