// Band statistics, the statistics report and the one-band histogram.
#include "kel/errors.h"
#include "kel/stats.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "derived.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/transform.h"

namespace kel {
namespace {

// Sums of one pass over the data bands. BYTE and INTEGER sums are exact integers;
// REAL sums are doubles, so a large image keeps the precision a float sum would lose.
class StatsPass {
 public:
  // Minimum starts at FLT_MAX and maximum at -FLT_MAX, so the first value seen replaces both. The
  // product vectors stay empty unless cross is set, and they are read only at i * n_ + j with i <
  // j.
  StatsPass(std::size_t bands, bool cross)
      : n_(bands),
        cross_(cross),
        minimum_(bands, FLT_MAX),
        maximum_(bands, -FLT_MAX),
        isum_(bands, 0),
        isq_(bands, 0),
        dsum_(bands, 0.0),
        dsq_(bands, 0.0),
        iprod_(cross ? bands * bands : 0, 0),
        dprod_(cross ? bands * bands : 0, 0.0) {}

  // Adapts the pass to the stream callback: it dispatches on the chunk's pixel type, ignores the
  // output chunk and always returns kOk, so a pass can only fail in the stream itself.
  int operator()(const Chunk& in, OutChunk&) {
    switch (in.type) {
      case PixelType::kByte: AddBytes(in); break;
      case PixelType::kInteger: AddIntegers(in); break;
      case PixelType::kReal: AddReals(in); break;
    }
    return kOk;
  }

  // One image has one pixel type, so only one of the integer and double accumulators is ever
  // filled and the other stays zero; adding them needs no branch.
  double Sum(std::size_t i) const { return dsum_[i] + static_cast<double>(isum_[i]); }
  double SumOfSquares(std::size_t i) const { return dsq_[i] + static_cast<double>(isq_[i]); }
  // The diagonal is never accumulated, so it comes from the sum of squares. A lower-triangle
  // request (i > j) is swapped to read the upper triangle, which is the only part that is filled.
  double Product(std::size_t i, std::size_t j) const {
    if (i == j) return SumOfSquares(i);
    if (i > j) std::swap(i, j);
    return dprod_[i * n_ + j] + static_cast<double>(iprod_[i * n_ + j]);
  }
  float Minimum(std::size_t i) const { return minimum_[i]; }
  float Maximum(std::size_t i) const { return maximum_[i]; }

 private:
  // Blocks of 65536 bytes keep 32-bit partial sums exact (65536 x 255^2 < 2^32) and let
  // the compiler vectorise the inner loops.
  static constexpr std::size_t kBlock = 65536;

  // The chunk is split into blocks of kBlock pixels: 150000 pixels give 65536, 65536 and 18928.
  // Each block's 32-bit partial sums are added into the 64-bit totals. An empty chunk runs no
  // block, so minimum and maximum stay untouched.
  void AddBytes(const Chunk& in) {
    for (std::size_t first = 0; first < in.pixels; first += kBlock) {
      const std::size_t count = std::min(kBlock, in.pixels - first);
      for (std::size_t i = 0; i < n_; ++i) {
        const uint8_t* v = in.Data<uint8_t>(i) + first;
        uint32_t sum = 0, sq = 0;
        uint8_t lo = 255, hi = 0;
        for (std::size_t k = 0; k < count; ++k) {
          const uint32_t x = v[k];
          sum += x;
          sq += x * x;
          lo = std::min(lo, v[k]);
          hi = std::max(hi, v[k]);
        }
        isum_[i] += sum;
        isq_[i] += sq;
        minimum_[i] = std::min(minimum_[i], static_cast<float>(lo));
        maximum_[i] = std::max(maximum_[i], static_cast<float>(hi));
        if (!cross_) continue;
        for (std::size_t j = i + 1; j < n_; ++j) {
          const uint8_t* w = in.Data<uint8_t>(j) + first;
          uint32_t prod = 0;
          // As with the squares, 65536 × 255 × 255 fits in 32 bits, so the block's product sum
          // cannot wrap.
          for (std::size_t k = 0; k < count; ++k) prod += static_cast<uint32_t>(v[k]) * w[k];
          iprod_[i * n_ + j] += prod;
        }
      }
    }
  }

