// Conversion of every band of an image to another data type.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/arith.h"
#include "kel/stats.h"
#include "kel/stream.h"
#include "kel/text.h"

namespace kel {
namespace {

// REAL values become INTEGER within these limits: converted images have always been
// limited so, and the stored INTEGER bands made from REAL ones rely on it.
constexpr float kIntegerLow = -23768.0f;
constexpr float kIntegerHigh = 23767.0f;

// NaN, the only value unequal to itself, gives 0. Values past the limits are clamped to them. Any
// other value is truncated toward zero, so 3.7 gives 3 and -3.7 gives -3.
int16_t RealToInteger(float v) {
  if (!(v == v)) return 0;
  if (v < kIntegerLow) return static_cast<int16_t>(kIntegerLow);
  if (v > kIntegerHigh) return static_cast<int16_t>(kIntegerHigh);
  return static_cast<int16_t>(std::trunc(v));
}

// The stretch of low..high to 0..255: below gives 0, above 255, a constant band 0.
uint8_t StretchToByte(float v, float low, float high) {
  if (!(v == v)) return 0;
  if (v < low) return 0;
  if (v > high) return 255;
  // This test comes after the range tests. When high equals low, only a v equal to both gets here,
  // and it gives 0. When high is below low, every v has already given 0 or 255.
  if (!(high > low)) return 0;
  // For example, low 0, high 100 and v 50 give 50 * 255 / 100 = 127.5, which the cast truncates to
  // 127.
  const float scaled = (v - low) * 255.0f / (high - low);
  if (!(scaled >= 0.0f)) return 0;
  return static_cast<uint8_t>(std::min(scaled, 255.0f));
}

}  // namespace
}  // namespace kel

using namespace kel;

// Every band is converted to the type named by type_name and written as a new image at path. A
// target equal to the image's own type is refused. The bands, the header and the removal of
// replaced files take effect only at the final Commit.
static int ConvTipBody(ImgRecord* img, const char* type_name, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  PixelType source, target;
  if (!type_name || !PixelTypeFromName(type_name, target)) return kErrDataTypeField;
  if (!PixelTypeFromName(FieldText(img->cab->data_type, kWordField), source)) {
    return kErrDataTypeField;
  }
  if (source == target) return kErrIncorrectInitialType;
  const int n = img->cab->band_count;
  DerivedImage out;
  // The description is kept as the user wrote it, without the blanks around it.
  if (const int code = out.Prepare(*img, path, n, target,
                                   TrimBlanks(FieldText(img->cab->description, kTextField)))) {
    return code;
  }
  // The band count is checked only after Prepare, so an error from Prepare is the one reported
  // first.
  if (n <= 0) return kErrBandRange;
  std::vector<int> bands(static_cast<std::size_t>(n));
  std::iota(bands.begin(), bands.end(), 1);

  // With BYTE output, pass 0 is the statistics run and pass 1 is the conversion, so the percentage
  // rises 0 to 50 and then 50 to 100. When statistics already exist, the run starts at 50.
  PassProgress progress(*img, target == PixelType::kByte ? 2 : 1);
  std::vector<float> low(bands.size(), 0.0f), high(bands.size(), 0.0f);
  if (target == PixelType::kByte) {
    if (img->stats_done == 0) {
      if (const int code = CalVar(img)) return code;
    }
    for (std::size_t s = 0; s < bands.size(); ++s) {
      // Each band's own minimum and maximum become its stretch, unless the source is REAL.
      low[s] = img->minimum[bands[s]];
      high[s] = img->maximum[bands[s]];
    }
    if (source == PixelType::kReal) {
      // REAL bands share one stretch: the smallest minimum to the largest maximum.
      float lo = low[0], hi = high[0];
      for (std::size_t s = 0; s < bands.size(); ++s) {
        // Void bands do not widen the shared stretch, although the start values come from the
        // first band.
        if (img->void_band[bands[s]]) continue;
        lo = std::min(lo, low[s]);
        hi = std::max(hi, high[s]);
      }
      std::fill(low.begin(), low.end(), lo);
      std::fill(high.begin(), high.end(), hi);
    }
    progress.BeginPass(1);
  }
  // INTEGER bands become BYTE through a table of their 65536 values.
  std::vector<std::array<uint8_t, 65536>> tables;
  if (source == PixelType::kInteger && target == PixelType::kByte) {
    tables.resize(bands.size());
    for (std::size_t s = 0; s < bands.size(); ++s) {
      // Indexing by the uint16_t bits puts -32768..32767 onto 0..65535, so -1 lands at 65535. Each
      // band's table is built from that band's own stretch.
      for (int v = -32768; v < 32768; ++v) {
        tables[s][static_cast<uint16_t>(v)] = StretchToByte(static_cast<float>(v), low[s], high[s]);
      }
    }
  }
  OutputFiles& owner = out.files();
  // Every chunk holds the same pixels of all bands, and input band s is written to output band s.
  // A source equal to the target never reaches here, which leaves six type pairs.
  const int code = StreamBands(
      *img, bands, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        const std::size_t n_pixels = in.pixels;
        for (std::size_t s = 0; s < bands.size(); ++s) {
          if (source == PixelType::kByte) {
            const uint8_t* v = in.Data<uint8_t>(s);
            if (target == PixelType::kInteger) {
              int16_t* w = o.Data<int16_t>(s);
              for (std::size_t k = 0; k < n_pixels; ++k) w[k] = v[k];
            } else {
              float* w = o.Data<float>(s);
              for (std::size_t k = 0; k < n_pixels; ++k) w[k] = v[k];
            }
          } else if (source == PixelType::kInteger) {
            const int16_t* v = in.Data<int16_t>(s);
            if (target == PixelType::kReal) {
              float* w = o.Data<float>(s);
              for (std::size_t k = 0; k < n_pixels; ++k) w[k] = v[k];
            } else {
              // The target here is BYTE, so each pixel is one lookup in the band's prebuilt table.
              uint8_t* w = o.Data<uint8_t>(s);
              const auto& table = tables[s];
              for (std::size_t k = 0; k < n_pixels; ++k) w[k] = table[static_cast<uint16_t>(v[k])];
            }
          } else {
            const float* v = in.Data<float>(s);
            if (target == PixelType::kInteger) {
              int16_t* w = o.Data<int16_t>(s);
              for (std::size_t k = 0; k < n_pixels; ++k) w[k] = RealToInteger(v[k]);
            } else {
              uint8_t* w = o.Data<uint8_t>(s);
              for (std::size_t k = 0; k < n_pixels; ++k) w[k] = StretchToByte(v[k], low[s], high[s]);
            }
          }
        }
        return kOk;
      },
      {.owner = &owner});
  // On any error the set is returned without Commit. The header is written only after every band
  // has streamed, and then goes into place with the bands.
  if (code) return code;
  if (const int c = out.WriteHeader(owner)) return c;
  return owner.Commit();
}

extern "C" int ConvTip(ImgRecord* img, const char* type_name, const char* path) {
  return Guarded([&] { return ConvTipBody(img, type_name, path); });
}
