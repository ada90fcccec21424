// Rule classifiers and linear band transforms: per-pixel rules read from a rule table, and
// the images they make.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kel/classify.h"
#include "kel/errors.h"
#include "kel/text.h"
#include "pixels.h"

namespace kel {
namespace {

// Band numbers in rule tables run 1..20, and the x arrays are sized for 20 bands.
constexpr int kMaxRuleBands = 20;
constexpr float kPi = 3.141582f;  // the reflectance's pi, for degrees and in the formula
// Exoatmospheric solar irradiance of bands 1..6.
constexpr float kIrradiance[6] = {1970.0f, 1843.0f, 1555.0f, 1047.0f, 227.1f, 80.53f};
constexpr int kReflectanceBands = 6;

// Earth-Sun distance by Julian day 0..365, in astronomical units: 1 for every day.
float SunDistance(int /*day*/) { return 1.0f; }

// A table is readable when it has rows, at least `values` values per row, and all three row
// arrays.
bool RowsReadable(const SmpRecord* smp, int values) {
  return smp && smp->sample_count > 0 && smp->value_count >= values && smp->sample_ids &&
         smp->sample_values && smp->sample_classes;
}

bool BandOk(int32_t band) { return band >= 1 && band <= kMaxRuleBands; }

// Values are stored row after row, value_count to a row; m is 0-based.
float Value(const SmpRecord& smp, int r, int m) {
  return smp.sample_values[static_cast<std::size_t>(r) * smp.value_count + m];
}

// The row's class field is the operator: 1 means greater, 2 less and 3 equal, and any other code
// never holds.
bool Compare(float v, int op, float t) {
  switch (op) {
    case 1: return v > t;
    case 2: return v < t;
    case 3: return v == t;
    default: return false;
  }
}

// The integer a REAL value truncates to, for AND and OR: non-zero exactly when |v| >= 1;
// NaN counts as 0 and values beyond the 32-bit range as its ends.
int32_t TruncatedInteger(float v) {
  // The test !(|v| >= 1) also sends NaN to 0. For example, 0.9 gives 0, -1.5 gives -1 and 3e9
  // gives INT32_MAX.
  if (!(std::fabs(v) >= 1.0f)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

float Reflectance(const SmpRecord& smp, int r, float x) {
  // Row r gives band r + 1 its gain (value 0) and offset (value 1).
  const float radiance = x * Value(smp, r, 0) + Value(smp, r, 1);
  const float d = SunDistance(smp.Delta);
  const float cosine = static_cast<float>(std::cos(smp.Tasa * kPi / 180.0f));
  // r indexes kIrradiance, so callers keep r below 6. With Tasa 0 the cosine is 1, and the result
  // is pi × radiance / irradiance.
  return kPi * radiance * d * d / (kIrradiance[r] * cosine);
}

// Tasa is the angle in degrees whose cosine the reflectance uses, and Delta is a day number.
bool SunOk(const SmpRecord& smp) {
  return smp.Tasa >= 0 && smp.Tasa <= 90 && smp.Delta >= 0 && smp.Delta <= 365;
}

// The boxes of the box classifier, by class and band: alternatives of [low, high].
struct Boxes {
  int classes = 0, bands = 0;
  std::vector<std::vector<std::pair<float, float>>> boxes;  // (k - 1) * bands + (q - 1)

  // Each row adds one [value 0, value 1] alternative to its class (sample_classes) and band
  // (sample_ids); rows outside 1..classes or 1..n are skipped.
  Boxes(const SmpRecord& smp, int n) : classes(smp.class_count), bands(n) {
    boxes.resize(static_cast<std::size_t>(std::max(classes, 0) * n));
    for (int r = 0; r < smp.sample_count; ++r) {
      const int k = smp.sample_classes[r], q = smp.sample_ids[r];
      if (k < 1 || k > classes || q < 1 || q > n) continue;
      boxes[static_cast<std::size_t>((k - 1) * n + q - 1)].emplace_back(Value(smp, r, 0),
                                                                          Value(smp, r, 1));
    }
  }

  // The first class in order 1..K wins if every band value lies in at least one of its
  // alternatives. A band with no alternatives excludes the class, and 0 means no class fits.
  int Classify(const float* x) const {
    for (int k = 1; k <= classes; ++k) {
      bool inside = true;
      for (int q = 0; q < bands && inside; ++q) {
        const auto& alternatives = boxes[static_cast<std::size_t>((k - 1) * bands + q)];
        inside = std::any_of(alternatives.begin(), alternatives.end(),
                             [&](const auto& box) { return box.first <= x[q] && x[q] <= box.second; });
      }
      if (inside) return k;
    }
    return 0;
  }
};

// The per-pixel loop of the rule images: x of every pixel, then `rule` fills the outputs.
template <class Rule>
ChunkFunction PixelRule(Rule rule) {
  // x holds kMaxRuleBands values, one per band of the pixel.
  return [rule](const Chunk& in, OutChunk& out) {
    std::vector<float> values;
    ChunkToFloats(in, values);
    const std::size_t bands = in.raw.size();
    float x[kMaxRuleBands];
    for (std::size_t k = 0; k < in.pixels; ++k) {
      for (std::size_t b = 0; b < bands; ++b) x[b] = values[b * in.pixels + k];
      rule(x, out, k);
    }
    return kOk;
  };
}

}  // namespace
}  // namespace kel

using namespace kel;

extern "C" int ClasCompareVec(const SmpRecord* smp, const float* x, int32_t* out) {
  return Guarded([&]() -> int {
    // Row r tests band sample_ids[r] with operator sample_classes[r] against value 0 and writes 1
    // or 0 to out[r]. A band outside 1..20 stops the loop with 69, after the earlier rows have
    // been written.
    if (!RowsReadable(smp, 1) || !x || !out) return kErrRange;
    for (int r = 0; r < smp->sample_count; ++r) {
      if (!BandOk(smp->sample_ids[r])) return kErrRange;
      out[r] = Compare(x[smp->sample_ids[r] - 1], smp->sample_classes[r], Value(*smp, r, 0));
    }
    return kOk;
  });
}

extern "C" int ClasIntervalVec(const SmpRecord* smp, const float* x, int32_t* out) {
  return Guarded([&]() -> int {
    if (!RowsReadable(smp, 2) || !x || !out) return kErrRange;
    for (int r = 0; r < smp->sample_count; ++r) {
      if (!BandOk(smp->sample_ids[r])) return kErrRange;
      const float v = x[smp->sample_ids[r] - 1];
      // Both ends of the interval are inclusive.
      out[r] = Value(*smp, r, 0) <= v && v <= Value(*smp, r, 1);
    }
    return kOk;
  });
}

extern "C" int ClasParaleVec(const SmpRecord* smp, const float* x, int n, int32_t* cls) {
  return Guarded([&]() -> int {
    if (!RowsReadable(smp, 2) || !x || !cls || n < 1 || n > kMaxRuleBands) return kErrRange;
    *cls = Boxes(*smp, n).Classify(x);
    return kOk;
  });
}

extern "C" int BoolVec(const int32_t* values, int n, int32_t* result, int type) {
  return Guarded([&]() -> int {
    if (!values || !result || n < 0) return kErrRange;
    const int32_t* end = values + n;
    // type 1 is AND and type 2 is OR. For n = 0, AND gives 1 and OR gives 0, and any other type
    // leaves *result as it was.
    if (type == 1) *result = std::none_of(values, end, [](int32_t v) { return v == 0; });
    if (type == 2) *result = std::any_of(values, end, [](int32_t v) { return v != 0; });
    return kOk;
  });
}

extern "C" int ClasTralinVec(const SmpRecord* smp, const float* x, float* out) {
  return Guarded([&]() -> int {
    if (!RowsReadable(smp, 2) || smp->value_count > kMaxRuleBands + 1 || !x || !out) return kErrRange;
    // Each row has n coefficients for bands 1..n, with a constant last. With value_count 3, out[r]
    // = a x₀ + b x₁ + c.
    const int n = smp->value_count - 1;
    for (int r = 0; r < smp->sample_count; ++r) {
      float sum = 0;
      for (int j = 0; j < n; ++j) sum += Value(*smp, r, j) * x[j];
      out[r] = sum + Value(*smp, r, n);
    }
    return kOk;
  });
}

extern "C" int ClasIndexoverVec(const SmpRecord* smp, const float* x, float* out) {
  return Guarded([&]() -> int {
    if (!RowsReadable(smp, 1) || smp->value_count > kMaxRuleBands || !x || !out) return kErrRange;
    const int n = smp->value_count;
    for (int r = 0; r < smp->sample_count; ++r) {
      float sum = 0, weights = 0;
      for (int j = 0; j < n; ++j) {
        sum += Value(*smp, r, j) * x[j];
        weights += Value(*smp, r, j);
      }
      // A weighted mean of the bands; the image path refuses rows whose weights are negative or
      // sum to almost 0.
      out[r] = sum / weights;
    }
    return kOk;
  });
}

extern "C" int ClasCalibrVec(const SmpRecord* smp, const float* x, float* out) {
  return Guarded([&]() -> int {
    if (!RowsReadable(smp, 2) || smp->sample_count > kMaxRuleBands || !x || !out) return kErrRange;
    // Row r calibrates band r + 1 as gain × x + offset, so the table has at most 20 rows.
    for (int r = 0; r < smp->sample_count; ++r) out[r] = x[r] * Value(*smp, r, 0) + Value(*smp, r, 1);
    return kOk;
  });
}

extern "C" int ClasReflecVec(const SmpRecord* smp, const float* x, float* out) {
  return Guarded([&]() -> int {
    if (!RowsReadable(smp, 2) || !x || !out) return kErrRange;
    if (!SunOk(*smp)) return kErrRange;
    // Checked after the sun angles, so bad angles report 69 even when there are too many rows.
    if (smp->sample_count > kReflectanceBands) return kErrBandCount;
    for (int r = 0; r < smp->sample_count; ++r) out[r] = Reflectance(*smp, r, x[r]);
    return kOk;
  });
}

// Checks shared by the rule images before their own: the image is loaded and the table
// has rows to read.
static int LoadedWithRows(const ImgRecord* img, const SmpRecord* smp) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  // The row arrays are required only when there are rows; the image functions then reject an empty
  // table themselves.
  if (!smp || (smp->sample_count > 0 && (!smp->sample_ids || !smp->sample_values ||
                                          !smp->sample_classes))) {
    return kErrRange;
  }
  return kOk;
}

static int ClasCompareImgBody(ImgRecord* img, const SmpRecord* smp, const char* path, int type) {
  if (const int code = LoadedWithRows(img, smp)) return code;
  PassProgress progress(*img, 1);
  const int n = img->cab->band_count, rows = smp->sample_count, m = smp->value_count;
  if (smp->class_count >= 20) return kErrRange;
  // There is one output band per row, and never more rows than the image has bands.
  if (n >= 20 || rows > n) return kErrRange;
  if (rows <= 0) return kErrRange;
  if (type != 1 && type != 2) return kErrRange;
  // Comparisons need exactly 3 classes and one value per row; intervals need two values per row.
  if (type == 1 && (smp->class_count != 3 || m != 1)) return kErrRange;
  if (type == 2 && m != 2) return kErrRange;
  // Only operators 1..3 are accepted, and they are checked before any file exists.
  for (int r = 0; r < rows && type == 1; ++r) {
    if (smp->sample_classes[r] < 1 || smp->sample_classes[r] > 3) return kErrRange;
  }
  for (int r = 0; r < rows; ++r) {
    // Every row must name a band of this image, because each pixel's x is indexed by sample_ids[r]
    // - 1.
    if (smp->sample_ids[r] < 1 || smp->sample_ids[r] > n) return kErrRange;
  }
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, rows, PixelType::kByte, "IMAGEN_BINARIA")) return code;
  return RunDerived(*img, out, PixelRule([smp, rows, type](const float* x, OutChunk& o, std::size_t k) {
    for (int r = 0; r < rows; ++r) {
      const float v = x[smp->sample_ids[r] - 1];
      const bool holds = type == 1 ? Compare(v, smp->sample_classes[r], Value(*smp, r, 0))
                                   : Value(*smp, r, 0) <= v && v <= Value(*smp, r, 1);
      // Band r of the output is 1 where row r's rule holds and 0 elsewhere.
      o.Data<uint8_t>(static_cast<std::size_t>(r))[k] = holds;
    }
  }));
}

