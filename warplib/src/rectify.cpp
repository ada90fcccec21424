// Polynomial rectification, with or without the relief displacement of a line scanner.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "kel/errors.h"
#include "kel/nearest.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "kel/warp.h"
#include "warpout.h"

namespace kel {
namespace {

// The angle constant of the line-scanner geometry (slightly below pi / 180); the control
// points were displaced with it.
constexpr double kLineDegree = 0.017453233333333335;

// Unloads a record only if it is loaded, then frees it, so a record whose load failed is still
// released.
struct ImgFree {
  void operator()(ImgRecord* img) const {
    if (img && img->loaded) DescargaImg(img);
    FreeMemImg(img);
  }
};
using OwnedImg = std::unique_ptr<ImgRecord, ImgFree>;

// The elevation model: one REAL band in memory with its grid.
struct Elevation {
  LargeVector<unsigned char> data;
  int64_t columns = 0, rows = 0;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0, cell_x = 1, cell_y = 1;
  std::string header;
  std::vector<std::string> files;

  // The height at (x, y); false outside the model. A point on an upper edge belongs to
  // the last column or row.
  bool At(double x, double y, double& h) const {
    // Rows count down from max_y, so row 0 is the top of the model; values are 4-byte floats at (r
    // * columns + c) * 4.
    if (!(x >= min_x && x <= max_x && y >= min_y && y <= max_y)) return false;
    int64_t c = NearestIndex(x - min_x, 0.0, 0, cell_x);
    int64_t r = NearestIndex(max_y - y, 0.0, 0, cell_y);
    c = std::clamp<int64_t>(c, 0, columns - 1);
    r = std::clamp<int64_t>(r, 0, rows - 1);
    float value;
    std::memcpy(&value, data.data() + (r * columns + c) * 4, 4);
    h = value;
    return true;
  }
};

// Reads only band 1 of a REAL image into memory and keeps its grid plus its header and band file
// names, which Rectify passes as inputs the output may not resolve to.
int LoadElevation(const std::string& path, Elevation& dem) {
  if (const int code = NomOk(path.c_str())) return code;
  OwnedImg img(SetMemImg());
  if (!img) return kErrImgNotLoaded;
  if (const int code = CargaImg(img.get(), path.c_str())) return code;
  const CabRecord& cab = *img->cab;
  if (UpperAscii(FieldText(cab.data_type, kWordField)) != "REAL") return kErrIncorrectInitialType;
  if (img->void_band[1]) return kErrOpenBandWrite;
  if (const int code = ReadWholeBand(*img, 1, dem.data)) {
    // A band that cannot be opened is reported as kErrOpenBandWrite, the same code used for the
    // model's void band.
    return code == kErrOpenBandRead ? kErrOpenBandWrite : code;
  }
  dem.columns = cab.columns;
  dem.rows = cab.rows;
  dem.min_x = cab.min_x;
  dem.max_x = cab.max_x;
  dem.min_y = cab.min_y;
  dem.max_y = cab.max_y;
  dem.cell_x = cab.cell_x;
  dem.cell_y = cab.cell_y;
  dem.files = {std::string(FieldText(cab.file_names[0], kPathField)),
               std::string(FieldText(cab.file_names[1], kPathField))};
  return kOk;
}

struct Relief {
  const Elevation* dem = nullptr;
  double tangent = 0;      // tan(view angle)
  double flight = 0;       // flight height above the reference
  double reference = 0;    // reference height subtracted from model values
  double row_scale = 1;    // terrain distance of one initial row unit
};

// Maps each output pixel centre back to the nearest input pixel through CoefA/CoefB, after sizing
// a square-celled output frame from CoefC/CoefD; with relief and a model path, each centre's
// height first undoes the line-scanner displacement.
int Rectify(ImgRecord* img, FitRecord* fit, const char* out_path, const Relief* relief,
            const std::string* dem_path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!fit) return kErrTransformNotCalculated;
  if (!out_path) return kErrFileName;
  if (const int code = NomOk(out_path)) return code;
  const CabRecord& cab = *img->cab;
  if (fit->Grado < 1 || fit->Grado > 3) return kErrPolynomDegree;
  const Polynomial to_x(fit->CoefC, fit->Grado), to_y(fit->CoefD, fit->Grado);
  const Polynomial back_x(fit->CoefA, fit->Grado), back_y(fit->CoefB, fit->Grado);

