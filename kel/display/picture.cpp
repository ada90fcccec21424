/*
 * Decodes the loaded image's bands into QImages for display and builds the helpers a window uses
 * around them. BuildBandPicture makes an indexed picture of one band, coloured by the image's
 * palette or the grey ramp, while BuildCompositePicture packs up to three BYTE bands into RGB.
 * Both stream the band files chunk by chunk, copy each chunk's rows into place, and assign the
 * output only on success. GeometryOf and ProbeFor copy the header's extent, reference fields and
 * band files for the window and its cursor readout.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kel/enhance.h"
#include "kel/paths.h"
#include "kel/stats.h"
#include "kel/stream.h"

namespace kel::ui {
namespace {

constexpr int kVoidIndex = 230;

// Copies one chunk of 8-bit indices into the picture's rows.
void StoreRows(const Chunk& in, const unsigned char* indices, QImage& picture) {
  // A chunk holds whole rows: each step copies one row of `columns` bytes to the row RowOf gives
  // for its first pixel.
  const auto columns = static_cast<std::size_t>(in.columns);
  for (std::size_t k = 0; k < in.pixels; k += columns) {
    std::memcpy(picture.scanLine(static_cast<int>(in.RowOf(k))), indices + k, columns);
  }
}

// The colour index of a value between the band's minimum and maximum; a flat band, NaN
// and values outside the range clamp instead of wrapping.
unsigned char Scaled(float value, double low, double range) {
  if (!(range > 0) || !std::isfinite(value)) return 0;
  // With low 10 and range 100, a value of 60 gives 127.5, which the cast turns into 127; 110 or
  // more clamps to 255.
  const double index = (value - low) * 255.0 / range;
  return static_cast<unsigned char>(std::clamp(index, 0.0, 255.0));
}

QList<QRgb> PaletteOf(ImgRecord& img) {
  Palette palette;
  const std::string path = std::string(FieldText(img.prefix, kPathField)) + ".pal";
  // A failure of either HayPal or the read of prefix + ".pal" falls back to the grey ramp instead
  // of an error.
  if (HayPal(&img) != kOk || ReadPalette(path, palette) != kOk) return GreyRamp();
  QList<QRgb> colours(256);
  for (int i = 0; i < 256; ++i) {
    const auto& e = palette.entries[static_cast<std::size_t>(i)];
    colours[i] = qRgb(e[0], e[1], e[2]);
  }
  return colours;
}

}  // namespace

QList<QRgb> GreyRamp() {
  QList<QRgb> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = qRgb(i, i, i);
  return ramp;
}

ViewGeometry GeometryOf(const ImgRecord& img) {
  const CabRecord& cab = *img.cab;
  auto text = [](const char* field) {
    const std::string_view v = FieldText(field, kWordField);
    return QString::fromLatin1(v.data(), static_cast<int>(v.size()));
  };
  return {cab.columns, cab.rows, cab.min_x, cab.min_y, cab.cell_x, cab.cell_y,
          text(cab.ref_system), text(cab.coord_type), text(cab.unit)};
}

std::unique_ptr<PixelProbe> ProbeFor(const ImgRecord& img, std::initializer_list<int> bands) {
  const CabRecord& cab = *img.cab;
  PixelType type;
  // An unrecognised type name is read as BYTE.
  if (!PixelTypeFromName(FieldText(cab.data_type, kWordField), type)) type = PixelType::kByte;
  std::vector<PixelProbe::Band> probe_bands;
  const char* labels[] = {"R", "G", "B"};
  int i = 0;
  for (int b : bands) {
    // The label index moves on for every band given, even one that is skipped, so colours keep
    // their place: bands {3, 0, 1} give R for band 3 and B for band 1.
    const QString label = bands.size() > 1 ? QString::fromLatin1(labels[i++ % 3]) : QString();
    // Band 0 or a number beyond the header's count adds nothing to the readout.
    if (b < 1 || b > cab.band_count) continue;
    probe_bands.push_back({label, std::string(FieldText(cab.file_names[b], kPathField)), type,
                           img.void_band[b] != 0});
  }
  return std::make_unique<PixelProbe>(std::move(probe_bands), cab.columns, cab.rows);
}

int BuildBandPicture(ImgRecord& img, int band, QImage& picture) {
  if (!img.loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img.cab->band_count) return kErrBandRange;
  const int columns = img.cab->columns, rows = img.cab->rows;
  if (columns <= 0 || rows <= 0) return kErrBufferSize;
  QImage result(columns, rows, QImage::Format_Indexed8);
  if (result.isNull()) return kErrBufferMemory;
  // The colour table is set before any return, so the void picture carries it too.
  result.setColorTable(PaletteOf(img));
  if (img.void_band[band]) {
    // A void band has no file to read; every pixel gets the same index.
    result.fill(kVoidIndex);
    picture = result;
    return kOk;
  }
  PixelType type;
  if (!PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type)) return kErrDataTypeField;
  const int bands[] = {band};
  if (type == PixelType::kByte) {
    const int code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
      // BYTE values are stored as they are, as the colour indices.
      StoreRows(in, in.raw[0], result);
      return 0;
    });
    if (code == kOk) picture = result;
    return code;
  }
  // Signed and real bands: the statistics of the loaded image give every band's range once.
  if (!img.stats_done) {
    // Computed only while the image's statistics are not yet done, then reused by every later
    // band.
    if (const int code = CalVar(&img)) return code;
  }
  const double low = img.minimum[band];
  // Maximum minus minimum as doubles; a flat band gives 0, and Scaled then maps every pixel to
  // index 0.
  const double range = static_cast<double>(img.maximum[band]) - low;
  std::vector<float> values;
  std::vector<unsigned char> indices;
  const int code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
    // The buffers are reused across chunks and grow to the largest chunk seen.
    values.resize(in.pixels);
    indices.resize(in.pixels);
    ElementsToFloat(in.raw[0], in.type, in.pixels, values.data());
    for (std::size_t k = 0; k < in.pixels; ++k) indices[k] = Scaled(values[k], low, range);
    StoreRows(in, indices.data(), result);
    return 0;
  });
  if (code == kOk) picture = result;
  return code;
}

int BuildCompositePicture(ImgRecord& img, int red, int green, int blue, QImage& picture) {
  if (!img.loaded) return kErrImgNotLoaded;
  const int count = img.cab->band_count;
  const int chosen[3] = {red, green, blue};
  std::vector<int> bands;
  for (int b : chosen) {
    // A number outside 0..band_count rejects the whole call before anything is read.
    if (b < 0 || b > count) return kErrBadParameters;
    if (b > 0) bands.push_back(b);
  }
  if (bands.empty()) return kErrBadParameters;
  PixelType type;
  if (!PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) || type != PixelType::kByte) {
    return kErrTypeNotAllowed;
  }
  for (int b : bands) {
    if (img.void_band[b]) return kErrIncorrectBand;
  }
  QImage result(img.cab->columns, img.cab->rows, QImage::Format_RGB32);
  if (result.isNull()) return kErrBufferMemory;
  // Slot of each colour in the streamed list (a band given twice is read once).
  int slot[3] = {-1, -1, -1};
  // Slots follow the order the bands were pushed: red 3, green 0, blue 1 gives bands {3, 1} and
  // slots {0, -1, 1}.
  for (int c = 0, next = 0; c < 3; ++c) {
    if (chosen[c] > 0) slot[c] = next++;
  }
  const int code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
    const auto columns = static_cast<std::size_t>(in.columns);
    for (std::size_t k = 0; k < in.pixels; k += columns) {
      // Format_RGB32 rows are read as arrays of QRgb, one per pixel.
      auto* row = reinterpret_cast<QRgb*>(result.scanLine(static_cast<int>(in.RowOf(k))));
      for (std::size_t i = 0; i < columns; ++i) {
        // A colour with no band reads as 0, so red 3, green 0, blue 1 paints no green.
        const auto value = [&](int c) { return slot[c] < 0 ? 0 : in.raw[static_cast<std::size_t>(slot[c])][k + i]; };
        row[i] = qRgb(value(0), value(1), value(2));
      }
    }
    return 0;
  });
  if (code == kOk) picture = result;
  return code;
}

}  // namespace kel::ui