extern "C" int ClasCompareImg(ImgRecord* img, const SmpRecord* smp, const char* path, int type) {
  return Guarded([&] { return ClasCompareImgBody(img, smp, path, type); });
}

static int ClasBoolImgBody(ImgRecord* img, const char* path, int type) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (type != 1 && type != 2) return kErrRange;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "IMAGEN_BINARIA")) return code;
  const int n = img->cab->band_count;
  return RunDerived(*img, out, PixelRule([n, type](const float* x, OutChunk& o, std::size_t k) {
    int32_t values[kMaxRuleBands];
    // Each band value is truncated to an integer first, so AND of 2.5 and 0.4 gives 0 and OR gives
    // 1.
    for (int b = 0; b < n; ++b) values[b] = TruncatedInteger(x[b]);
    int32_t result = 0;
    BoolVec(values, n, &result, type);
    o.Data<uint8_t>(0)[k] = static_cast<uint8_t>(result);
  }));
}

extern "C" int ClasBoolImg(ImgRecord* img, const char* path, int type) {
  return Guarded([&] { return ClasBoolImgBody(img, path, type); });
}

static int ClasParaleImgBody(ImgRecord* img, const SmpRecord* smp, const char* path) {
  if (const int code = LoadedWithRows(img, smp)) return code;
  PassProgress progress(*img, 1);
  const int n = img->cab->band_count, rows = smp->sample_count;
  if (smp->class_count >= 20) return kErrRange;
  if (n >= 20) return kErrRange;
  if (rows <= 0) return kErrRange;
  if (smp->value_count != 2) return kErrRange;
  int lowest = n + 1, highest = 0;
  for (int r = 0; r < rows; ++r) {
    const int q = smp->sample_ids[r];
    if (q < 1 || q > n) return kErrRange;
    lowest = std::min(lowest, q);
    highest = std::max(highest, q);
  }
  // The rows must reach both band 1 and band n, and each class's class_sizes entry must equal n.
  if (lowest != 1 || highest != n) return kErrRange;
  for (int k = 1; k <= smp->class_count; ++k) {
    if (smp->class_sizes[k - 1] != n) return kErrRange;
  }
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "IMAGEN_BINARIA")) return code;
  // Built once before the run and captured by reference; it lives on this stack until RunDerived
  // returns.
  const Boxes boxes(*smp, n);
  return RunDerived(*img, out, PixelRule([&boxes](const float* x, OutChunk& o, std::size_t k) {
    o.Data<uint8_t>(0)[k] = static_cast<uint8_t>(boxes.Classify(x));
  }));
}