  // The extent: the input's four corners in the final system, widened by the largest
  // residuals so that the fit's error cannot push pixels off the frame.
  const double cx[4] = {cab.min_x, cab.min_x, cab.max_x, cab.max_x};
  const double cy[4] = {cab.min_y, cab.max_y, cab.max_y, cab.min_y};
  double fx[4], fy[4];
  double min_x = 999999999, max_x = -999999999, min_y = 999999999, max_y = -999999999;
  for (int k = 0; k < 4; ++k) {
    fx[k] = to_x(cx[k], cy[k]);
    fy[k] = to_y(cx[k], cy[k]);
    min_x = std::min(min_x, fx[k]);
    max_x = std::max(max_x, fx[k]);
    min_y = std::min(min_y, fy[k]);
    max_y = std::max(max_y, fy[k]);
  }
  // The cell w averages the final-system length per input row along the left edge (corner 0 to 1)
  // and per column along the bottom edge (corner 0 to 3): a 100 x 50 input whose left edge maps to
  // 100 units and bottom edge to 200 gives w = (100 / 50 + 200 / 100) / 2 = 2.
  const double w = (std::hypot(fx[1] - fx[0], fy[1] - fy[0]) / cab.rows +
                    std::hypot(fx[3] - fx[0], fy[3] - fy[0]) / cab.columns) /
                   2;
  double rx = 0, ry = 0;
  for (int i = 0; i < fit->NumPun; ++i) {
    if (fit->ResX) rx = std::max(rx, std::fabs(fit->ResX[i]));
    if (fit->ResY) ry = std::max(ry, std::fabs(fit->ResY[i]));
  }
  // Each side grows by the largest residual times w / cell: rx = 3, w = 2 and cell_x = 1 widen x
  // by 6 on both sides.
  min_x -= rx * w / cab.cell_x;
  max_x += rx * w / cab.cell_x;
  min_y -= ry * w / cab.cell_y;
  max_y += ry * w / cab.cell_y;
  // Sizes round to the nearest whole cell; the check below also refuses a zero or non-finite w,
  // which a degenerate fit can produce.
  const double columns_real = std::trunc((max_x - min_x) / w + 0.5);
  const double rows_real = std::trunc((max_y - min_y) / w + 0.5);
  if (!(std::isfinite(w) && w > 0 && columns_real >= 1 && rows_real >= 1 &&
        columns_real <= INT32_MAX && rows_real <= INT32_MAX &&
        columns_real * rows_real <= 1e15 && std::isfinite(min_x) && std::isfinite(min_y))) {
    SetErrorDetail(FormatC("celda %g, %g x %g pixeles", w, columns_real, rows_real));
    return kErrOverflow;
  }
  const int64_t columns_out = static_cast<int64_t>(columns_real);
  const int64_t rows_out = static_cast<int64_t>(rows_real);

  Elevation dem;
  Relief local;
  if (relief) {
    local = *relief;
    if (dem_path) {
      if (const int code = LoadElevation(*dem_path, dem)) return code;
      local.dem = &dem;
    }
    // With no row_scale given (CorrigeLineImg passes 0), one initial row unit is w / cell_y.
    if (local.row_scale <= 0) local.row_scale = w / cab.cell_y;
  }

  WarpOutput out;
  // dem.files stays empty unless a model was loaded.
  if (const int code = out.Prepare(*img, out_path, cab.band_count, dem.files)) return code;
  CabRecord& oc = out.cab();
  oc.columns = static_cast<int32_t>(columns_out);
  oc.rows = static_cast<int32_t>(rows_out);
  oc.min_x = min_x;
  oc.min_y = min_y;
  // The extent of the grid actually written.
  oc.max_x = min_x + static_cast<double>(columns_out) * w;
  oc.max_y = min_y + static_cast<double>(rows_out) * w;
  oc.cell_x = oc.cell_y = w;
  CopyField(oc.description, kTextField, "IMAGEN_CORREGIDA. ");
  CopyField(oc.ref_system, kWordField, FieldText(fit->SisRef, kFitWordField));
  CopyField(oc.coord_type, kWordField, FieldText(fit->TipoCoor, kFitWordField));
  CopyField(oc.unit, kWordField, FieldText(fit->Unidad, kFitWordField));

