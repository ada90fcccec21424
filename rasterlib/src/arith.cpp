// Fixed two-band operations, vegetation indices and band overlays.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "derived.h"
#include "kel/arith.h"
#include "kel/stats.h"
#include "kel/stream.h"

namespace kel {
namespace {

constexpr char kArithDescription[] = "OPERACION ARITMETICA ";
// Results are limited to this magnitude before they are scaled or rounded.
constexpr float kResultLimit = 9999999.0f;

// The checks of the two-band operations in the order callers see their codes: the bands
// first (an unloaded record has no bands, so it is refused with 38 as well), then the
// operation number, then the loaded flag.
int CheckTwoBands(const ImgRecord* img, int band_x, int band_y, bool operation_ok) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  const int n = img->cab->band_count;
  if (n < 2 || band_x < 1 || band_x > n || band_y < 1 || band_y > n) return kErrBandRange;
  if (!operation_ok) return kErrBadParameters;
  if (!img->loaded) return kErrImgNotLoaded;
  return kOk;
}

bool IsByte(const ImgRecord& img) {
  PixelType type;
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) &&
         type == PixelType::kByte;
}

// Index of the pair (x, y) of two BYTE values in a 65536-entry table.
inline std::size_t Pair(uint8_t x, uint8_t y) { return (static_cast<std::size_t>(x) << 8) | y; }

// The result r of an operation on x and y, or NaN where it divides by zero or is not a
// finite number (such pixels are written as 0).
float Operation(int op, float a, float b, float c, float x, float y) {
  float r = 0;
  switch (op) {
    case 1: r = c + (a * x + b * y); break;
    case 2: r = c + (a * x - b * y); break;
    case 3: r = c + a * x * b * y; break;
    case 4: {
      const float d = b * (y == 0.0f ? 1.0f : y);
      if (d == 0.0f) return NAN;
      r = c + a * x / d;
      break;
    }
    default: {
      const float ax = a * (x == 0.0f ? 1.0f : x), by = b * (y == 0.0f ? 1.0f : y);
      const float d = ax + by;
      if (d == 0.0f) return NAN;
      r = c + (ax - by) / d;
      break;
    }
  }
  if (!std::isfinite(r)) return NAN;
  return std::clamp(r, -kResultLimit, kResultLimit);
}

// A value rounded half up and limited to a byte: trunc(v + 0.5) within 0..255.
uint8_t RoundToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint8_t>(std::min(std::trunc(v + 0.5f), 255.0f));
}

// One pass over two BYTE bands through a table of the 65536 value pairs.
int StreamPairs(ImgRecord& img, int band_x, int band_y, std::span<const OutputBand> outputs,
                const std::vector<uint8_t>& table, std::vector<uint8_t>* seen,
                OutputFiles* owner) {
  const int bands[] = {band_x, band_y};
  return StreamBands(
      img, bands, outputs,
      [&](const Chunk& in, OutChunk& o) {
        const uint8_t* x = in.Data<uint8_t>(0);
        const uint8_t* y = in.Data<uint8_t>(1);
        if (seen) {
          for (std::size_t k = 0; k < in.pixels; ++k) (*seen)[Pair(x[k], y[k])] = 1;
        } else {
          uint8_t* w = o.Data<uint8_t>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) w[k] = table[Pair(x[k], y[k])];
        }
        return kOk;
      },
      {.budget = Budget::kPixels, .owner = owner});
}

// Writes the BYTE image of a table of value pairs, then its header; all or nothing.
int WritePairImage(ImgRecord& img, int band_x, int band_y, DerivedImage& out,
                   const std::vector<uint8_t>& table) {
  OutputFiles& owner = out.files();
  if (const int code = StreamPairs(img, band_x, band_y, out.bands(), table, nullptr, &owner)) {
    return code;
  }
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

// The five indices, in double precision, rounded once to a float; 0 where an index
// divides by zero, takes the root of a negative number or is not finite.
float VegetationIndex(int index, double x, double y) {
  double r = 0;
  switch (index) {
    case 1: r = x / (y == 0 ? 1.0 : y); break;
    case 2: {
      const double xx = x == 0 ? 1.0 : x, yy = y == 0 ? 1.0 : y;
      if (xx + yy == 0) return 0.0f;
      r = (xx - yy) / (xx + yy);
      break;
    }
    case 3:
      if (x + y + 0.5 == 0) return 0.0f;
      r = 1.5 * (x - y) / (x + y + 0.5);
      break;
    case 4: {
      const double t = 2 * x + 1, disc = t * t - 8 * (x - y);
      if (disc < 0) return 0.0f;
      r = (t - std::sqrt(disc)) / 2;
      break;
    }
    default: {
      const double yy = y == 1 ? 0.9 : y;
      if (x + yy + 0.5 == 0 || yy == 1) return 0.0f;
      const double eta = (2 * (x * x - yy * yy) + 1.5 * x + 0.5 * yy) / (x + yy + 0.5);
      r = eta * (1 - 0.25 * eta) - (yy - 0.125) / (1 - yy);
      break;
    }
  }
  const auto f = static_cast<float>(r);
  return std::isfinite(f) ? f : 0.0f;
}

}  // namespace
}  // namespace kel