  // There is no blocking here: 64-bit sums of int16 values and their squares cannot overflow for
  // any realistic pixel count.
  void AddIntegers(const Chunk& in) {
    for (std::size_t i = 0; i < n_; ++i) {
      const int16_t* v = in.Data<int16_t>(i);
      int64_t sum = 0, sq = 0;
      int16_t lo = INT16_MAX, hi = INT16_MIN;
      for (std::size_t k = 0; k < in.pixels; ++k) {
        const int64_t x = v[k];
        sum += x;
        sq += x * x;
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
      }
      isum_[i] += sum;
      isq_[i] += sq;
      // Without this guard an empty chunk would store INT16_MAX and INT16_MIN as the band's
      // minimum and maximum.
      if (in.pixels > 0) {
        minimum_[i] = std::min(minimum_[i], static_cast<float>(lo));
        maximum_[i] = std::max(maximum_[i], static_cast<float>(hi));
      }
      if (!cross_) continue;
      for (std::size_t j = i + 1; j < n_; ++j) {
        const int16_t* w = in.Data<int16_t>(j);
        int64_t prod = 0;
        // The product of two int16 values is at most 32768², which is 2^30, so it fits in int32
        // before it is widened.
        for (std::size_t k = 0; k < in.pixels; ++k) prod += static_cast<int32_t>(v[k]) * w[k];
        iprod_[i * n_ + j] += prod;
      }
    }
  }

  // A REAL value within 0.00001 of zero counts as 0, as stored statistics expect.
  static float Real(float v) { return std::fabs(v) < 0.00001f ? 0.0f : v; }

  // lo and hi start from the stored extremes, so an empty chunk leaves them unchanged without a
  // guard. Every value passes through Real before the sums, extremes and products, so -0.000005
  // counts as 0.
  void AddReals(const Chunk& in) {
    for (std::size_t i = 0; i < n_; ++i) {
      const float* v = in.Data<float>(i);
      double sum = 0, sq = 0;
      float lo = minimum_[i], hi = maximum_[i];
      for (std::size_t k = 0; k < in.pixels; ++k) {
        const float x = Real(v[k]);
        sum += x;
        sq += static_cast<double>(x) * x;
        if (x < lo) lo = x;
        if (x > hi) hi = x;
      }
      dsum_[i] += sum;
      dsq_[i] += sq;
      minimum_[i] = lo;
      maximum_[i] = hi;
      if (!cross_) continue;
      for (std::size_t j = i + 1; j < n_; ++j) {
        const float* w = in.Data<float>(j);
        double prod = 0;
        for (std::size_t k = 0; k < in.pixels; ++k) {
          prod += static_cast<double>(Real(v[k])) * Real(w[k]);
        }
        dprod_[i * n_ + j] += prod;
      }
    }
  }

