// The parts every warp shares: the output image's files as one all-or-nothing set, whole
// input bands in memory, and the back-mapped sampling of an output grid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kel/files.h"
#include "kel/image.h"
#include "kel/memory.h"

namespace kel {

// The output image: a local copy of the source header (the source record is never
// modified), its band files and the set that puts them in place together.
class WarpOutput {
 public:
  // Checks the header path, names the bands prefix + number + ".RAW" (a VOID band of the
  // source stays VOID), and claims the files: 25 when any of them resolves to the source
  // header, one of its bands or one of `inputs` (further files being read).
  int Prepare(const ImgRecord& source, const char* header_path, int band_count,
              const std::vector<std::string>& inputs, bool copy_void = true);

  CabRecord& cab() { return *cab_; }
  const std::string& band_path(int band) const { return bands_[static_cast<std::size_t>(band - 1)]; }
  bool is_void(int band) const { return void_[static_cast<std::size_t>(band)] != 0; }
  OutputFiles& files() { return files_; }

  // Writes the header into the set and puts the whole set in place.
  int Commit();

 private:
  std::unique_ptr<CabRecord> cab_;
  std::string header_path_;
  std::vector<std::string> bands_;
  std::vector<int32_t> void_;
  OutputFiles files_;
};

// Reads band `band` of `img` whole from the start of its file (whether or not the record
// has it open): 24 when it cannot be opened, 52 when it is shorter than the header says.
int ReadWholeBand(const ImgRecord& img, int band, LargeVector<unsigned char>& data);

// Fills `indices` (columns_out entries) with the source element index of each pixel of
// output row `row` (0 at the top), or -1 where no source pixel is sampled; 0 or a code.
using RowMapper = std::function<int(int64_t row, int64_t* indices)>;

// Writes every band of `img` into `out` over a grid of columns_out x rows_out pixels: each
// pixel copies the source element the mapper names (0 for none). The mapper runs once per
// output pixel: its indices are kept for the other bands while they fit in a quarter of a
// gigabyte, and recomputed per band beyond that. Progress over pixels x bands, Cancelar
// between rows (66, nothing left behind).
int WriteMappedBands(ImgRecord& img, int64_t columns_out, int64_t rows_out, const RowMapper& map,
                     WarpOutput& out);

// Polynomial of a fit with the scales divided out once: the same value as evaluating the
// stored coefficients term by term.
struct Polynomial {
  double c[10] = {};
  int terms = 0;
  Polynomial(const double* stored, int degree);
  double operator()(double u, double v) const;
};

}  // namespace kel