using namespace kel;

extern "C" int AritBand(ImgRecord* img, int band_x, int band_y, float a, float b, float c,
                        int operation, const char* path, int scaling, int exclusion,
                        int excluded) {
  if (const int code = CheckTwoBands(img, band_x, band_y, operation >= 1 && operation <= 5)) {
    return code;
  }
  if (!IsByte(*img)) return kErrTypeNotAllowed;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, kArithDescription)) {
    return code;
  }
  // r of every pair of values, computed once.
  std::vector<float> result(65536);
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      float r;
      if (exclusion && (x == excluded || y == excluded)) {
        r = std::clamp(static_cast<float>(excluded), -kResultLimit, kResultLimit);
      } else {
        r = Operation(operation, a, b, c, static_cast<float>(x), static_cast<float>(y));
      }
      result[Pair(static_cast<uint8_t>(x), static_cast<uint8_t>(y))] = r;
    }
  }
  PassProgress progress(*img, 2);
  // First pass: which pairs occur, for the smallest and largest result.
  std::vector<uint8_t> seen(65536, 0), table(65536, 0);
  if (const int code = StreamPairs(*img, band_x, band_y, {}, table, &seen, nullptr)) return code;
  float m = FLT_MAX, M = -FLT_MAX;
  for (std::size_t p = 0; p < seen.size(); ++p) {
    if (!seen[p] || std::isnan(result[p])) continue;
    m = std::min(m, result[p]);
    M = std::max(M, result[p]);
  }
  // Second pass: the scaled or rounded bytes. With every result equal (M = m) the scale
  // has no range and every pixel is 0.
  const float factor = M > m ? 255.0f / (M - m) : 0.0f;
  for (std::size_t p = 0; p < table.size(); ++p) {
    const float r = result[p];
    if (std::isnan(r)) continue;
    if (scaling) {
      const float v = M > m ? std::trunc((r - m) * factor + 0.5f) : 0.0f;
      table[p] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
    } else {
      table[p] = RoundToByte(r);
    }
  }
  progress.BeginPass(1);
  return WritePairImage(*img, band_x, band_y, out, table);
}

extern "C" int IndVeg(ImgRecord* img, int band_x, int band_y, int index, const char* path) {
  if (const int code = CheckTwoBands(img, band_x, band_y, index >= 1 && index <= 5)) return code;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kReal, kArithDescription)) {
    return code;
  }
  const bool bytes = IsByte(*img);
  std::vector<float> table;
  if (bytes) {
    table.resize(65536);
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        table[Pair(static_cast<uint8_t>(x), static_cast<uint8_t>(y))] = VegetationIndex(index, x, y);
      }
    }
  }
  const int bands[] = {band_x, band_y};
  std::vector<float> xs, ys;
  OutputFiles& owner = out.files();
  const int code = StreamBands(
      *img, bands, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        float* w = o.Data<float>(0);
        if (bytes) {
          const uint8_t* x = in.Data<uint8_t>(0);
          const uint8_t* y = in.Data<uint8_t>(1);
          for (std::size_t k = 0; k < in.pixels; ++k) w[k] = table[Pair(x[k], y[k])];
          return kOk;
        }
        xs.resize(in.pixels);
        ys.resize(in.pixels);
        ElementsToFloat(in.raw[0], in.type, in.pixels, xs.data());
        ElementsToFloat(in.raw[1], in.type, in.pixels, ys.data());
        for (std::size_t k = 0; k < in.pixels; ++k) w[k] = VegetationIndex(index, xs[k], ys[k]);
        return kOk;
      },
      {.budget = Budget::kPixels, .owner = &owner});
  if (code) return code;
  if (const int c = out.WriteHeader(owner)) return c;
  return owner.Commit();
}

extern "C" int OverlayBand(ImgRecord* img, int band_x, int band_y, int rule, const char* path,
                           int exclusion, int excluded) {
  if (const int code = CheckTwoBands(img, band_x, band_y, rule >= 1 && rule <= 4)) return code;
  if (!IsByte(*img)) return kErrTypeNotAllowed;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, kArithDescription)) {
    return code;
  }
  PassProgress progress(*img, 2);
  if (rule == 1 && img->stats_done != 1) {
    if (const int code = FullStatistics(*img)) return code;
  }
  progress.BeginPass(1);
  const float top_y = img->maximum[band_y];
  std::vector<uint8_t> table(65536);
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      float v = 0;
      if (exclusion && (x == excluded || y == excluded)) {
        v = static_cast<float>(excluded);
      } else {
        switch (rule) {
          case 1: v = x == 0 ? fy : fx + top_y; break;
          case 2: v = y > 0 ? fy : fx; break;
          case 3: v = x == y ? fx : 0.0f; break;
          default: v = fx * fy; break;
        }
      }
      v = std::clamp(v, -kResultLimit, kResultLimit);
      table[Pair(static_cast<uint8_t>(x), static_cast<uint8_t>(y))] = RoundToByte(v);
    }
  }
  return WritePairImage(*img, band_x, band_y, out, table);
}