  // The number of bands in the pass; the slot i of a band indexes every vector below.
  std::size_t n_;
  bool cross_;
  std::vector<float> minimum_, maximum_;
  std::vector<int64_t> isum_, isq_;
  std::vector<double> dsum_, dsq_;
  // These are flattened n_ × n_ matrices; only the entries with j > i are filled.
  std::vector<int64_t> iprod_;
  std::vector<double> dprod_;
};

// Record matrices are kBandSlots wide and indexed by the 1-based band number.
inline float& At(float* matrix, int i, int j) { return matrix[i * kBandSlots + j]; }

// One pass over the data bands; stores per-band values and, with `cross`, the whole
// covariance and correlation matrices. Nothing is stored unless the pass succeeds.
int RunStatistics(ImgRecord& img, bool cross) {
  // Fails before anything is read, so stored statistics stay as they were.
  if (!img.cab || !img.loaded) return kErrImgNotLoaded;
  const int n = img.cab->band_count;
  if (n <= 0) return kErrBandRange;
  const std::vector<int> bands = DataBands(img);
  StatsPass pass(bands.size(), cross);
  if (!bands.empty()) {
    const int code = StreamBands(
        img, bands, {}, [&](const Chunk& in, OutChunk& out) { return pass(in, out); },
        {.budget = Budget::kPixels});
    if (code) return code;
  }
  const double pixels = static_cast<double>(img.cab->columns) * img.cab->rows;
  std::vector<double> mean(kBandSlots, 0.0), deviation(kBandSlots, 0.0);
  std::vector<int> slot(kBandSlots, -1);
  // slot maps a band number to its position in the pass, with -1 for bands that DataBands did not
  // return. Those bands get mean, deviation, minimum and maximum 0.
  for (std::size_t i = 0; i < bands.size(); ++i) slot[bands[i]] = static_cast<int>(i);
  for (int b = 1; b <= n; ++b) {
    const int i = slot[b];
    double variance = 0.0;
    if (i >= 0 && pixels > 0) {
      mean[b] = pass.Sum(i) / pixels;
      // The variance is E[x²] − mean², clamped at 0 because rounding can push a constant band
      // slightly negative. For example, values 2 and 4 give mean 3 and 20/2 − 9 = 1, so the
      // deviation is 1.
      variance = std::max(0.0, pass.SumOfSquares(i) / pixels - mean[b] * mean[b]);
    }
    deviation[b] = std::sqrt(variance);
    img.mean[b] = static_cast<float>(mean[b]);
    img.std_dev[b] = static_cast<float>(deviation[b]);
    img.minimum[b] = i >= 0 ? pass.Minimum(i) : 0.0f;
    img.maximum[b] = i >= 0 ? pass.Maximum(i) : 0.0f;
    // The covariance diagonal is written even without cross.
    At(img.covariance, b, b) = static_cast<float>(variance);
  }
  // A pass without cross returns before stats_done is set, so FileStaImg still runs the full pass
  // afterwards.
  if (!cross) return kOk;
  for (int b = 1; b <= n; ++b) {
    At(img.correlation, b, b) = 1.0f;
    for (int c = b + 1; c <= n; ++c) {
      double covariance = 0.0;
      if (slot[b] >= 0 && slot[c] >= 0 && pixels > 0) {
        // The covariance is E[xy] − mean_b·mean_c, using the same population divisor as the
        // variance.
        covariance = pass.Product(slot[b], slot[c]) / pixels - mean[b] * mean[c];
      }
      // A band that does not vary is uncorrelated with every other band.
      const double scale = deviation[b] * deviation[c];
      // For example, a covariance of 2 with deviations 1 and 4 gives a correlation of 0.5.
      const double correlation = scale > 0.0 ? covariance / scale : 0.0;
      // Both halves are written, so the matrices stay symmetric.
      At(img.covariance, b, c) = At(img.covariance, c, b) = static_cast<float>(covariance);
      At(img.correlation, b, c) = At(img.correlation, c, b) = static_cast<float>(correlation);
    }
  }
  // Set only after a successful full pass with cross.
  img.stats_done = 1;
  return kOk;
}

// Writes bands 1..n, each as a %7.4f field; slot 0 is never printed.
void AppendValues(std::string& text, const float* values, int n) {
  for (int b = 1; b <= n; ++b) text += FormatC(" %7.4f  ", static_cast<double>(values[b]));
}

// Prints one text row per band over the 1-based n × n block of a kBandSlots-wide matrix.
void AppendMatrix(std::string& text, const float* matrix, int n) {
  for (int r = 1; r <= n; ++r) {
    for (int s = 1; s <= n; ++s) {
      text += FormatC("  %7.2f  ", static_cast<double>(matrix[r * kBandSlots + s]));
    }
    text += "\n";
  }
}

// Most classes a histogram may have; more cannot be held (28).
constexpr double kMaxClasses = 1 << 26;

// The classes of a histogram: class i is centred on low + i * width and holds the values
// v with upper(i - 1) < v <= upper(i); the top entry counts v >= upper(n - 1).
class HistogramClasses {
 public:
  HistogramClasses(double low, double width, int64_t classes)
      : low_(low), width_(width), classes_(classes) {}

  // The boundary lies halfway between class centres. With low 0 and width 10, Upper(0) is 5 and
  // Upper(-1) is -5.
  double Upper(int64_t i) const { return low_ + (static_cast<double>(i) + 0.5) * width_; }

