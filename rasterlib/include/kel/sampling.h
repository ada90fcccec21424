// Systematic sampling of a BYTE image into sample tables (".SMP") with the positions of
// the samples in a point file (".DBV") beside them.
//
// The grid takes rows and columns s, 2s, 3s, ... inside the image; each grid point's
// window is the w x w square around it (offset w/2), zero outside the image.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// One representative pixel per window (the mode rule): prefix + ".SMP" and prefix + ".DBV",
// made through the work files prefix + ".STM" and prefix + ".RTM". `keep_zeros` 1 keeps
// every sample (the work files are renamed over the targets); 0 drops the samples whose
// band values are all 0 and numbers the others from 1.
// 0 or 36, 45, 69, 15, 16, 24, 52, 54, 70, 27, 77, 66.
int MuesModa(ImgRecord* img, int step, int side, const char* path, int keep_zeros);

// The window means (prefix + ".SMP"), the window standard deviations (prefix + ".DES") and
// the sample positions (prefix + ".DBV"). 0 or 36, 45, 69, 15, 16, 24, 52, 54, 70, 27, 66.
int MuesDestip(ImgRecord* img, int step, int side, const char* path);

#ifdef __cplusplus
}

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kel {

// The sampling grid of an image of `columns` x `rows` with step s and window side w.
struct SampleGrid {
  int64_t columns = 0;
  int64_t rows = 0;
  int64_t step = 1;
  int64_t side = 1;

  int64_t GridColumns() const { return columns > step ? (columns - 1) / step : 0; }
  int64_t GridRows() const { return rows > step ? (rows - 1) / step : 0; }
  int64_t Count() const { return GridColumns() * GridRows(); }
  // N x 100 x w^2 / (rows x columns) in integer arithmetic (may exceed 100).
  int64_t Percentage() const;
};

// The windows of every grid point, from image rows fed in order: a rolling buffer of the
// w rows around each grid row, so that every band row is read once.
class GridWindows {
 public:
  // window[b * w * w + i * w + j]: band b (0-based), window row i, column j.
  using Visit = std::function<int(int64_t column, int64_t row, const uint8_t* window)>;

  GridWindows(const SampleGrid& grid, int bands);

  // Row `row` of every band (rows 0, 1, 2, ... in order; `columns` bytes each). Visits
  // every grid point, in grid order, whose window is complete; returns the visitor's
  // first non-zero code.
  int AddRow(int64_t row, std::span<const uint8_t* const> band_rows, const Visit& visit);

  // Bytes the buffers take (rolling rows and one window).
  static int64_t BufferBytes(const SampleGrid& grid, int bands);

 private:
  int VisitGridRow(int64_t row, const Visit& visit);

  SampleGrid grid_;
  int bands_;
  int64_t ring_rows_;
  int64_t next_grid_row_;  // the next grid row to visit, or past the image
  std::vector<uint8_t> ring_;    // ring_rows_ x bands x columns
  std::vector<uint8_t> window_;  // bands x w x w
};

// Mean and population standard deviation of n window values, in double; the deviation
// is never negative.
void WindowMoments(const uint8_t* values, int64_t n, double& mean, double& sigma);

// The modal position (i * w + j) of a window of every band by the mode rule: H the band
// of largest deviation, L of smallest (the first on ties); the position whose band-H
// value has the most band-H values within the deviation of L (the first on ties).
int64_t ModalPosition(const uint8_t* window, int bands, int64_t side);

// The mode sampler's table and point-file lines, shared by every writer of such tables.
std::string ModeTableHeader(const char* sensor, int64_t side, int64_t percentage,
                            int64_t samples, int bands, int classes);
std::string ModeTableRow(int64_t number, std::span<const int> values, int cls);
// `leading_blank`: the mode sampler writes " name" on the first line.
std::string PointFileHeader(const CabRecord& cab, bool leading_blank);
std::string PointEntry(int64_t number, const CabRecord& cab, int64_t column, int64_t row);

}  // namespace kel
#endif
