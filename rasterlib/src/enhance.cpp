// Linear stretch and histogram equalisation of one band into a new BYTE image.
#include <algorithm>
#include <cmath>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/enhance.h"
#include "kel/paths.h"
#include "kel/stats.h"
#include "kel/stream.h"

namespace kel {
namespace {

// The low 8 bits of trunc(value), as a stretch beyond 255 writes them.
uint8_t LowByte(double value) {
  // NaN gives 0.
  if (!(value == value)) return 0;
  // The clamp keeps trunc inside the int64_t range before the cast. For example, 300.7 gives 300,
  // whose low byte is 44, and -1 gives 255 through its two's-complement bits.
  const double t = std::trunc(std::clamp(value, -9.0e18, 9.0e18));
  return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(t)) & 0xFFu);
}

// A per-value table for BYTE (256) and INTEGER (65536) bands; REAL bands are mapped pixel
// by pixel with the same function.
template <class Map>
int StreamMapped(ImgRecord& img, int band, PixelType type, DerivedImage& out,
                 OutputFiles& owner, const Map& map) {
  // The table stays empty for REAL bands, which call map for each pixel.
  std::vector<uint8_t> table;
  if (type == PixelType::kByte) {
    table.resize(256);
    for (int v = 0; v < 256; ++v) table[v] = map(static_cast<double>(v));
  } else if (type == PixelType::kInteger) {
    table.resize(65536);
    // Indexing by the uint16_t bits puts -32768..32767 onto 0..65535, so -1 is entry 65535.
    for (int v = -32768; v < 32768; ++v) table[static_cast<uint16_t>(v)] = map(static_cast<double>(v));
  }
  // Only the one chosen band is read, and it is written as band 0 of the output.
  const int list[] = {band};
  return StreamBands(
      img, list, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        uint8_t* bytes = o.Data<uint8_t>(0);
        if (type == PixelType::kByte) {
          const uint8_t* v = in.Data<uint8_t>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) bytes[k] = table[v[k]];
        } else if (type == PixelType::kInteger) {
          const int16_t* v = in.Data<int16_t>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) bytes[k] = table[static_cast<uint16_t>(v[k])];
        } else {
          const float* v = in.Data<float>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) bytes[k] = map(static_cast<double>(v[k]));
        }
        return kOk;
      },
      {.owner = &owner});
}

// The type is read from the image's data-type field. The result is 0, or kErrDataTypeField when
// the name is not a known type.
int BandType(const ImgRecord& img, PixelType& type) {
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) ? kOk
                                                                            : kErrDataTypeField;
}

}  // namespace
}  // namespace kel

using namespace kel;

// The band's values in low..high are mapped linearly onto out_low..out_high, producing a one-band
// BYTE image. Values below low take the low byte of out_low, and values above high take that of
// out_high.
static int TrLinealBody(ImgRecord* img, int band, float low, float high, float out_low,
                        float out_high, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  PixelType type;
  if (const int code = BandType(*img, type)) return code;
  double L = low, H = high;
  // The input limits are clipped to the band type's range and truncated. For a BYTE band, low -5.5
  // and high 300.2 become 0..255, and an INTEGER limit of 10.9 becomes 10. REAL limits are kept as
  // given.
  if (type == PixelType::kByte) {
    L = std::trunc(std::max(L, 0.0));
    H = std::trunc(std::min(H, 255.0));
  } else if (type == PixelType::kInteger) {
    L = std::trunc(std::max(L, -32768.0));
    H = std::trunc(std::min(H, 32767.0));
  }
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "TRANSF. LINEAL")) return code;
  const double l = out_low, h = out_high;
  // Output ends outside 0..255 wrap through LowByte instead of saturating, so out_high 300 writes
  // 44.
  const uint8_t below = LowByte(l), above = LowByte(h);
  auto map = [&](double v) -> uint8_t {
    if (v < L) return below;
    if (v > H) return above;
    if (!(H > L)) return below;  // H = L: the one value left is the low end
    // For example, L 0, H 100, l 0, h 255 and v 50 give 0 + 50 * 255 / 100 = 127.5, written as
    // 127.
    return LowByte(l + (v - L) * (h - l) / (H - L));
  };
  OutputFiles& owner = out.files();
  if (const int code = StreamMapped(*img, band, type, out, owner, map)) return code;
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

