#include "picture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "kel/paths.h"
#include "kel/stream.h"
#include "kel/text.h"

namespace kel::ui {
namespace {

constexpr int kVoidIndex = 230;

bool IsVoidBand(const ImgRecord& img, int band) {
  const std::string_view name = FileNamePart(FieldText(img.cab->file_names[band], kPathField));
  const std::string upper = UpperAscii(name.size() > 4 ? name.substr(0, name.size() - 4) : name);
  return upper.ends_with("VOID");
}

// Copies a chunk of 8-bit indices into the picture's rows.
void StoreIndices(const Chunk& in, const unsigned char* indices, QImage& picture) {
  const auto columns = static_cast<std::size_t>(in.columns);
  for (std::size_t k = 0; k < in.pixels; k += columns) {
    std::memcpy(picture.scanLine(static_cast<int>(in.RowOf(k))), indices + k, columns);
  }
}

}  // namespace

QList<QRgb> GreyRamp() {
  QList<QRgb> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = qRgb(i, i, i);
  return ramp;
}

int BuildBandPicture(ImgRecord& img, int band, QImage& picture) {
  if (!img.loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img.cab->band_count) return kErrBandRange;
  const int columns = img.cab->columns, rows = img.cab->rows;
  if (columns <= 0 || rows <= 0) return kErrBufferSize;
  QImage result(columns, rows, QImage::Format_Indexed8);
  if (result.isNull()) return kErrBufferMemory;
  result.setColorTable(GreyRamp());
  if (IsVoidBand(img, band)) {
    result.fill(kVoidIndex);
    picture = result;
    return kOk;
  }
  PixelType type;
  if (!PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type)) return kErrDataTypeField;
  const int bands[] = {band};
  if (type == PixelType::kByte) {
    const int code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
      StoreIndices(in, in.raw[0], result);
      return 0;
    });
    if (code == kOk) picture = result;
    return code;
  }
  // Signed and real bands: one pass for the range, one to scale into 0..255.
  float low = FLT_MAX, high = -FLT_MAX;
  std::vector<float> values;
  int code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
    values.resize(in.pixels);
    ElementsToFloat(in.raw[0], in.type, in.pixels, values.data());
    for (float v : values) {
      if (std::isfinite(v)) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
    return 0;
  });
  if (code != kOk) return code;
  const double range = high > low ? static_cast<double>(high) - low : 0.0;
  std::vector<unsigned char> indices;
  code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
    values.resize(in.pixels);
    indices.resize(in.pixels);
    ElementsToFloat(in.raw[0], in.type, in.pixels, values.data());
    for (std::size_t k = 0; k < in.pixels; ++k) {
      const double scaled = range > 0 && std::isfinite(values[k]) ? (values[k] - low) * 255.0 / range : 0.0;
      indices[k] = static_cast<unsigned char>(static_cast<long long>(scaled) & 0xFF);
    }
    StoreIndices(in, indices.data(), result);
    return 0;
  });
  if (code == kOk) picture = result;
  return code;
}

}  // namespace kel::ui
