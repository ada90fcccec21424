// The grid every surface method fills, and the image it is written as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel/files.h"
#include "kel/memory.h"
#include "kel/vector.h"

namespace kel::vec {

// Columns × Rows cells of Res, row 0 at the north. Cells are visited by index and each is
// evaluated at its centre, so no position is ever reached by adding Res repeatedly.
struct GridGeometry {
  double min_x = 0, min_y = 0, res = 1;
  int64_t columns = 0, rows = 0;

  double CentreX(int64_t c) const { return min_x + (static_cast<double>(c) + 0.5) * res; }
  double CentreY(int64_t r) const {
    return min_y + (static_cast<double>(rows - r) - 0.5) * res;
  }
  double MaxX() const { return min_x + static_cast<double>(columns) * res; }
  double MaxY() const { return min_y + static_cast<double>(rows) * res; }
  std::size_t Cells() const { return static_cast<std::size_t>(columns * rows); }
};

// The grid over the DBV header's extent (ext_datos 0) or the vertices' box: 69 for a Res
// that is not finite and positive or a grid without a column or row, 54 for one too large
// to hold. Stores Res into the record's ResX and ResY.
int MakeGeometry(VecRecord& vec, double res, int ext_datos, GridGeometry& grid);

// The same from an explicit extent (no record).
int GeometryFromExtent(double min_x, double max_x, double min_y, double max_y, double res,
                       GridGeometry& grid);

// A new image of one or more bands over a grid, written as one all-or-nothing set: the
// header path is checked and its files claimed before any work; bands are written whole;
// the header ("INTERPOLACION", SNDEF, RNDEF, PLANAS, METRO) goes last.
class GridImage {
 public:
  // 0, or the code of NomOk/ExtPrefi, 25 (a band of another image), 66.
  int Begin(const char* path, int bands, const char* data_type);
  // Band b (1-based) from `bytes` of raw cells. 0, 25 (cannot create) or 70.
  int WriteBand(int band, const void* data, std::size_t bytes);
  // Streams band b row by row: Open, then Append each row, then Close.
  int OpenBand(int band);
  int Append(const void* data, std::size_t bytes);
  int CloseBand();
  // The header and the commit. 0, header codes, 70, 66.
  int Finish(const GridGeometry& grid);

 private:
  OutputFiles files_;
  std::string header_;
  std::vector<std::string> bands_;
  std::string data_type_;
  File open_;
};

// The row-major float grid filled with `value`.
LargeVector<float> FilledGrid(const GridGeometry& grid, float value);

}  // namespace kel::vec
