/*
 * Turns an extent or a vector record's box into a grid of whole square cells, and writes a grid as
 * a raw image of one or more bands plus a header. GridImage needs its calls in order: Begin checks
 * the header path, names the band files and claims them; each band is then written with WriteBand,
 * or streamed with OpenBand, Append and CloseBand; Finish builds the header into a temporary path
 * from files_ and commits the set. FilledGrid allocates the row-major cell buffer the surface
 * methods fill.
 */
#include "grid.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel::vec {

// The cell counts are truncated, so a partial last cell is dropped. For example, 0..105 at res 10
// gives 10.5, which becomes 10 columns, and MaxX later reports 100, not 105. `grid` is written
// only on success.
int GeometryFromExtent(double min_x, double max_x, double min_y, double max_y, double res,
                       GridGeometry& grid) {
  if (!std::isfinite(res) || !(res > 0)) return kErrRange;
  if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) ||
      !std::isfinite(max_y)) {
    return kErrRange;
  }
  const double columns = std::trunc((max_x - min_x) / res);
  const double rows = std::trunc((max_y - min_y) / res);
  // Rejects reversed extents (a negative count) and extents narrower than one cell.
  if (!(columns >= 1) || !(rows >= 1)) return kErrRange;
  // The header holds 32-bit sizes; a grid beyond them, or beyond memory, is 54.
  constexpr double kMaxSide = std::numeric_limits<int32_t>::max();
  if (columns > kMaxSide || rows > kMaxSide) return kErrBufferMemory;
  // Keeps columns × rows within SIZE_MAX / 8, so a cell count times an 8-byte element cannot
  // overflow size_t.
  if (columns * rows > static_cast<double>(std::numeric_limits<std::size_t>::max() / 8)) {
    return kErrBufferMemory;
  }
  grid.min_x = min_x;
  grid.min_y = min_y;
  grid.res = res;
  grid.columns = static_cast<int64_t>(columns);
  grid.rows = static_cast<int64_t>(rows);
  return kOk;
}

// With ext_datos 0, the grid uses the record's stored MinX..MaxY. Otherwise it uses the box of all
// NumCoor vertices, and an empty record is then a range error.
int MakeGeometry(VecRecord& vec, double res, int ext_datos, GridGeometry& grid) {
  double min_x = vec.MinX, max_x = vec.MaxX, min_y = vec.MinY, max_y = vec.MaxY;
  if (ext_datos != 0) {
    if (vec.NumCoor == 0) return kErrRange;
    min_x = max_x = vec.X[0];
    min_y = max_y = vec.Y[0];
    for (uint32_t i = 1; i < vec.NumCoor; ++i) {
      min_x = std::min(min_x, vec.X[i]);
      max_x = std::max(max_x, vec.X[i]);
      min_y = std::min(min_y, vec.Y[i]);
      max_y = std::max(max_y, vec.Y[i]);
    }
  }
  if (const int code = GeometryFromExtent(min_x, max_x, min_y, max_y, res, grid)) return code;
  // Res is stored only once the geometry is valid, so a failure leaves ResX and ResY unchanged.
  vec.ResX = vec.ResY = res;
  return kOk;
}

// Band files are named prefix + band number + ".raw": prefix "mapa" with 2 bands gives "mapa1.raw"
// and "mapa2.raw". %1d sets only a minimum width, so band 10 gives "mapa10.raw". A second Begin
// replaces the earlier band list.
int GridImage::Begin(const char* path, int bands, const char* data_type) {
  if (const int code = NomOk(path)) return code;
  char prefix[kPathField];
  if (const int code = ExtPrefi(path, prefix)) return code;
  header_ = path;
  data_type_ = data_type;
  bands_.clear();
  for (int b = 1; b <= bands; ++b) bands_.push_back(FormatC("%s%1d.raw", prefix, b));
  return ClaimImageOutput(files_, header_, bands_, nullptr);
}

// `band` is 1-based and must lie in 1..the count given to Begin, because it indexes bands_
// directly. The opened file is held in open_ for Append and CloseBand.
int GridImage::OpenBand(int band) {
  open_ = files_.Create(bands_[static_cast<std::size_t>(band - 1)]);
  return open_ ? kOk : kErrOpenBandWrite;
}

int GridImage::Append(const void* data, std::size_t bytes) {
  return WriteFully(open_.get(), data, bytes) ? kOk : kErrWriteFile;
}

// A failed close counts as a write error, since buffered data may not have reached the file.
int GridImage::CloseBand() { return CloseChecked(open_) ? kOk : kErrWriteFile; }

int GridImage::WriteBand(int band, const void* data, std::size_t bytes) {
  if (const int code = OpenBand(band)) return code;
  if (const int code = Append(data, bytes)) return code;
  return CloseBand();
}

namespace {
// Lets unique_ptr release the header record through FreeMemCab on every return path of Finish.
struct CabDeleter {
  void operator()(CabRecord* cab) const {
    FreeMemCab(cab);
  }
};
}  // namespace

int GridImage::Finish(const GridGeometry& grid) {
  std::unique_ptr<CabRecord, CabDeleter> cab(SetMemCab());
  if (!cab) return kErrBufferMemory;
  std::strcpy(cab->version, "1.0");
  std::strcpy(cab->description, "INTERPOLACION");
  std::strcpy(cab->date, "  ");
  std::strcpy(cab->sensor, "SNDEF");
  CopyField(cab->data_type, kWordField, data_type_);
  // These narrowing casts are within range because GeometryFromExtent rejects sides above
  // INT32_MAX.
  cab->columns = static_cast<int32_t>(grid.columns);
  cab->rows = static_cast<int32_t>(grid.rows);
  cab->band_count = static_cast<int32_t>(bands_.size());
  for (std::size_t b = 0; b < bands_.size(); ++b) {
    // The header's file-name slots are 1-based: band b (0-based here) goes to slot b + 1.
    if (const int code = CopyPath(cab->file_names[b + 1], bands_[b])) return code;
  }
  std::strcpy(cab->ref_system, "RNDEF");
  std::strcpy(cab->coord_type, "PLANAS");
  std::strcpy(cab->unit, "METRO");
  cab->cell_x = cab->cell_y = grid.res;
  cab->min_x = grid.min_x;
  cab->max_x = grid.MaxX();
  cab->min_y = grid.min_y;
  cab->max_y = grid.MaxY();
  // The header is written to the temporary path AddHeader returns, not to header_ itself. Commit
  // then completes the set, and an empty path means no header slot could be had.
  const std::string temp = files_.AddHeader(header_);
  if (temp.empty()) return kErrOpenHeader;
  if (const int code = CreaCab(cab.get(), temp.c_str())) return code;
  return files_.Commit();
}

// Holds Cells() floats, row 0 first, each row running west to east as CentreX does.
LargeVector<float> FilledGrid(const GridGeometry& grid, float value) {
  return LargeVector<float>(grid.Cells(), value);
}

}  // namespace kel::vec