  const int64_t in_columns = cab.columns, in_rows = cab.rows;
  const double in_min_x = cab.min_x, in_min_y = cab.min_y;
  const double cell_x = cab.cell_x, cell_y = cab.cell_y;
  const double columns_in = cab.columns;
  const RowMapper map = [&](int64_t r, int64_t* indices) -> int {
    // Output row 0 is the top: its centre is at y = min_y + (rows_out - 0.5) * w.
    const double y = min_y + (static_cast<double>(rows_out - r) - 0.5) * w;
    for (int64_t c = 0; c < columns_out; ++c) {
      const double x = min_x + (static_cast<double>(c) + 0.5) * w;
      double xi = back_x(x, y), yi = back_y(x, y);
      double h;
      if (local.dem && local.dem->At(x, y, h)) {
        h -= local.reference;
        // A point at or above the flight height has no inverse, because the divisor below would be
        // 0 or negative, so it is left outside.
        if (h >= local.flight) {
          indices[c] = -1;
          continue;
        }
        // The control points carry the displacement of their height; take it out.
        xi -= (columns_in - xi) * h / (local.flight - h);
        // The row shift is linear in h, so it is subtracted directly: tangent 0.5, h = 100 and
        // row_scale 2 move yi by 25.
        yi -= local.tangent * h / local.row_scale;
      }
      const int64_t ci = NearestIndex(xi - in_min_x, 0.0, 0, cell_x);
      const int64_t pi = NearestIndex(yi - in_min_y, 0.0, 0, cell_y);
      // Input rows are stored top first, so input row pi counted from min_y becomes file row
      // in_rows - pi - 1; -1 marks a centre outside the input.
      indices[c] = (ci >= 0 && ci < in_columns && pi >= 0 && pi < in_rows)
                       ? (in_rows - pi - 1) * in_columns + ci
                       : -1;
    }
    return kOk;
  };
  return WriteMappedBands(*img, columns_out, rows_out, map, out);
}

int RectifyLine(ImgRecord* img, const char* dem_path, float angle, float flight_height,
                double reference_height, double row_scale, FitRecord* fit, const char* out_path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!dem_path) return kErrFileName;
  // Flight height and angle are checked even when the model is "VOID".
  if (!(flight_height > 0) || !std::isfinite(angle)) return kErrRange;
  Relief relief;
  relief.tangent = std::tan(static_cast<double>(angle) * kLineDegree);
  relief.flight = flight_height;
  relief.reference = reference_height;
  relief.row_scale = row_scale;
  const std::string path(dem_path);
  // "VOID" in any case drops the relief entirely and gives a plain CorrigeImg result.
  if (UpperAscii(path) == "VOID") return Rectify(img, fit, out_path, nullptr, nullptr);
  return Rectify(img, fit, out_path, &relief, &path);
}

}  // namespace

int CorrigeLineImgRelief(ImgRecord* img, const char* dem_path, float angle, float flight_height,
                         double reference_height, double row_scale, FitRecord* fit,
                         const char* out_path) {
  return Guarded([&] {
    return RectifyLine(img, dem_path, angle, flight_height, reference_height, row_scale, fit,
                       out_path);
  });
}

}  // namespace kel

using namespace kel;

extern "C" int CorrigeImg(ImgRecord* img, FitRecord* fit, const char* out_path) {
  return Guarded([&] { return Rectify(img, fit, out_path, nullptr, nullptr); });
}

extern "C" int CorrigeLineImg(ImgRecord* img, const char* dem_path, float angle,
                              float flight_height, FitRecord* fit, const char* out_path) {
  // A reference of 0 and a row_scale of 0 take model values as heights and select the default row
  // scale w / cell_y.
  return Guarded(
      [&] { return RectifyLine(img, dem_path, angle, flight_height, 0.0, 0.0, fit, out_path); });
}
