// Band buffers: sizing to the memory budget, whole-band loading and random access.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kel/errors.h"
#include "kel/bandbuf.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "records.h"

// Pixels are read by copying bytes straight into native integers and floats.
static_assert(std::endian::native == std::endian::little,
              "band files are little-endian and are read without byte swapping");

namespace kel {
namespace {

constexpr int64_t kByteBudget = 10'000'000;            // SetByBuf, limited
constexpr int64_t kPixelBudget = 2'500'000;            // SetPiBuf, limited: pixels
constexpr int64_t kUnlimitedBudget = 2'147'483'647;    // a whole band may be held
// Chunk sizes are stored in int32 fields of the record.
constexpr int64_t kMaxChunkBytes = std::numeric_limits<int32_t>::max();

// With Budget::kPixels the byte budget scales with the pixel size, so the pixel count is the same
// for every type. The limited budget is 2.5 million pixels; the unlimited one is 536,870,911
// pixels, which for REAL fills the int32 byte range.
int64_t BudgetBytes(Budget budget, bool limit_memory, PixelType type) {
  if (budget == Budget::kBytes) return limit_memory ? kByteBudget : kUnlimitedBudget;
  // SetPiBuf: the same number of pixels whatever the type.
  switch (type) {
    case PixelType::kByte: return limit_memory ? kPixelBudget : 536'870'911;
    case PixelType::kInteger: return limit_memory ? 2 * kPixelBudget : 1'073'741'823;
    case PixelType::kReal: return limit_memory ? 4 * kPixelBudget : kUnlimitedBudget;
  }
  // Reached only for a type outside the three known ones.
  return kByteBudget;
}

// Sizes and allocates a BufRecord (the body of SetByBuf and SetPiBuf).
int SizeBuffer(BufRecord* buf, int columns, int rows, int band_count, char* data_type,
               Budget budget) {
  if (!buf || !data_type) return kErrBufferSize;
  // Upper-cases the caller's string in place.
  UpperAsciiInPlace(data_type);
  PixelType type;
  if (!PixelTypeFromName(data_type, type)) return kErrDataTypeField;
  ChunkLayout layout;
  if (const int code = ComputeLayout(columns, rows, band_count, type, budget,
                                     buf->limit_memory != 0, layout)) {
    return code;
  }
  // A record is sized once; sizing it again replaces its buffers instead of leaking them.
  for (auto*& d : buf->data) {
    std::free(d);
    d = nullptr;
  }
  // The record is marked not ready until every band buffer has been allocated.
  buf->ready = 0;
  buf->columns = columns;
  buf->rows = rows;
  buf->band_count = band_count;
  std::strcpy(buf->data_type, PixelTypeName(type));
  buf->chunk_pixels = static_cast<int32_t>(layout.chunk_pixels);
  buf->chunk_bytes = static_cast<int32_t>(layout.chunk_bytes);
  buf->chunk_count = static_cast<int32_t>(layout.chunk_count);
  buf->last_pixels = static_cast<int32_t>(layout.last_pixels);
  buf->whole = layout.whole ? 1 : 0;
  // One chunk-sized buffer per band, in slots 1..band_count. If an allocation fails, the record
  // stays not ready and the earlier buffers remain for FreeMemBuf.
  for (int b = 1; b <= band_count; ++b) {
    buf->data[b] = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(layout.chunk_bytes)));
    if (!buf->data[b]) return kErrBufferMemory;
  }
  buf->ready = 1;
  return kOk;
}

}  // namespace

// Case-insensitive. On an unknown name it returns false and leaves `type` unchanged.
bool PixelTypeFromName(std::string_view name, PixelType& type) {
  const std::string upper = UpperAscii(name);
  if (upper == "BYTE") type = PixelType::kByte;
  else if (upper == "INTEGER") type = PixelType::kInteger;
  else if (upper == "REAL") type = PixelType::kReal;
  else return false;
  return true;
}

const char* PixelTypeName(PixelType type) {
  switch (type) {
    case PixelType::kByte: return "BYTE";
    case PixelType::kInteger: return "INTEGER";
    case PixelType::kReal: return "REAL";
  }
  return "VNDEF";
}

int PixelBytes(PixelType type) {
  switch (type) {
    case PixelType::kByte: return 1;
    case PixelType::kInteger: return 2;
    case PixelType::kReal: return 4;
  }
  // Returns 0 bytes for an unknown type.
  return 0;
}

int ComputeLayout(int64_t columns, int64_t rows, int band_count, PixelType type, Budget budget,
                  bool limit_memory, ChunkLayout& layout) {
  // Zero rows pass the check and give an empty layout.
  if (columns <= 0 || rows < 0 || band_count < 1 || band_count > kMaxBands) return kErrBufferSize;
  const int64_t bytes = PixelBytes(type);
  const int64_t row_bytes = columns * bytes;
  const int64_t band_bytes = rows * row_bytes;
  // The budget is shared evenly among the bands. A whole band is held when its share covers it.
  int64_t per_band = BudgetBytes(budget, limit_memory, type) / band_count;
  layout.whole = per_band >= band_bytes;
  if (layout.whole) per_band = band_bytes;
  // Whole rows only; a budget below one row still holds one row.
  layout.chunk_pixels = per_band >= row_bytes ? (per_band / row_bytes) * columns : columns;
  layout.chunk_bytes = layout.chunk_pixels * bytes;
  if (layout.chunk_bytes > kMaxChunkBytes) return kErrBufferSize;
  // Counts full chunks and the pixels left over for a last, shorter chunk. For example, 1000
  // columns by 8000 rows of BYTE in 2 bands on the limited byte budget give a share of 5,000,000,
  // chunks of 5000 rows, 1 full chunk and 3,000,000 pixels left over.
  layout.chunk_count = rows * columns / layout.chunk_pixels;
  layout.last_pixels = rows * columns % layout.chunk_pixels;
  return kOk;
}

