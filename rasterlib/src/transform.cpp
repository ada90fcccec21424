// Principal components and the tasseled cap of a BYTE image.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/stats.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/transform.h"

namespace kel {

// Row m holds output m's weight for each of the six listed bands, in list order; TassCapBody reads
// it as [output][band] and passes it to SetWeight as (band, output).
const float kTasseledCapWeights[3][6] = {
    {0.3037f, 0.2793f, 0.4743f, 0.5585f, 0.5082f, 0.1863f},
    {-0.2848f, -0.2435f, -0.5436f, 0.7243f, 0.0840f, -0.1800f},
    {0.1509f, 0.1973f, 0.3279f, 0.3406f, -0.7112f, -0.4572f}};

namespace {

// A linear transform of BYTE bands: output i = sum over the listed bands j, in list
// order, of value_j x weight(j, i), in single precision. The products come from a table
// per band and output, the same floats a multiplication per pixel would give.
class ByteTransform {
 public:
  // One block of 256 floats per (input, output) pair, zero until SetWeight fills it, so a pair
  // never set adds 0; 6 inputs and 3 outputs give 4608 floats.
  ByteTransform(std::size_t inputs, std::size_t outputs)
      : inputs_(inputs), outputs_(outputs), table_(inputs * outputs * 256) {}

  void SetWeight(std::size_t input, std::size_t output, float weight) {
    // Blocks are ordered by input, then output: with 3 outputs, input 2 and output 1 start at (2 x
    // 3 + 1) x 256 = 1792.
    float* t = &table_[(input * outputs_ + output) * 256];
    for (int x = 0; x < 256; ++x) t[x] = static_cast<float>(x) * weight;
  }

  // Values of output i for the pixels of a chunk.
  void Apply(const Chunk& in, std::size_t output, std::vector<float>& values) const {
    values.assign(in.pixels, 0.0f);
    for (std::size_t j = 0; j < inputs_; ++j) {
      const float* t = &table_[(j * outputs_ + output) * 256];
      const uint8_t* x = in.Data<uint8_t>(j);
      // Each byte indexes its band's block directly; the bands are added in list order, so the
      // float rounding matches a per-pixel sum taken in that same order.
      for (std::size_t k = 0; k < in.pixels; ++k) values[k] += t[x[k]];
    }
  }

  std::size_t outputs() const { return outputs_; }

 private:
  std::size_t inputs_, outputs_;
  std::vector<float> table_;
};

// Starts inverted so the first value sets both ends; an output that saw no pixel keeps low above
// high.
struct Range {
  float low = FLT_MAX;
  float high = -FLT_MAX;
};

// The range pass: each output's smallest and largest value.
int MeasureRanges(ImgRecord& img, std::span<const int> bands, const ByteTransform& transform,
                  std::vector<Range>& ranges) {
  ranges.assign(transform.outputs(), Range{});
  std::vector<float> values;
  // No output bands: this pass only reads the listed bands and fills ranges, chunk by chunk.
  return StreamBands(
      img, bands, {},
      [&](const Chunk& in, OutChunk&) {
        for (std::size_t i = 0; i < transform.outputs(); ++i) {
          transform.Apply(in, i, values);
          for (float v : values) {
            ranges[i].low = std::min(ranges[i].low, v);
            ranges[i].high = std::max(ranges[i].high, v);
          }
        }
        return kOk;
      },
      {.budget = Budget::kPixels});
}

// The output pass: byte = trunc((value - shift_i) x factor_i + 0.5).
int WriteScaled(ImgRecord& img, std::span<const int> bands, const ByteTransform& transform,
                const std::vector<float>& shift, const std::vector<float>& factor,
                DerivedImage& out, OutputFiles& owner) {
  std::vector<float> values;
  return StreamBands(
      img, bands, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        for (std::size_t i = 0; i < transform.outputs(); ++i) {
          transform.Apply(in, i, values);
          uint8_t* bytes = o.Data<uint8_t>(i);
          for (std::size_t k = 0; k < in.pixels; ++k) {
            // With value 10, shift 2 and factor 25.5: 8 x 25.5 + 0.5 = 204.5, clamped to 0..255
            // and truncated by the cast to 204; a factor of 0 writes 0 everywhere.
            const float scaled = (values[k] - shift[i]) * factor[i] + 0.5f;
            bytes[k] = static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
          }
        }
        return kOk;
      },
      {.budget = Budget::kPixels, .owner = &owner});
}

// False when the data type name is unknown as well as when it names another type.
bool IsByteImage(const ImgRecord& img) {
  PixelType type;
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) &&
         type == PixelType::kByte;
}

}  // namespace
}  // namespace kel

using namespace kel;

