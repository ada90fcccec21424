// Reprojection of an image into another reference system.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel/errors.h"
#include "kel/nearest.h"
#include "kel/paths.h"
#include "kel/refsys.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "kel/warp.h"
#include "warpout.h"

namespace kel {
namespace {

// Deleter for OwnedRef, so every early return in Reproject still hands each loaded record back to
// FreeMemRef.
struct RefFree {
  void operator()(RefRecord* ref) const { FreeMemRef(ref); }
};
using OwnedRef = std::unique_ptr<RefRecord, RefFree>;

// Degrees and metres are related by 108000 (a cell of one metre is 1/108000 degree).
constexpr double kMetresPerDegreeCell = 108000;

// Allocates a fresh record into ref, then loads the named system into it, giving CargaRef a
// writable, NUL-terminated copy of the name. A null allocation gives kErrSysRefMemory. Any nonzero
// load code is returned with the system's name as error detail. Either way ref owns the record.
int LoadRef(const std::string& name, OwnedRef& ref) {
  ref.reset(SetMemRef());
  if (!ref) return kErrSysRefMemory;
  std::vector<char> copy(name.begin(), name.end());
  copy.push_back('\0');
  const int code = CargaRef(ref.get(), copy.data());
  if (code) SetErrorDetail("sistema de referencia " + name);
  return code;
}

// Two systems share a datum when the ellipsoid text matches over kRefEllipsoidField characters and
// the shifts dx, dy and dz are exactly equal; Reproject then skips the datum conversion in both
// directions.
bool SameDatum(const RefRecord& a, const RefRecord& b) {
  return std::strncmp(a.Elipsoide, b.Elipsoide, kRefEllipsoidField) == 0 && a.dx == b.dx &&
         a.dy == b.dy && a.dz == b.dz;
}

// Case-insensitive match of the projection field against GEOGRAPHIC. Such a target gets degree
// cells and LONLAT and GRADO in the output header.
bool IsGeographic(const RefRecord& ref) {
  return UpperAscii(FieldText(ref.Proyec, kRefProjectionField)) == "GEOGRAPHIC";
}

// The checks run in order: a loaded image, both names, then a valid output name. Next the source
// system, named in the image header, and the target system are loaded. The target frame comes from
// forward-projecting a lattice of source coordinates. The output cell is converted between degrees
// and metres, and each output pixel is back-mapped to a source pixel.
int Reproject(ImgRecord* img, const char* target_name, const char* out_path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!target_name || !out_path) return kErrFileName;
  if (const int code = NomOk(out_path)) return code;
  const CabRecord& cab = *img->cab;
  OwnedRef s, t;
  if (const int code = LoadRef(std::string(FieldText(cab.ref_system, kWordField)), s)) return code;
  if (const int code = LoadRef(target_name, t)) return code;
  const bool same_datum = SameDatum(*s, *t);
  const bool metric = UpperAscii(FieldText(cab.unit, kWordField)) == "METRO";
  const bool degrees = UpperAscii(FieldText(cab.unit, kWordField)) == "GRADO";

  // The target extent from a lattice of the image's coordinates, by index; the east and
  // north edges are always on it even when the cells do not add up to them.
  auto lattice = [](double low, double high, double cell) {
    std::vector<double> values;
    // Example: low 0, high 25 and cell 10 give steps 2, so the lattice is 0, 10, 20 with 25
    // appended. A reversed or NaN span gives n 0 and only low.
    const double steps = std::floor((high - low) / cell);
    const int64_t n = std::isfinite(steps) && steps >= 0 ? static_cast<int64_t>(steps) : 0;
    for (int64_t i = 0; i <= n; ++i) values.push_back(low + static_cast<double>(i) * cell);
    if (values.back() < high) values.push_back(high);
    return values;
  };
  // Rejects a zero, negative or NaN cell, and spans over 1e7 cells on an axis, before the lattices
  // are built; this bounds their length.
  if (!(cab.cell_x > 0 && cab.cell_y > 0) ||
      (cab.max_x - cab.min_x) / cab.cell_x > 1e7 || (cab.max_y - cab.min_y) / cab.cell_y > 1e7) {
    return kErrOverflow;
  }
  const std::vector<double> xs = lattice(cab.min_x, cab.max_x, cab.cell_x);
  const std::vector<double> ys = lattice(cab.min_y, cab.max_y, cab.cell_y);
  // Sentinels that the first projected point replaces.
  double min_x = 999999999, max_x = -999999999, min_y = 999999999, max_y = -999999999;
  for (double x : xs) {
    for (double y : ys) {
      s->Xpla = x;
      s->Ypla = y;
      if (const int code = PlaToGeo(s.get())) return code;
      // With a shared datum the geographic coordinates pass straight across; otherwise
      // DatumToDatum fills t from s.
      if (same_datum) {
        t->Lon = s->Lon;
        t->Lat = s->Lat;
      } else if (const int code = DatumToDatum(s.get(), t.get())) {
        return code;
      }
      if (const int code = GeoToPla(t.get())) return code;
      if (metric && (std::fabs(t->Xpla - t->X0) > 50000000 || std::fabs(t->Ypla - t->Y0) > 50000000)) {
        return kErrCalcSysRef;
      }
      // A non-finite projection fails the run instead of entering the extent.
      if (!std::isfinite(t->Xpla) || !std::isfinite(t->Ypla)) return kErrCalcSysRef;
      min_x = std::min(min_x, t->Xpla);
      max_x = std::max(max_x, t->Xpla);
      min_y = std::min(min_y, t->Ypla);
      max_y = std::max(max_y, t->Ypla);
    }
  }
  if (metric && (std::fabs(max_x - min_x) > 100000000 || std::fabs(max_y - min_y) > 100000000)) {
    return kErrCalcSysRef;
  }
  // The output cell in the target's unit.
  const bool target_degrees = IsGeographic(*t);
  // A GRADO source going into a non-geographic target has its cell multiplied by 108000, so 0.001
  // becomes 108. A non-degree source going into a geographic target is divided by it. Any other
  // pair keeps the source cell.
  double scale = 1;
  if (degrees && !target_degrees) scale = kMetresPerDegreeCell;
  if (!degrees && target_degrees) scale = 1 / kMetresPerDegreeCell;
  const double cell_x = cab.cell_x * scale, cell_y = cab.cell_y * scale;
  // Cell counts round to the nearest whole number: a span of 1000.4 with cell 10 gives
  // trunc(100.54) = 100.
  const double columns_real = std::trunc((max_x - min_x) / cell_x + 0.5);
  const double rows_real = std::trunc((max_y - min_y) / cell_y + 0.5);
  // The negated form also rejects NaN counts; the detail shows the refused size.
  if (!(columns_real >= 1 && rows_real >= 1 && columns_real <= INT32_MAX &&
        rows_real <= INT32_MAX && columns_real * rows_real <= 1e15)) {
    SetErrorDetail(FormatC("%g x %g pixeles", columns_real, rows_real));
    return kErrOverflow;
  }
  const int64_t columns_out = static_cast<int64_t>(columns_real);
  const int64_t rows_out = static_cast<int64_t>(rows_real);

