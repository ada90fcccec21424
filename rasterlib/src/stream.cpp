// The chunk loop shared by every raster operation.
#include "kel/stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "bandfiles.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "openedbands.h"
#include "records.h"

namespace kel {
namespace {

using Buffer = std::unique_ptr<unsigned char[]>;

// Each budget chunk is handed to the operation in blocks of whole rows of about this many
// bytes per band, so that what was just read is still in the processor's cache when the
// operation reads it. Progress and Cancelar stay per budget chunk.
constexpr int64_t kBlockBytes = 128 * 1024;


// An output may replace no band of the image, whether this traversal reads it or not.
int CheckOutputs(const ImgRecord& img, std::span<const OutputBand> outputs) {
  // Each output path must be non-empty and at most KEL_PATH_MAX long. It must not be the file of
  // any band of the image or a file open for reading, and its NativePath must not equal that of an
  // earlier output.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& path = outputs[i].path;
    if (path.empty() || path.size() > KEL_PATH_MAX) return kErrFileName;
    for (int b = 1; b <= img.cab->band_count; ++b) {
      if (SameFile(path, FieldText(img.cab->file_names[b], kPathField))) return kErrOpenBandWrite;
    }
    if (IsOpenForReading(path)) return kErrOpenBandWrite;
    for (std::size_t k = 0; k < i; ++k) {
      if (NativePath(outputs[k].path) == NativePath(path)) return kErrOpenBandWrite;
    }
  }
  return kOk;
}

template <class T>
T RoundClamp(float value, float low, float high) {
  // A NaN (the only value unequal to itself) is stored as 0.
  if (!(value == value)) return T(0);
  // The value is clamped first, then rounded half away from zero. For example, 3.5 gives 4 and 300
  // gives 255 for BYTE.
  return static_cast<T>(std::lround(std::clamp(value, low, high)));
}

}  // namespace

float Chunk::Value(std::size_t slot, std::size_t k) const {
  float v;
  // The element lies k × PixelBytes bytes into the slot's raw buffer.
  ElementsToFloat(raw[slot] + k * static_cast<std::size_t>(PixelBytes(type)), type, 1, &v);
  return v;
}

// BYTE and INTEGER outputs are rounded and clamped to their range, while REAL is stored unchanged.
void OutChunk::Set(std::size_t slot, std::size_t k, float value) {
  switch (types[slot]) {
    case PixelType::kByte:
      Data<uint8_t>(slot)[k] = RoundClamp<uint8_t>(value, 0.f, 255.f);
      break;
    case PixelType::kInteger:
      Data<int16_t>(slot)[k] = RoundClamp<int16_t>(value, -32768.f, 32767.f);
      break;
    case PixelType::kReal:
      Data<float>(slot)[k] = value;
      break;
  }
}