static int ComPrinBody(ImgRecord* img, int components, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  const int n = img->cab->band_count;
  if (components < 2 || components > n) return kErrBandRange;
  if (!IsByteImage(*img)) return kErrTypeNotAllowed;
  // pc_count is set only after a successful run, so asking again for the same count is refused
  // before any file is prepared.
  if (components == img->pc_count) return kErrTransformNotCalculated;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, components, PixelType::kByte,
                                   "COMPONENTES_PRINCIPALES. ")) {
    return code;
  }
  PassProgress progress(*img, 3);
  // Statistics and the eigen analysis run only when their flags are not 1, and statistics come
  // first.
  if (img->stats_done != 1) {
    if (const int code = FullStatistics(*img)) return code;
  }
  if (img->pca_done != 1) {
    if (const int code = EigenAnalysis(*img)) return code;
  }
  // A void band holds no data and adds nothing to any component.
  const std::vector<int> bands = DataBands(*img);
  if (bands.empty()) return kErrOpenBandRead;
  ByteTransform transform(bands.size(), static_cast<std::size_t>(components));
  for (std::size_t j = 0; j < bands.size(); ++j) {
    for (int i = 0; i < components; ++i) {
      // Component i's weight for data band bands[j] is read from the eigenvectors at bands[j] x
      // kBandSlots + i + 1; void bands take no part in the table.
      transform.SetWeight(j, i, img->eigenvectors[bands[j] * kBandSlots + i + 1]);
    }
  }
  progress.BeginPass(1);
  std::vector<Range> ranges;
  if (const int code = MeasureRanges(*img, bands, transform, ranges)) return code;
  // One factor for all components, each shifted by its own minimum.
  float top = 0.0f, bottom = 35000.0f;
  for (const Range& r : ranges) {
    top = std::max(top, r.high);
    bottom = std::min(bottom, r.low);
  }
  // One range for all components: with ranges [-10, 40] and [5, 90], top is 90, bottom -10 and the
  // factor 2.55, so the second component's 90 writes 85 x 2.55 + 0.5 -> 217. Because of their
  // starting values, top never falls below 0 and bottom never rises above 35000; a flat range
  // gives factor 0.
  const float factor = top > bottom ? 255.0f / (top - bottom) : 0.0f;
  std::vector<float> shift, factors(ranges.size(), factor);
  for (const Range& r : ranges) shift.push_back(r.low);
  progress.BeginPass(2);
  OutputFiles& owner = out.files();
  if (const int code = WriteScaled(*img, bands, transform, shift, factors, out, owner)) return code;
  if (const int code = out.WriteHeader(owner)) return code;
  // The files are committed only after the data and the header are written; an earlier return
  // leaves them uncommitted.
  if (const int c = owner.Commit()) return c;
  img->pc_count = components;
  return kOk;
}

extern "C" int ComPrin(ImgRecord* img, int components, const char* path) {
  return Guarded([&] { return ComPrinBody(img, components, path); });
}

static int TassCapBody(ImgRecord* img, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  const std::string sensor = UpperAscii(FieldText(img->cab->sensor, kWordField));
  // The six reflective bands: a "TM" image skips its thermal band 6.
  std::array<int, 6> bands;
  if (sensor == "TM") {
    bands = {1, 2, 3, 4, 5, 7};
  } else if (sensor == "TM6") {
    bands = {1, 2, 3, 4, 5, 6};
  } else {
    return kErrSensorBands;
  }
  // The image must reach the last listed band, 7 for TM and 6 for TM6.
  if (img->cab->band_count < bands.back()) return kErrSensorBands;
  if (!IsByteImage(*img)) return kErrTypeNotAllowed;
  // tasscap_done is set only on success, so a second run on the same image is refused.
  if (img->tasscap_done == 1) return kErrTransformNotCalculated;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 3, PixelType::kByte, "TASSELED_CAP. ")) return code;
  PassProgress progress(*img, 2);
  ByteTransform transform(6, 3);
  for (std::size_t h = 0; h < 6; ++h) {
    for (std::size_t m = 0; m < 3; ++m) transform.SetWeight(h, m, kTasseledCapWeights[m][h]);
  }
  std::vector<Range> ranges;
  if (const int code = MeasureRanges(*img, bands, transform, ranges)) return code;
  std::vector<float> shift, factors;
  for (const Range& r : ranges) {
    shift.push_back(r.low);
    // Unlike the principal components, each output is stretched over its own range: for [-20, 80]
    // the factor is 2.55 and a value of 30 writes 50 x 2.55 + 0.5 -> 128.
    factors.push_back(r.high > r.low ? 255.0f / (r.high - r.low) : 0.0f);
  }
  progress.BeginPass(1);
  OutputFiles& owner = out.files();
  if (const int code = WriteScaled(*img, bands, transform, shift, factors, out, owner)) return code;
  if (const int code = out.WriteHeader(owner)) return code;
  if (const int c = owner.Commit()) return c;
  img->tasscap_done = 1;
  return kOk;
}

extern "C" int TassCap(ImgRecord* img, const char* path) {
  return Guarded([&] { return TassCapBody(img, path); });
}
