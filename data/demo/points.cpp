/*
 * Fills vector records with scattered height points and writes the control-point list of the
 * scene. NewDemoPointRecord sets up the record's extent and allocates its arrays, and
 * MakeDemoPoints fills them from a seeded generator and the elevation model. WriteDemoPoints saves
 * that record as PUNTOS.DBV, while WriteDemoControlPoints writes PUNTOS.REC as text on its own
 * generator. The same options always give the same points, because every position comes from
 * std::mt19937_64 seeded from o.seed.
 */
#include "points.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "kel/errors.h"
#include "kel/text.h"
#include "kel/vector.h"

namespace kel::demo {
namespace {

// Lets std::unique_ptr release a record through DeleteVec.
struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};

// A uniform value in [0, 1) from the engine's bits (the same on every platform).
double Unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1p-53; }

// The model's height at a point given in cells from the north-west corner: bilinear
// between the four nearest cell centres.
double HeightAt(const std::vector<int16_t>& h, int size, double column, double row) {
  // Subtracting half a cell turns a position in cells into the coordinates of cell centres.
  // Clamping makes points within half a cell of the edge take the edge cells' heights. For
  // example, column 10.75 gives c = 10.25, c0 = 10 and fc = 0.25, so the result is 75% of cell 10
  // and 25% of cell 11.
  const double c = std::fmin(std::fmax(column - 0.5, 0.0), size - 1.0);
  const double r = std::fmin(std::fmax(row - 0.5, 0.0), size - 1.0);
  const int c0 = static_cast<int>(c), r0 = static_cast<int>(r);
  // On the last row or column the second neighbour is the cell itself, so nothing past the model
  // is read.
  const int c1 = std::min(c0 + 1, size - 1), r1 = std::min(r0 + 1, size - 1);
  const double fc = c - c0, fr = r - r0;
  // Heights are stored row-major, rows from the north: index row * size + column.
  auto at = [&](int rr, int cc) { return static_cast<double>(h[static_cast<std::size_t>(rr) * size + cc]); };
  return (at(r0, c0) * (1 - fc) + at(r0, c1) * fc) * (1 - fr) +
         (at(r1, c0) * (1 - fc) + at(r1, c1) * fc) * fr;
}

}  // namespace

// The extent is the square of size * cell metres from (min_x, min_y). Each of the seven arrays
// holds n entries, and any failed allocation returns kErrBufferMemory.
int NewDemoPointRecord(const DemoOptions& o, double min_x, double min_y, std::size_t n,
                       VecRecord* vec) {
  const double side = o.size * o.cell;
  IniVec(vec, min_x, min_x + side, min_y, min_y + side, o.cell, o.cell);
  std::strcpy(vec->SisRef, "UTM30N");
  vec->Id = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
  vec->NumPunEnt = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
  vec->IniEnt = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
  vec->Tipo = static_cast<int16_t*>(std::malloc(n * sizeof(int16_t)));
  vec->X = static_cast<double*>(std::malloc(n * sizeof(double)));
  vec->Y = static_cast<double*>(std::malloc(n * sizeof(double)));
  vec->Z = static_cast<double*>(std::malloc(n * sizeof(double)));
  if (!vec->Id || !vec->NumPunEnt || !vec->IniEnt || !vec->Tipo || !vec->X || !vec->Y || !vec->Z) {
    return kErrBufferMemory;
  }
  return kOk;
}

// Each point is an entity of its own with one coordinate: Id i + 1, one point, starting at
// coordinate i.
int MakeDemoPoints(const std::vector<int16_t>& heights, const DemoOptions& o, double min_x,
                   double min_y, VecRecord* vec) {
  const std::size_t n = kDemoPoints;
  if (const int code = NewDemoPointRecord(o, min_x, min_y, n, vec)) return code;
  const double side = o.size * o.cell;
  // The multiplier and offset differ from those of the control points and the secondary points, so
  // each set draws its own sequence from the same o.seed.
  std::mt19937_64 rng(o.seed * 7919 + 5);
  for (std::size_t i = 0; i < n; ++i) {
    // The column and row are continuous positions in [0, size) cells, not cell indices.
    const double column = Unit(rng) * o.size, row = Unit(rng) * o.size;
    vec->Id[i] = static_cast<uint32_t>(i + 1);
    vec->NumPunEnt[i] = 1;
    vec->IniEnt[i] = static_cast<uint32_t>(i);
    vec->Tipo[i] = kTipoPunto;
    // Whole millimetres, as the file holds them.
    vec->X[i] = std::round((min_x + column * o.cell) * 1000) / 1000;
    // Rows count from the north, so row 0 lies at the scene's top edge, min_y + side.
    vec->Y[i] = std::round((min_y + side - row * o.cell) * 1000) / 1000;
    // The height is taken at the unrounded position, so it can differ from the rounded X and Y by
    // up to half a millimetre of position.
    vec->Z[i] = std::round(HeightAt(heights, o.size, column, row) * 1000) / 1000;
  }
  vec->NumEnt = vec->NumCoor = static_cast<uint32_t>(n);
  vec->NumPun = static_cast<int32_t>(n);
  return kOk;
}

// The record is freed on every return. The file name is appended directly to dir, which must
// therefore end with a separator.
int WriteDemoPoints(const std::string& dir, const std::vector<int16_t>& heights,
                    const DemoOptions& o, double min_x, double min_y) {
  std::unique_ptr<VecRecord, VecDeleter> vec(SetMemVec());
  if (!vec) return kErrBufferMemory;
  if (const int code = MakeDemoPoints(heights, o, min_x, min_y, vec.get())) return code;
  const std::string path = dir + "PUNTOS.DBV";
  return GrabaVec(vec.get(), path.c_str());
}

// Three rows of four columns give the twelve points. The header line states kDemoControlPoints,
// which must match this grid.
int WriteDemoControlPoints(const std::string& dir, const DemoOptions& o, double min_x,
                           double min_y, OutputFiles& outputs) {
  constexpr double kColumns[] = {0.1, 0.37, 0.63, 0.9};
  constexpr double kRows[] = {0.08, 0.4, 0.72};
  const double side = o.size * o.cell;
  std::string text = FormatC("Sis_Ref. : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : %d\n",
                             kDemoControlPoints);
  std::mt19937_64 rng(o.seed * 104729 + 3);
  int id = 0;
  for (double fr : kRows) {
    for (double fc : kColumns) {
      // Rows and columns staggered point by point, so that no two points share one: a
      // polynomial of degree 3 then has enough distinct values to be fitted.
      const double column = std::round((fc + 0.02 * fr) * o.size);
      const double row = std::round((fr + 0.02 * id) * o.size);
      // These ground coordinates belong to the true whole-pixel position, before the measurement
      // error is added.
      const double x = min_x + column * o.cell, y = min_y + side - row * o.cell;
      // The image position as a user would measure it: within half a pixel.
      const double measured_column = column + (Unit(rng) - 0.5) * 0.8;
      const double measured_row = row + (Unit(rng) - 0.5) * 0.8;
      // Points are numbered from 1 to 12. The row stagger above used id before this increment.
      text += FormatC("%d %.2f %.2f %.2f %.2f\n", ++id, measured_column, measured_row, x, y);
    }
  }
  // outputs.Add returns the path to write to, and an empty path means the file could not be
  // registered.
  const std::string temp = outputs.Add(dir + "PUNTOS.REC");
  if (temp.empty()) return kErrOpenFile;
  return WriteFileAtomically(temp, text, kErrOpenFile, kErrWriteFile);
}

}  // namespace kel::demo