  WarpOutput out;
  // No extra inputs are passed, and VOID source bands stay VOID through the default copy_void.
  if (const int code = out.Prepare(*img, out_path, cab.band_count, {})) return code;
  CabRecord& oc = out.cab();
  oc.columns = static_cast<int32_t>(columns_out);
  oc.rows = static_cast<int32_t>(rows_out);
  oc.min_x = min_x;
  oc.min_y = min_y;
  // The maxima are rebuilt from the rounded counts, so the header extent is an exact multiple of
  // the cell and can differ slightly from the projected maxima.
  oc.max_x = min_x + static_cast<double>(columns_out) * cell_x;
  oc.max_y = min_y + static_cast<double>(rows_out) * cell_y;
  oc.cell_x = cell_x;
  oc.cell_y = cell_y;
  CopyField(oc.ref_system, kWordField, UpperAscii(target_name));
  CopyField(oc.coord_type, kWordField, target_degrees ? "LONLAT" : "PLANAS");
  CopyField(oc.unit, kWordField, target_degrees ? "GRADO" : "METRO");

  const int64_t in_columns = cab.columns, in_rows = cab.rows;
  const double in_min_x = cab.min_x, in_min_y = cab.min_y;
  const double in_cell_x = cab.cell_x, in_cell_y = cab.cell_y;
  // The mapper reuses the two loaded records as scratch and overwrites their coordinate fields for
  // every pixel, so calls to it cannot overlap.
  RefRecord& src = *s;
  RefRecord& dst = *t;
  const RowMapper map = [&](int64_t r, int64_t* indices) -> int {
    // Row r counts from the top: with rows_out 5 and r 0, the centre lies 4.5 cells above min_y.
    const double y = min_y + (static_cast<double>(rows_out - r) - 0.5) * cell_y;
    for (int64_t c = 0; c < columns_out; ++c) {
      dst.Xpla = min_x + (static_cast<double>(c) + 0.5) * cell_x;
      dst.Ypla = y;
      if (const int code = PlaToGeo(&dst)) return code;
      // ChekLonlat is called only for coordinates outside -180..180 or -90..90.
      if (dst.Lon < -180 || dst.Lon > 180 || dst.Lat < -90 || dst.Lat > 90) ChekLonlat(&dst);
      if (same_datum) {
        src.Lon = dst.Lon;
        src.Lat = dst.Lat;
      } else if (const int code = DatumToDatum(&dst, &src)) {
        return code;
      }
      if (const int code = GeoToPla(&src)) return code;
      // Offsets from the input's lower-left corner become a column index and a row index that
      // counts upward from min_y.
      const int64_t ci = NearestIndex(src.Xpla - in_min_x, 0.0, 0, in_cell_x);
      const int64_t pi = NearestIndex(src.Ypla - in_min_y, 0.0, 0, in_cell_y);
      // Rows are stored top first, so the upward row index is flipped. With 2 rows and 3 columns,
      // ci 1 and pi 0 give (2 - 0 - 1) * 3 + 1 = 4. Anything outside the input gives -1, which
      // writes a zero pixel.
      indices[c] = (ci >= 0 && ci < in_columns && pi >= 0 && pi < in_rows)
                       ? (in_rows - pi - 1) * in_columns + ci
                       : -1;
    }
    return kOk;
  };
  // Writes every non-VOID band and commits the output set; the commit code is the result.
  return WriteMappedBands(*img, columns_out, rows_out, map, out);
}

}  // namespace
}  // namespace kel

using namespace kel;

// C entry point; Reproject runs inside Guarded, and its code is returned.
extern "C" int TraProy(ImgRecord* img, const char* target_name, const char* out_path) {
  return Guarded([&] { return Reproject(img, target_name, out_path); });
}