extern "C" int ClasParaleImg(ImgRecord* img, const SmpRecord* smp, const char* path) {
  return Guarded([&] { return ClasParaleImgBody(img, smp, path); });
}

static int ClasTralinIndexImgBody(ImgRecord* img, const SmpRecord* smp, const char* path, int type) {
  if (const int code = LoadedWithRows(img, smp)) return code;
  PassProgress progress(*img, 1);
  const int n = img->cab->band_count, rows = smp->sample_count, m = smp->value_count;
  if (smp->class_count >= 20) return kErrRange;
  // Band and row counts above 19 report kErrBandCount, unlike in the other rule images.
  if (n > 19) return kErrBandCount;
  if (rows > 19) return kErrBandCount;
  if (rows <= 0) return kErrRange;
  // Linear transforms need one coefficient per band plus a constant. Indices need one weight per
  // band. Calibration and reflectance need two values per row and one row per band.
  if ((type == 1 && m != n + 1) || (type == 2 && m != n)) return kErrCharacteristicsNumber;
  if ((type == 3 || type == 4) && (m != 2 || rows != n)) return kErrCharacteristicsNumber;
  if (type == 2) {
    for (int r = 0; r < rows; ++r) {
      float sum = 0;
      for (int j = 0; j < m; ++j) {
        // Index weights must be non-negative and must not sum to within 0.0001 of 0, so the
        // division for each pixel is by a positive sum.
        if (Value(*smp, r, j) < 0) return kErrRange;
        sum += Value(*smp, r, j);
      }
      if (std::fabs(sum) < 0.0001f) return kErrRange;
    }
  }
  // An unknown type passes the checks above unchanged and is refused only here.
  if (type < 1 || type > 4) return kErrRange;
  if (type == 4 && rows > kReflectanceBands) return kErrBandCount;
  if (type == 4 && !SunOk(*smp)) return kErrRange;
  DerivedImage out;
  // The transforms write REAL bands, one per row.
  if (const int code = out.Prepare(*img, path, rows, PixelType::kReal, "TRANSFORMACION LINEAL")) {
    return code;
  }
  using VecFunction = int (*)(const SmpRecord*, const float*, float*);
  const VecFunction functions[] = {ClasTralinVec, ClasIndexoverVec, ClasCalibrVec, ClasReflecVec};
  // Types 1..4 pick the linear transform, the index, the calibration or the reflectance.
  const VecFunction function = functions[type - 1];
  return RunDerived(*img, out, PixelRule([smp, rows, function](const float* x, OutChunk& o, std::size_t k) {
    float values[kMaxRuleBands];
    function(smp, x, values);
    // Only the first `rows` values are copied, one into each output band.
    for (int r = 0; r < rows; ++r) o.Data<float>(static_cast<std::size_t>(r))[k] = values[r];
  }));
}

extern "C" int ClasTralinIndexImg(ImgRecord* img, const SmpRecord* smp, const char* path, int type) {
  return Guarded([&] { return ClasTralinIndexImgBody(img, smp, path, type); });
}