  // The class of v, or -1 when it lies below the first class or above the last.
  int64_t ClassOf(double v) const {
    // The negated comparison also sends NaN to -1.
    if (!(v > Upper(-1))) return -1;
    // This gives the class directly. With low 0 and width 10, v = 5 gives ceil(0) = 0, the class 0
    // that holds v ≤ 5, while v = 5.1 gives ceil(0.01) = 1.
    const double guess = std::ceil((v - low_) / width_ - 0.5);
    // The guess is clamped to 0..classes_, and the two loops then correct any floating-point error
    // at a boundary.
    int64_t i = static_cast<int64_t>(std::clamp(guess, 0.0, static_cast<double>(classes_)));
    while (i > 0 && v <= Upper(i - 1)) --i;
    while (i < classes_ && v > Upper(i)) ++i;
    // An index equal to classes_ means v is above the last boundary.
    return i < classes_ ? i : -1;
  }
  bool AtOrAboveTop(double v) const { return v >= Upper(classes_ - 1); }

 private:
  double low_, width_;
  int64_t classes_;
};

}  // namespace

// The variant with cross, which fills both matrices and sets stats_done.
int FullStatistics(ImgRecord& img) { return RunStatistics(img, true); }

// Needs a non-null cab. The eigen fields come from EigenAnalysis, which FileStaImg runs before
// calling this.
std::string FormatStatistics(const ImgRecord& img) {
  const int n = img.cab->band_count;
  std::string text = "MEDIAS:\n";
  AppendValues(text, img.mean, n);
  text += "\n\nDESVIACIONES TIPICAS:\n";
  AppendValues(text, img.std_dev, n);
  text += "\n\nVALORES MINIMOS:\n";
  AppendValues(text, img.minimum, n);
  text += "\n\nVALORES MAXIMOS:\n";
  AppendValues(text, img.maximum, n);
  text += "\n\nMATRIZ DE COVARIANZA:\n";
  AppendMatrix(text, img.covariance, n);
  text += "\nMATRIZ DE CORRELACION:\n";
  AppendMatrix(text, img.correlation, n);
  text += "\nAUTOVALORES:\n";
  AppendValues(text, img.eigenvalues, n);
  text += "\n\nMATRIZ DE AUTOVECTORES:\n";
  AppendMatrix(text, img.eigenvectors, n);
  return text;
}

// Each row holds the 1-based class number, the class centre and the area, which is count × cell_x
// × cell_y. For example, 40 cells of 30 × 30 give 36000. The top entry at index hist_classes is
// not printed.
std::string FormatSurfaces(const ImgRecord& img, const std::string& path) {
  const CabRecord& cab = *img.cab;
  std::string text = "DISTRIBUCION DE SUPERFICIES\n";
  text += FormatC("Banda        :%s\n", path.c_str());
  text += FormatC("Numero Intervalos    :%d\n", img.hist_classes);
  text += FormatC("unidad        :%s cuadrado\n", cab.unit);
  for (int i = 0; i < img.hist_classes; ++i) {
    text += FormatC("%5d %12.3f  %12.3lf \n", i + 1, static_cast<double>(img.hist_values[i]),
                    img.hist_counts[i] * cab.cell_x * cab.cell_y);
  }
  return text;
}

}  // namespace kel

using namespace kel;

static int CalVarBody(ImgRecord* img) {
  if (!img) return kErrImgNotLoaded;
  // Runs the pass without cross, so only per-band values and the covariance diagonal are stored.
  return RunStatistics(*img, false);
}

extern "C" int CalVar(ImgRecord* img) {
  return Guarded([&] { return CalVarBody(img); });
}

// Computes the full statistics and, for two or more bands, the eigen analysis only when their done
// flags are not 1. It then writes the report to the prefix path plus ".STA".
static int FileStaImgBody(ImgRecord* img) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (img->stats_done != 1) {
    if (const int code = FullStatistics(*img)) return code;
  }
  if (img->cab->band_count >= 2 && img->pca_done != 1) {
    if (const int code = EigenAnalysis(*img)) return code;
  }
  const std::string path = std::string(FieldText(img->prefix, kPathField)) + ".STA";
  return WriteFileAtomically(path, FormatStatistics(*img), kErrOpenFile, kErrCloseFile);
}

extern "C" int FileStaImg(ImgRecord* img) {
  return Guarded([&] { return FileStaImgBody(img); });
}