// INTEGER values are copied through memcpy, so the source need not be aligned. REAL bytes are
// copied as floats unchanged.
void ElementsToFloat(const unsigned char* raw, PixelType type, std::size_t n, float* out) {
  switch (type) {
    case PixelType::kByte:
      for (std::size_t k = 0; k < n; ++k) out[k] = raw[k];
      break;
    case PixelType::kInteger:
      for (std::size_t k = 0; k < n; ++k) {
        int16_t v;
        std::memcpy(&v, raw + 2 * k, 2);
        out[k] = v;
      }
      break;
    case PixelType::kReal:
      std::memcpy(out, raw, n * sizeof(float));
      break;
  }
}

}  // namespace kel

using namespace kel;

extern "C" BufRecord* IniBuf(void) {
  // calloc leaves every data pointer null and `ready` at 0. limit_memory starts at 1, so
  // whole-band loading and value reads refuse the buffer until it is cleared and the buffer is
  // sized.
  auto* buf = static_cast<BufRecord*>(std::calloc(1, sizeof(BufRecord)));
  if (!buf) return nullptr;
  std::strcpy(buf->data_type, "BYTE");
  buf->chunk_bytes = 1;
  buf->chunk_pixels = 1;
  buf->limit_memory = 1;
  return buf;
}

static int SetByBufBody(BufRecord* buf, int columns, int rows, int band_count, char* data_type) {
  return SizeBuffer(buf, columns, rows, band_count, data_type, Budget::kBytes);
}

extern "C" int SetByBuf(BufRecord* buf, int columns, int rows, int band_count, char* data_type) {
  return Guarded([&] { return SetByBufBody(buf, columns, rows, band_count, data_type); });
}

static int SetPiBufBody(BufRecord* buf, int columns, int rows, int band_count, char* data_type) {
  return SizeBuffer(buf, columns, rows, band_count, data_type, Budget::kPixels);
}

extern "C" int SetPiBuf(BufRecord* buf, int columns, int rows, int band_count, char* data_type) {
  return Guarded([&] { return SetPiBufBody(buf, columns, rows, band_count, data_type); });
}

static int FreeMemBufBody(BufRecord* buf) {
  // A null record is accepted and nothing is done.
  if (!buf) return kOk;
  // Every slot that was allocated, also after a partial allocation failure.
  for (auto* d : buf->data) std::free(d);
  std::free(buf);
  return kOk;
}

extern "C" int FreeMemBuf(BufRecord* buf) {
  return Guarded([&] { return FreeMemBufBody(buf); });
}

static int LoadBanBufBody(ImgRecord* img, BufRecord* buf, int band) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!buf) return kErrBufferMemory;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  // Only a single-band buffer can receive a band.
  if (buf->band_count > 1) return kErrIncorrectBand;
  if (UpperAscii(FieldText(buf->data_type, kWordField)) !=
      UpperAscii(FieldText(img->cab->data_type, kWordField))) {
    return kErrDataTypeField;
  }
  // The buffer must be unlimited and sized, and it must hold the whole band at the image's size.
  if (buf->limit_memory || !buf->data[1]) return kErrBufferMemory;
  if (buf->columns != img->cab->columns || buf->rows != img->cab->rows || !buf->whole) {
    return kErrBufferSize;
  }
  // Opens the band for reading only when it is not already open.
  if (!img->band_open[band]) {
    if (const int code = AbreBan(img, band, KEL_MODE_READ)) return code;
  }
  PixelType type;
  // A non-null data[1] comes from SizeBuffer, which stores one of the three type names, and the
  // type was just compared with the image's.
  PixelTypeFromName(FieldText(buf->data_type, kWordField), type);
  const auto count = static_cast<std::size_t>(static_cast<int64_t>(buf->columns) * buf->rows);
  std::FILE* f = img->cab->files[band];
  // From the start of the band, whatever was read from it before.
  if (::fseeko(f, 0, SEEK_SET) != 0 ||
      std::fread(buf->data[1], static_cast<std::size_t>(PixelBytes(type)), count, f) != count) {
    // A failed read also closes the band file.
    CloseBandFile(*img, band);
    return kErrReadFileData;
  }
  return kOk;
}

extern "C" int LoadBanBuf(ImgRecord* img, BufRecord* buf, int band) {
  return Guarded([&] { return LoadBanBufBody(img, buf, band); });
}

static int GetValBufBody(BufRecord* buf, int col, int row, float* value) {
  if (!buf) return kErrBufferMemory;
  if (buf->band_count > 1) return kErrIncorrectBand;
  if (buf->limit_memory || !buf->data[1]) return kErrBufferMemory;
  // Column and row are checked against the buffer's own size before the index is formed.
  if (col < 0 || col >= buf->columns || row < 0 || row >= buf->rows) return kErrRange;
  if (!value) return kErrBadParameters;
  const int64_t index = static_cast<int64_t>(row) * buf->columns + col;
  if (index >= buf->chunk_pixels) return kErrBufferMemory;  // beyond what the buffer holds
  PixelType type;
  if (!PixelTypeFromName(FieldText(buf->data_type, kWordField), type)) return kErrDataTypeField;
  // The value is returned as a float, whatever the pixel type.
  ElementsToFloat(buf->data[1] + index * PixelBytes(type), type, 1, value);
  return kOk;
}

extern "C" int GetValBuf(BufRecord* buf, int col, int row, float* value) {
  return Guarded([&] { return GetValBufBody(buf, col, row, value); });
}
