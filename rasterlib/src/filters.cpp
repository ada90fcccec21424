// Convolution, median, sigma and standard-deviation filters of one band.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/filters.h"
#include "kel/stream.h"
#include "window.h"

namespace kel {
namespace {

constexpr int kMedianMax = 10;  // the median's window has room for 10 x 10 values

// The checks every filter makes before it writes anything.
int CheckFilter(const ImgRecord* img, int band, int side, int largest) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  if (side < 1 || side > largest) return kErrRange;
  if (!img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrRange;
  return kOk;
}

// One REAL output band computed row by row from the window.
template <class RowFunction>
int RunFilter(ImgRecord& img, int band, int side, const char* path, const char* description,
              const RowFunction& row_function) {
  DerivedImage out;
  if (const int code = out.Prepare(img, path, 1, PixelType::kReal, description)) return code;
  OutputFiles& owner = out.files();
  const int code = StreamWindow(
      img, band, side, out.bands(),
      [&](const WindowRows& window, OutChunk& o) {
        float* values = o.Data<float>(0);
        for (int64_t y = 0; y < window.rows; ++y) {
          row_function(window, y, values + static_cast<std::size_t>(y) * window.columns);
        }
        return kOk;
      },
      owner);
  if (code) return code;
  if (const int c = out.WriteHeader(owner)) return c;
  return owner.Commit();
}

// A window value truncated toward zero to an integer; values beyond the integers are
// held at their ends and a value that is not a number counts as 0.
int32_t TruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The comparators of a sorting network of `count` elements (Batcher's odd-even merge
// sort, padded to a power of two with elements larger than any value, which never move)
// that decide the element at position `wanted`: applied to every column of a row at once,
// they give each pixel's order statistic exactly as sorting its window would.
std::vector<std::pair<uint16_t, uint16_t>> SelectionNetwork(std::size_t count, std::size_t wanted) {
  std::size_t size = 1;
  while (size < count) size <<= 1;
  std::vector<std::pair<uint16_t, uint16_t>> all;
  for (std::size_t p = 1; p < size; p <<= 1) {
    for (std::size_t k = p; k >= 1; k >>= 1) {
      for (std::size_t j = k % p; j + k < size; j += 2 * k) {
        for (std::size_t i = 0; i < k && i + j + k < size; ++i) {
          if ((i + j) / (2 * p) != (i + j + k) / (2 * p)) continue;
          const std::size_t a = i + j, b = i + j + k;
          if (b < count) all.emplace_back(static_cast<uint16_t>(a), static_cast<uint16_t>(b));
        }
      }
    }
  }
  // Only comparators that can reach the wanted position, found from the last one back.
  std::vector<bool> needed(count, false);
  needed[wanted] = true;
  std::vector<std::pair<uint16_t, uint16_t>> kept;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!needed[it->first] && !needed[it->second]) continue;
    needed[it->first] = needed[it->second] = true;
    kept.push_back(*it);
  }
  return {kept.rbegin(), kept.rend()};
}

// Mean and population standard deviation of each pixel's window, in double precision
// (two passes over the window, so a constant window gives exactly 0).
void WindowMoments(const WindowRows& w, int64_t y, std::vector<double>& mean,
                   std::vector<double>& deviation) {
  const std::size_t columns = static_cast<std::size_t>(w.columns);
  const double count = static_cast<double>(w.side) * w.side;
  mean.assign(columns, 0.0);
  deviation.assign(columns, 0.0);
  for (int i = 0; i < w.side; ++i) {
    const float* row = w.Row(y, i);
    for (int j = 0; j < w.side; ++j) {
      const float* p = row + j;
      for (std::size_t x = 0; x < columns; ++x) mean[x] += p[x];
    }
  }
  for (double& m : mean) m /= count;
  for (int i = 0; i < w.side; ++i) {
    const float* row = w.Row(y, i);
    for (int j = 0; j < w.side; ++j) {
      const float* p = row + j;
      for (std::size_t x = 0; x < columns; ++x) {
        const double d = p[x] - mean[x];
        deviation[x] += d * d;
      }
    }
  }
  for (double& s : deviation) s = std::sqrt(s / count);
}

}  // namespace
}  // namespace kel

using namespace kel;

static int CargaMaskBody(MaskRecord* mask, const int32_t* values, int n) {
  if (!mask || !values || n < 1 || n > kMaskMax) return kErrRange;
  mask->mask_size = n;
  for (int k = 0; k < n * n; ++k) mask->mask_values[(k / n) * kMaskMax + k % n] = values[k];
  return kOk;
}

extern "C" int CargaMask(MaskRecord* mask, const int32_t* values, int n) {
  return Guarded([&] { return CargaMaskBody(mask, values, n); });
}

