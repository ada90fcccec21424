// Statistics and histograms of a loaded image: per-band mean, deviation, minimum and
// maximum, the covariance and correlation matrices, the ".STA" report, the one-band
// histogram with its ".SUP" surface table, and the two-band histogram image.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Per-band mean, std_dev, minimum, maximum (and the variance on the covariance diagonal)
// of every band; a void band gets 0. 0 or 38, 8, 54, 55, 24, 52, 66.
int CalVar(ImgRecord* img);

// Writes the statistics report (prefix + ".STA"), computing the statistics and the eigen
// analysis when they are missing. 0 or 36, 35, 16, 27 or a statistics code.
int FileStaImg(ImgRecord* img);

// Histogram of one band: classes of width `width` centred on low, low + width, ... up to
// high; hist_counts[hist_classes] counts the values at or above the upper edge of the
// last class. `zeros` 1 counts the 0 pixels; `surfaces` 1 writes prefix + band + ".SUP".
// 0 or 31, 36, 68, 28, 24, 52, 66, 16, 27.
int CalHistog(ImgRecord* img, int band, float low, float high, float width, int zeros,
              int surfaces);

// Two-band histogram of a BYTE image: a 256 x 256 one-band image (band A across, band B
// up) written to `path`, and prefix + ".SMP" with the counts and the uncertainty
// coefficient. `zeros` 0 leaves out the pixels where band B is 0.
// 0 or 36, 38, 45, 15, 25, 24, 52, 70, 27, 66.
int HistobiImg(ImgRecord* img, int band_a, int band_b, const char* path, int zeros);

#ifdef __cplusplus
}

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

// The full statistics run: per-band values, covariance and correlation in one pass over
// the bands; sets stats_done. 0 or 36 and the codes of CalVar.
int FullStatistics(ImgRecord& img);

// The ".STA" report of the image's current statistics and eigen analysis.
std::string FormatStatistics(const ImgRecord& img);

// The ".SUP" surface table of the image's current histogram, naming itself `path`.
std::string FormatSurfaces(const ImgRecord& img, const std::string& path);

// The two-band histogram: counts[row * 256 + column], row 255 - b, column a.
struct TwoBandHistogram {
  std::vector<int64_t> counts = std::vector<int64_t>(256 * 256, 0);
  int64_t largest = 0;  // M
  int64_t total = 0;    // T
};

// Uncertainty coefficient of the two bands (0 when neither band varies).
double Uncertainty(const TwoBandHistogram& histogram);

}  // namespace kel
#endif