static int CalHistogBody(ImgRecord* img, int band, float low, float high, float width, int zeros,
                         int surfaces) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrSearchingBand;
  if (!img->loaded) return kErrImgNotLoaded;
  // !(width > 0) also rejects NaN, and high < low is refused.
  if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(width) || !(width > 0) ||
      high < low) {
    return kErrBadParameters;
  }
  const double L = low, w = width;
  // With low 0, high 100 and width 10 this gives trunc(11) = 11 classes, centred on 0, 10, …, 100.
  const double classes_real = std::trunc((static_cast<double>(high) - L) / w + 1.0);
  // The negated test also rejects NaN and counts above 2^26.
  if (!(classes_real <= kMaxClasses)) return kErrHistogramMemory;
  const auto n = static_cast<int64_t>(classes_real);
  const HistogramClasses classes(L, w, n);
  PixelType type;
  if (!PixelTypeFromName(FieldText(img->cab->data_type, kWordField), type)) {
    return kErrDataTypeField;
  }

  // BYTE and INTEGER bands are counted by value first (a table), then the value counts go
  // to their classes; REAL values are classed one by one.
  std::vector<int64_t> counts(static_cast<std::size_t>(n) + 1, 0);
  // The value table has 256 entries for BYTE and 65536 for INTEGER. It stays empty for REAL, which
  // is classed one value at a time.
  std::vector<int64_t> by_value(type == PixelType::kByte ? 256 : type == PixelType::kInteger ? 65536 : 0);
  auto count_value = [&](double v, int64_t times) {
    // With zeros equal to 0, values exactly 0 are left out of every class and of the top entry.
    if (!zeros && v == 0.0) return;
    const int64_t i = classes.ClassOf(v);
    if (i >= 0) counts[static_cast<std::size_t>(i)] += times;
    if (classes.AtOrAboveTop(v)) counts[static_cast<std::size_t>(n)] += times;
  };
  const int list[] = {band};
  const int code = StreamBands(
      *img, list, {},
      [&](const Chunk& in, OutChunk&) {
        if (type == PixelType::kByte) {
          const uint8_t* v = in.Data<uint8_t>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) ++by_value[v[k]];
        } else if (type == PixelType::kInteger) {
          const int16_t* v = in.Data<int16_t>(0);
          // An int16 is indexed through uint16, so -1 goes to 65535; the loop below casts it back
          // to int16 before classing.
          for (std::size_t k = 0; k < in.pixels; ++k) ++by_value[static_cast<uint16_t>(v[k])];
        } else {
          const float* v = in.Data<float>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) count_value(v[k], 1);
        }
        return kOk;
      });
  if (code) return code;
  for (std::size_t value = 0; value < by_value.size(); ++value) {
    if (by_value[value] == 0) continue;
    const double v = type == PixelType::kByte ? static_cast<double>(value)
                                              : static_cast<double>(static_cast<int16_t>(value));
    count_value(v, by_value[value]);
  }

  // Allocated with malloc because the record's arrays are released with free.
  auto* values = static_cast<float*>(std::malloc(sizeof(float) * (static_cast<std::size_t>(n) + 1)));
  auto* stored = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (static_cast<std::size_t>(n) + 1)));
  // On failure the previous histogram in the record is kept.
  if (!values || !stored) {
    std::free(values);
    std::free(stored);
    return kErrHistogramMemory;
  }
  for (int64_t i = 0; i <= n; ++i) {
    // Each entry holds its class centre; entry n is the centre one width past the last class.
    values[i] = static_cast<float>(L + static_cast<double>(i) * w);
    // Counts above INT32_MAX are stored as INT32_MAX.
    stored[i] = static_cast<int32_t>(std::min<int64_t>(counts[static_cast<std::size_t>(i)], INT32_MAX));
  }
  // The old arrays are freed only after the new ones exist and are filled.
  std::free(img->hist_values);
  std::free(img->hist_counts);
  img->hist_values = values;
  img->hist_counts = stored;
  img->hist_classes = static_cast<int32_t>(n);
  img->hist_band = band;
  if (surfaces != 1) return kOk;
  // The surface report goes to the prefix path, then the band number, then ".SUP"; for example,
  // band 3 gives "<prefix>3.SUP".
  const std::string path = FormatC("%s%d.SUP", FieldText(img->prefix, kPathField).data(), band);
  return WriteFileAtomically(path, FormatSurfaces(*img, path), kErrOpenFile, kErrCloseFile);
}

extern "C" int CalHistog(ImgRecord* img, int band, float low, float high, float width, int zeros,
                         int surfaces) {
  return Guarded([&] { return CalHistogBody(img, band, low, high, width, zeros, surfaces); });
}