extern "C" int TrLineal(ImgRecord* img, int band, float low, float high, float out_low,
                        float out_high, const char* path) {
  return Guarded([&] { return TrLinealBody(img, band, low, high, out_low, out_high, path); });
}

// The band is equalised into a one-band BYTE image. Full statistics give the range, a 256-class
// histogram over that range gives cumulative frequencies, and a second read maps each pixel
// through the resulting table.
static int EcualizBody(ImgRecord* img, int band, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  PixelType type;
  if (const int code = BandType(*img, type)) return code;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "TRANSF. LINEAL")) return code;
  // There are three passes. Pass 0 holds the full statistics, which run only when missing, so
  // otherwise the percentage starts at 33. Pass 1 is the histogram and pass 2 the mapping.
  PassProgress progress(*img, 3);
  if (img->stats_done != 1) {
    if (const int code = FullStatistics(*img)) return code;
  }
  const float L = img->minimum[band], H = img->maximum[band];
  // 256 classes from L to H; the width is nudged up by the last bits a float loses, so
  // that the band's top value always lies in class 255.
  float width = 1.0f;
  if (H > L) {
    // For example, L 0 and H 511 give 511 / 255.5 = 2 exactly. Since 0 + 255.5 * 2 is not below
    // 511, no nudge is made.
    width = static_cast<float>((static_cast<double>(H) - L) / 255.5);
    while (static_cast<double>(L) + 255.5 * width < H) width = std::nextafter(width, 2.0f * width);
  }
  progress.BeginPass(1);
  if (const int code = CalHistog(img, band, L, H, width, 0, 1)) return code;

  // Cumulative frequencies scaled so that class 0 gives 0 and class 255 gives 255.
  std::array<uint8_t, 256> table{};
  // The table stays all zero, so every pixel becomes 0, in three cases. These are a histogram
  // without 256 classes, a total of zero, or every pixel in class 0, which makes span 0.
  if (img->hist_classes == 256) {
    double total = 0;
    for (int g = 0; g < 256; ++g) total += img->hist_counts[g];
    std::array<double, 256> cumulative{};
    double running = 0;
    for (int g = 0; g < 256; ++g) cumulative[g] = running += img->hist_counts[g];
    if (total > 0) {
      // For example, total 100, cumulative[0] 10 and a class with cumulative 55 give first 0.1 and
      // span 0.9. Then (0.55 - 0.1) / 0.9 * 255 = 127.5, which is stored as 127.
      const double first = cumulative[0] / total, span = cumulative[255] / total - first;
      for (int g = 0; g < 256 && span > 0; ++g) {
        table[g] = static_cast<uint8_t>(std::trunc((cumulative[g] / total - first) / span * 255.0));
      }
    }
  }
  const double lo = L, range = static_cast<double>(H) - L;
  auto map = [&](double v) -> uint8_t {
    // A constant band and NaN pixels both take table[0].
    if (!(range > 0) || !(v == v)) return table[0];
    // For example, L 10, H 20 and v 15 give 5 / 10 * 255 = 127.5, truncated to 127, which selects
    // table[127]. The clamp keeps the int64_t cast in range, and the double modulo wraps
    // negatives, so -1 selects table[255].
    const double k = std::trunc(std::clamp((v - lo) / range * 255.0, -1.0e9, 1.0e9));
    return table[static_cast<std::size_t>(((static_cast<int64_t>(k) % 256) + 256) % 256)];
  };
  progress.BeginPass(2);
  OutputFiles& owner = out.files();
  if (const int code = StreamMapped(*img, band, type, out, owner, map)) return code;
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

extern "C" int Ecualiz(ImgRecord* img, int band, const char* path) {
  return Guarded([&] { return EcualizBody(img, band, path); });
}