// Validates everything and checks outputs before any file is opened. Each chunk is read from every
// band, passed to function, and the output slots it filled are appended to the output files. Any
// nonzero code stops the traversal at once.
int StreamBands(ImgRecord& img, std::span<const int> bands, std::span<const OutputBand> outputs,
                const ChunkFunction& function, const StreamOptions& options) {
  if (!img.cab || !img.loaded) return kErrImgNotLoaded;
  const CabRecord& cab = *img.cab;
  if (cab.band_count <= 0 || bands.empty()) return kErrBandRange;
  for (int b : bands) {
    if (b < 1 || b > cab.band_count) return kErrBandRange;
  }
  PixelType type;
  if (!PixelTypeFromName(FieldText(cab.data_type, kWordField), type)) return kErrDataTypeField;

  // A band listed twice is read once per chunk.
  std::vector<int> unique;
  // slot_of maps each listed position to its buffer. For example, bands {3, 1, 3} give unique {3,
  // 1} and slot_of {0, 1, 0}, so in.raw[0] and in.raw[2] share one buffer.
  std::vector<std::size_t> slot_of;
  for (int b : bands) {
    auto it = std::find(unique.begin(), unique.end(), b);
    slot_of.push_back(static_cast<std::size_t>(it - unique.begin()));
    if (it == unique.end()) unique.push_back(b);
  }
  ChunkLayout layout;
  if (const int code = ComputeLayout(cab.columns, cab.rows, static_cast<int>(unique.size()), type,
                                     options.budget, true, layout)) {
    return code;
  }
  if (const int code = CheckOutputs(img, outputs)) return code;

  const auto bytes = static_cast<std::size_t>(PixelBytes(type));
  const int64_t row_bytes = static_cast<int64_t>(cab.columns) * PixelBytes(type);
  // For example, 1000 REAL columns make 4000-byte rows, and 131072 / 4000 gives 32 rows, or 32000
  // pixels. A row wider than kBlockBytes still gets one row.
  const int64_t block_rows = std::max<int64_t>(1, kBlockBytes / row_bytes);
  // With budget_chunks, the operation gets whole layout chunks rather than blocks.
  const auto chunk_pixels = static_cast<std::size_t>(
      options.budget_chunks ? layout.chunk_pixels
                            : std::min(layout.chunk_pixels, block_rows * cab.columns));
  std::vector<Buffer> in_buffers;
  for (std::size_t i = 0; i < unique.size(); ++i) {
    // The buffers are left uninitialised; each read fills the m × bytes bytes that the operation
    // sees.
    in_buffers.push_back(std::make_unique_for_overwrite<unsigned char[]>(chunk_pixels * bytes));
  }
  std::vector<Buffer> out_buffers;
  OutChunk out;
  for (const auto& o : outputs) {
    out_buffers.push_back(std::make_unique_for_overwrite<unsigned char[]>(
        chunk_pixels * static_cast<std::size_t>(PixelBytes(o.type))));
    out.raw.push_back(out_buffers.back().get());
    out.types.push_back(o.type);
  }
  Chunk in;
  in.columns = cab.columns;
  in.type = type;
  for (std::size_t slot : slot_of) in.raw.push_back(in_buffers[slot].get());

  ProgressReporter progress(img.progress_wnd, &img.progress);
  OpenedBands opened(img);
  for (int b : unique) {
    if (const int code = opened.Open(b)) return code;
  }
  OutputFiles local_owner;
  // With a caller's owner the created files are committed by the caller; otherwise they are
  // committed here on success.
  OutputFiles& owner = options.owner ? *options.owner : local_owner;
  std::vector<File> out_files;
  for (const auto& o : outputs) {
    File f = owner.Create(o.path);
    if (!f) return kErrOpenBandWrite;
    out_files.push_back(std::move(f));
  }

  // Indices 0..chunk_count-1 are full chunks of chunk_pixels, and the final index holds
  // last_pixels. This gives chunk_count + 1 progress steps.
  for (int64_t j = 0; j <= layout.chunk_count; ++j) {
    if (!progress.Step(j, layout.chunk_count + 1)) return kErrInterrupted;
    const auto n = static_cast<std::size_t>(j < layout.chunk_count ? layout.chunk_pixels
                                                                   : layout.last_pixels);
    for (std::size_t done = 0; done < n; done += chunk_pixels) {
      const std::size_t m = std::min(chunk_pixels, n - done);
      // The absolute pixel index of the block, which is also the read offset divided by the pixel
      // size.
      in.first_pixel = j * layout.chunk_pixels + static_cast<int64_t>(done);
      // Unbuffered reads at explicit 64-bit offsets: one system call per block and band,
      // straight into the block buffer, whatever was read from the band file before.
      for (std::size_t i = 0; i < unique.size(); ++i) {
        if (!ReadFullyAt(cab.files[unique[i]], in_buffers[i].get(), m * bytes,
                    in.first_pixel * static_cast<int64_t>(bytes))) {
          return kErrReadFileData;
        }
      }
      in.pixels = m;
      out.pixels = m;
      if (const int code = function(in, out)) return code;
      for (std::size_t o = 0; o < out_files.size(); ++o) {
        const auto out_bytes = static_cast<std::size_t>(PixelBytes(outputs[o].type));
        // Writes are sequential, so the blocks must arrive in pixel order, as this loop produces
        // them.
        if (!WriteFully(out_files[o].get(), out.raw[o], out_bytes * m)) return kErrWriteFile;
      }
    }
  }
  // A stop requested after the last step still fails before anything is closed or committed.
  if (progress.Stopped()) return kErrInterrupted;
  for (auto& f : out_files) {
    if (!CloseChecked(f)) return kErrCloseFile;
  }
  // Input bands are closed only after every output closed cleanly.
  if (!opened.Close()) return kErrCloseFile;
  return options.owner ? kOk : local_owner.Commit();
}

}  // namespace kel