static int ConvolucionaBody(ImgRecord* img, MaskRecord mask, int band, const char* path) {
  const int n = mask.mask_size;
  if (const int code = CheckFilter(img, band, n, kMaskMax)) return code;
  std::vector<float> weights(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      weights[static_cast<std::size_t>(i) * n + j] = static_cast<float>(mask.mask_values[i * kMaskMax + j]);
    }
  }
  // Each pixel's sum runs over the window row by row, as a pixel-by-pixel sum would.
  return RunFilter(*img, band, n, path, "CONVOLUCION",
                   [&](const WindowRows& w, int64_t y, float* out) {
                     const auto columns = static_cast<std::size_t>(w.columns);
                     std::fill(out, out + columns, 0.0f);
                     for (int i = 0; i < n; ++i) {
                       const float* row = w.Row(y, i);
                       for (int j = 0; j < n; ++j) {
                         const float weight = weights[static_cast<std::size_t>(i) * n + j];
                         const float* p = row + j;
                         for (std::size_t x = 0; x < columns; ++x) out[x] += weight * p[x];
                       }
                     }
                   });
}

extern "C" int Convoluciona(ImgRecord* img, MaskRecord mask, int band, const char* path) {
  return Guarded([&] { return ConvolucionaBody(img, mask, band, path); });
}

static int FMedianaBody(ImgRecord* img, int band, int n, const char* path) {
  if (const int code = CheckFilter(img, band, n, kMedianMax)) return code;
  const std::size_t count = static_cast<std::size_t>(n) * n;
  const std::size_t middle = count / 2;
  const std::vector<std::pair<uint16_t, uint16_t>> network = SelectionNetwork(count, middle);
  std::vector<int32_t> truncated, values;
  return RunFilter(*img, band, n, path, "FILTRO_MEDIANA",
                   [&](const WindowRows& w, int64_t y, float* out) {
                     // The window rows truncated once; then window element t of every pixel
                     // of the row in values[t * columns ...], ordered by the network.
                     const std::size_t stride = w.stride;
                     const auto columns = static_cast<std::size_t>(w.columns);
                     truncated.resize(stride * static_cast<std::size_t>(n));
                     for (int i = 0; i < n; ++i) {
                       const float* row = w.Row(y, i);
                       int32_t* t = truncated.data() + static_cast<std::size_t>(i) * stride;
                       for (std::size_t x = 0; x < stride; ++x) t[x] = TruncToInt(row[x]);
                     }
                     values.resize(count * columns);
                     for (int i = 0; i < n; ++i) {
                       for (int j = 0; j < n; ++j) {
                         const int32_t* t = truncated.data() + static_cast<std::size_t>(i) * stride + j;
                         std::copy(t, t + columns, values.data() + (static_cast<std::size_t>(i) * n + j) * columns);
                       }
                     }
                     for (const auto& [a, b] : network) {
                       int32_t* low = values.data() + a * columns;
                       int32_t* high = values.data() + b * columns;
                       for (std::size_t x = 0; x < columns; ++x) {
                         const int32_t l = std::min(low[x], high[x]), h = std::max(low[x], high[x]);
                         low[x] = l;
                         high[x] = h;
                       }
                     }
                     const int32_t* median = values.data() + middle * columns;
                     for (std::size_t x = 0; x < columns; ++x) out[x] = static_cast<float>(median[x]);
                   });
}

extern "C" int FMediana(ImgRecord* img, int band, int n, const char* path) {
  return Guarded([&] { return FMedianaBody(img, band, n, path); });
}

static int FSigmaBody(ImgRecord* img, int band, int n, const char* path) {
  if (const int code = CheckFilter(img, band, n, kMaskMax)) return code;
  std::vector<double> mean, deviation, sum;
  std::vector<int32_t> count;
  const int centre = n / 2;
  return RunFilter(*img, band, n, path, "FILTRO_SIGMA",
                   [&](const WindowRows& w, int64_t y, float* out) {
                     const auto columns = static_cast<std::size_t>(w.columns);
                     WindowMoments(w, y, mean, deviation);
                     const float* centre_row = w.Row(y, centre) + centre;
                     sum.assign(columns, 0.0);
                     count.assign(columns, 0);
                     for (int i = 0; i < n; ++i) {
                       const float* row = w.Row(y, i);
                       for (int j = 0; j < n; ++j) {
                         const float* p = row + j;
                         for (std::size_t x = 0; x < columns; ++x) {
                           const double c = centre_row[x], v = p[x];
                           const double reach = 2.0 * deviation[x];
                           if (c - reach <= v && v <= c + reach) {
                             sum[x] += v;
                             ++count[x];
                           }
                         }
                       }
                     }
                     // A pixel that is not a number has no value within reach: 0.
                     for (std::size_t x = 0; x < columns; ++x) {
                       out[x] = count[x] ? static_cast<float>(sum[x] / count[x]) : 0.0f;
                     }
                   });
}

extern "C" int FSigma(ImgRecord* img, int band, int n, const char* path) {
  return Guarded([&] { return FSigmaBody(img, band, n, path); });
}

static int FDestipBody(ImgRecord* img, int band, int n, const char* path) {
  if (const int code = CheckFilter(img, band, n, kMaskMax)) return code;
  std::vector<double> mean, deviation;
  return RunFilter(*img, band, n, path, "FILTRO_DESVIACION_TIPICA",
                   [&](const WindowRows& w, int64_t y, float* out) {
                     WindowMoments(w, y, mean, deviation);
                     for (int32_t x = 0; x < w.columns; ++x) out[x] = static_cast<float>(deviation[x]);
                   });
}

extern "C" int FDestip(ImgRecord* img, int band, int n, const char* path) {
  return Guarded([&] { return FDestipBody(img, band, n, path); });
}
