// The two-band histogram: a 256 x 256 image of the joint counts of two BYTE bands and the
// sample file with the counts and the uncertainty coefficient.
#include <algorithm>
#include <cmath>
#include <string>

#include "derived.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/stats.h"
#include "kel/stream.h"
#include "kel/text.h"

namespace kel {

// Returns the symmetric uncertainty coefficient 2(Hr + Hc - Hj)/(Hr + Hc), with Hr and Hc the
// entropies of the row and column sums and Hj the joint entropy, all in natural logarithms. It is
// 0 for an empty histogram, or when both marginal entropies are 0, as when every count sits in one
// cell. Counts split evenly between cells (r0, c0) and (r1, c1) give Hj = Hr = Hc = ln 2 and a
// result of 2(2 ln 2 - ln 2)/(2 ln 2) = 1.
double Uncertainty(const TwoBandHistogram& histogram) {
  if (histogram.total <= 0) return 0.0;
  const double total = static_cast<double>(histogram.total);
  // Probabilities at or below 0.000001 add nothing, which also keeps log away from 0.
  auto term = [](double p) { return p > 0.000001 ? -p * std::log(p) : 0.0; };
  double joint = 0.0, rows = 0.0, columns = 0.0;
  std::vector<double> column_sums(256, 0.0);
  for (int r = 0; r < 256; ++r) {
    double row_sum = 0.0;
    for (int c = 0; c < 256; ++c) {
      const double p = static_cast<double>(histogram.counts[r * 256 + c]) / total;
      joint += term(p);
      row_sum += p;
      // Column sums are gathered in the same pass, so the table is read only once.
      column_sums[c] += p;
    }
    rows += term(row_sum);
  }
  for (double p : column_sums) columns += term(p);
  const double marginal = rows + columns;
  return marginal > 0.0 ? 2.0 * (marginal - joint) / marginal : 0.0;
}

namespace {

// Writes the name line, the coefficient, and the numbers of band A and band B values. Then, for
// each band B value from min_b to max_b, it writes one line of counts for band A values min_a to
// max_a. The index 255 - v matches the flipped rows stored by HistobiImgBody.
std::string SampleText(const TwoBandHistogram& h, double uncertainty, int min_a, int max_a,
                       int min_b, int max_b) {
  std::string text = "Histobi NOCERTEZA\n";
  text += FormatC("  1    %6.3lf\n", uncertainty);
  text += FormatC("%6ld  %5d  1\n", static_cast<long>(max_a - min_a + 1), max_b - min_b + 1);
  for (int v = min_b; v <= max_b; ++v) {
    text += FormatC("%6d", v);
    for (int w = min_a; w <= max_a; ++w) {
      text += FormatC("%6ld ", static_cast<long>(h.counts[(255 - v) * 256 + w]));
    }
    text += "   1\n";
  }
  return text;
}

}  // namespace
}  // namespace kel

using namespace kel;

// Counts every pixel pair of two BYTE bands in one streaming pass into a 256 x 256 output. It then
// writes the scaled band file, the .SMP sample file and the header, and commits them together.
static int HistobiImgBody(ImgRecord* img, int band_a, int band_b, const char* path, int zeros) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  PixelType type;
  if (!PixelTypeFromName(FieldText(img->cab->data_type, kWordField), type) ||
      type != PixelType::kByte) {
    return kErrTypeNotAllowed;
  }
  const CabRecord& source = *img->cab;
  std::string description = FormatC("%s H2d: %d %d", source.file_names[0], band_a, band_b);
  // A description too long for the text field falls back to the bare file name.
  if (description.size() >= kTextField) {
    description = FormatC("%s H2d: %d %d", FileNamePart(source.file_names[0]).data(), band_a, band_b);
  }
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, description)) return code;
  // The band numbers are checked only after Prepare, but still before any file is written.
  if (band_a < 1 || band_a > source.band_count || band_b < 1 || band_b > source.band_count) {
    return kErrBandRange;
  }
  CabRecord& cab = out.cab();
  cab.columns = cab.rows = 256;
  cab.min_x = cab.min_y = 0.0;
  cab.max_x = cab.max_y = 256.0;
  CopyField(cab.ref_system, kWordField, "RNDEF");
  const std::string band_path = out.bands()[0].path;
  if (const int code = RefuseInputAsOutput(*img, band_path)) return code;

  TwoBandHistogram histogram;
  // Minima start at 255 and maxima at 0, so the first pixel sets both.
  uint8_t min_a = 255, max_a = 0, min_b = 255, max_b = 0;
  const int list[] = {band_a, band_b};
  const int code = StreamBands(
      *img, list, {},
      [&](const Chunk& in, OutChunk&) {
        const uint8_t* a = in.Data<uint8_t>(0);
        const uint8_t* b = in.Data<uint8_t>(1);
        for (std::size_t k = 0; k < in.pixels; ++k) {
          min_a = std::min(min_a, a[k]);
          max_a = std::max(max_a, a[k]);
          min_b = std::min(min_b, b[k]);
          max_b = std::max(max_b, b[k]);
          // Band B picks the row, flipped so that B = 255 is row 0, and band A picks the column.
          // With zeros off, pixels whose B is 0 are not counted but still widen the ranges.
          if (zeros || b[k] != 0) ++histogram.counts[(255 - b[k]) * 256 + a[k]];
        }
        return kOk;
      },
      {.budget = Budget::kPixels});
  if (code) return code;
  for (int64_t c : histogram.counts) {
    histogram.largest = std::max(histogram.largest, c);
    histogram.total += c;
  }
  // Value ranges of the two bands: the statistics already computed, or this pass's own.
  int lo_a = min_a, hi_a = max_a, lo_b = min_b, hi_b = max_b;
  // Statistics marked complete replace the ranges seen in this pass.
  if (img->stats_done == 1) {
    lo_a = static_cast<int>(img->minimum[band_a]);
    hi_a = static_cast<int>(img->maximum[band_a]);
    lo_b = static_cast<int>(img->minimum[band_b]);
    hi_b = static_cast<int>(img->maximum[band_b]);
  }
  std::string image(256 * 256, '\0');
  // The largest count maps to 255, by integer division: with a largest of 1000, a count of 10
  // gives 10 * 255 / 1000 = 2. An empty histogram leaves an all-zero image.
  if (histogram.largest > 0) {
    for (std::size_t k = 0; k < image.size(); ++k) {
      image[k] = static_cast<char>(std::min<int64_t>(histogram.counts[k] * 255 / histogram.largest, 255));
    }
  }
  OutputFiles& owner = out.files();
  // Commit is reached only after the band, sample and header writes all succeed.
  int result = WriteOwnedFile(owner, band_path, image, kErrOpenBandWrite);
  if (result) return result;
  const std::string sample = SampleText(histogram, Uncertainty(histogram), lo_a, hi_a, lo_b, hi_b);
  if ((result = WriteOwnedFile(owner, out.prefix() + ".SMP", sample, kErrOpenBandWrite))) {
    return result;
  }
  if ((result = out.WriteHeader(owner))) return result;
  return owner.Commit();
}

// C entry point; the body runs inside Guarded.
extern "C" int HistobiImg(ImgRecord* img, int band_a, int band_b, const char* path, int zeros) {
  return Guarded([&] { return HistobiImgBody(img, band_a, band_b, path, zeros); });
}
