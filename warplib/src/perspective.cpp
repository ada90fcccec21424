// Perspective views of a terrain.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/stats.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "kel/warp.h"
#include "warpout.h"

namespace kel {
namespace {

// The angle conversion of the view (its drawings depend on this value of pi).
constexpr double kViewPi = 3.141582;

// Unloads a record only if it is loaded, then frees it, so a record whose CargaImg failed is still
// released.
struct ImgFree {
  void operator()(ImgRecord* img) const {
    if (img && img->loaded) DescargaImg(img);
    FreeMemImg(img);
  }
};
using OwnedImg = std::unique_ptr<ImgRecord, ImgFree>;

int Draw(ImgRecord* img, int band, const char* model_path, int model_band, float h_in,
         float v_in, float zf, const char* out_path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  const CabRecord& cab = *img->cab;
  if (UpperAscii(FieldText(cab.data_type, kWordField)) != "BYTE") return kErrIncorrectInitialType;
  if (band < 1 || band > cab.band_count) {
    SetErrorDetail(FormatC("banda %d de %d", band, cab.band_count));
    return kErrBandRange;
  }
  if (!out_path || !model_path) return kErrFileName;
  if (const int code = NomOk(out_path)) return code;
  const std::string model_name(model_path);
  // "VOID" in any case selects the image band itself as the heights.
  const bool has_model = UpperAscii(model_name) != "VOID";
  if (has_model) {
    if (const int code = NomOk(model_path)) return code;
  }
  double h = h_in, v = v_in;
  if (!(h <= 90 && h >= -90 && v >= 0 && v <= 90) || !std::isfinite(zf)) return kErrRange;
  // Snaps degenerate angles before conversion to radians: an h of 0 becomes 1 degree, and an h
  // within 0.1 of ±90 becomes ±89.
  if (std::fabs(h) < 0.001) h = 1;
  if (std::fabs(h - 90) < 0.1) h = 89;
  if (std::fabs(h + 90) < 0.1) h = -89;
  h = h * kViewPi / 180;
  v = v * kViewPi / 180;
  const double ch = std::cos(h), sh = std::sin(h), sv = std::sin(v);
  // project_x rotates by h; project_y rotates and flattens by sin(v), so at v = 0 every point
  // projects to y 0 and the canvas height comes only from the heights.
  auto project_x = [&](double x, double y) { return x * ch + y * sh; };
  auto project_y = [&](double x, double y) { return sv * (y * ch - x * sh); };
  const double columns = cab.columns, rows = cab.rows;
  const double corners[4][2] = {{0, 0}, {columns, 0}, {columns, rows}, {0, rows}};
  // The canvas extent is the bounding box of the four projected image corners.
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  for (const auto& p : corners) {
    min_x = std::min(min_x, project_x(p[0], p[1]));
    max_x = std::max(max_x, project_x(p[0], p[1]));
    min_y = std::min(min_y, project_y(p[0], p[1]));
    max_y = std::max(max_y, project_y(p[0], p[1]));
  }

  // Heights: the model band, or the image band itself.
  OwnedImg model;
  float low = 0, high = 0;
  double d = 0;
  if (has_model) {
    model.reset(SetMemImg());
    if (!model) return kErrImgNotLoaded;
    if (const int code = CargaImg(model.get(), model_path)) return code;
    const CabRecord& mc = *model->cab;
    if (model_band < 1 || model_band > mc.band_count) {
      SetErrorDetail(FormatC("banda %d del modelo de %d", model_band, mc.band_count));
      return kErrBandRange;
    }
    if (UpperAscii(FieldText(mc.data_type, kWordField)) != "REAL") return kErrIncorrectInitialType;
    if (mc.columns != cab.columns || mc.rows != cab.rows) return kErrImagesMismatch;
    // Model failures are reported here with kErrOpenBandWrite.
    if (model->void_band[model_band]) return kErrOpenBandWrite;
    // Statistics are computed only when stats_done is not 1, before minimum and maximum are read.
    if (model->stats_done != 1) {
      if (const int code = FileStaImg(model.get())) return code;
    }
    low = model->minimum[model_band];
    high = model->maximum[model_band];
    // Height scale in canvas units per model unit: v = 60, zf = 1 and cell_x = 10 give about 0.05.
    d = std::cos(v) * zf / mc.cell_x;
  } else {
    if (img->void_band[band]) return kErrOpenBandRead;
    if (img->stats_done != 1) {
      if (const int code = CalVar(img)) return code;
    }
    low = img->minimum[band];
    high = img->maximum[band];
    d = std::cos(v) * zf / cab.cell_x;
  }
  const double zrange = (static_cast<double>(high) - low) * d;
  // The top of the canvas is raised by the full height range: a range of 200 with d = 0.05 adds 10
  // rows.
  max_y += zrange;
  const double width_real = std::trunc(max_x - min_x);
  const double height_real = std::trunc(max_y - min_y);
  // Truncation can leave an extent under one pixel, as at v = 0 with flat heights, and that is
  // refused like an oversized canvas.
  if (!(width_real >= 1 && height_real >= 1 && width_real * height_real <= 1e13)) {
    SetErrorDetail(FormatC("lienzo de %g x %g", width_real, height_real));
    return kErrOverflow;
  }
  const int64_t width = static_cast<int64_t>(width_real);
  const int64_t height = static_cast<int64_t>(height_real);

  std::vector<std::string> inputs;
  // The model's header and band file are passed as inputs, so the output may not resolve to them.
  if (model) {
    inputs.emplace_back(FieldText(model->cab->file_names[0], kPathField));
    inputs.emplace_back(FieldText(model->cab->file_names[model_band], kPathField));
  }
  WarpOutput out;
  if (const int code = out.Prepare(*img, out_path, 1, inputs, false)) return code;
  CabRecord& oc = out.cab();
  CopyField(oc.sensor, kWordField, "SNDEF");
  oc.columns = static_cast<int32_t>(width);
  oc.rows = static_cast<int32_t>(height);
  oc.min_x = min_x;
  oc.max_x = max_x;
  oc.min_y = min_y;
  oc.max_y = max_y;
  // Cells are the real extent over the truncated size, so each is at least one canvas unit.
  oc.cell_x = (max_x - min_x) / width_real;
  oc.cell_y = (max_y - min_y) / height_real;

  std::vector<unsigned char> canvas(static_cast<std::size_t>(width * height), 0);
  File image_band = OpenForReading(FieldText(cab.file_names[band], kPathField));
  if (!image_band) return kErrOpenBandRead;
  File model_file;
  if (model) {
    model_file = OpenForReading(FieldText(model->cab->file_names[model_band], kPathField));
    if (!model_file) return kErrOpenBandWrite;
  }
  const int64_t n = cab.columns;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(n));
  std::vector<float> heights(model ? static_cast<std::size_t>(n) : 0);
  ProgressReporter progress(img->progress_wnd, &img->progress);
  for (int64_t k = 0; k < cab.rows; ++k) {
    if (!progress.Step(k, cab.rows)) return kErrInterrupted;
    // Row k of the band starts at byte k * n, and the model row at k * n * 4 because its values
    // are 4-byte REAL.
    if (n > 0 && !ReadFullyAt(image_band.get(), pixels.data(), pixels.size(), k * n)) {
      return kErrReadFileData;
    }
    if (model && n > 0 &&
        !ReadFullyAt(model_file.get(), heights.data(), heights.size() * 4, k * n * 4)) {
      return kErrReadFileData;
    }
    // Image rows run downward, so row 0 sits at y = rows, the top of the unrotated frame.
    const double y = rows - static_cast<double>(k);
    for (int64_t x = 0; x < n; ++x) {
      const unsigned char value = pixels[static_cast<std::size_t>(x)];
      const double source = model ? heights[static_cast<std::size_t>(x)] : value;
      const double hz = (source - low) * d;
      const double px = project_x(static_cast<double>(x), y);
      const double py = project_y(static_cast<double>(x), y) + hz;
      // Canvas rows count down from the top, so a greater projected height is drawn nearer row 0.
      const double row_real = std::trunc(static_cast<double>(height) - (py - min_y));
      const double column_real = std::trunc(std::fabs(px - min_x));
      if (!(row_real >= 0 && row_real < height_real && column_real >= 0 &&
            column_real < width_real)) {
        continue;
      }
      const int64_t r = static_cast<int64_t>(row_real), c = static_cast<int64_t>(column_real);
      // Later rows overwrite earlier ones unconditionally, while neighbours are filled only where
      // still 0; a pixel of value 0 therefore looks the same as empty canvas.
      canvas[static_cast<std::size_t>(r * width + c)] = value;
      // Foreshortening leaves gaps between drawn pixels; their neighbours close them.
      for (int64_t dr = -1; dr <= 1; ++dr) {
        for (int64_t dc = -1; dc <= 1; ++dc) {
          const int64_t rr = r + dr, cc = c + dc;
          if ((dr || dc) && rr >= 0 && rr < height && cc >= 0 && cc < width) {
            unsigned char& cell = canvas[static_cast<std::size_t>(rr * width + cc)];
            if (cell == 0) cell = value;
          }
        }
      }
    }
  }
  // Checked once more after the last row, so a cancel at that point still stops before anything is
  // written.
  if (!progress.Step(cab.rows, cab.rows)) return kErrInterrupted;
  File file = out.files().Create(out.band_path(1));
  if (!file) return kErrOpenBandWrite;
  if (!canvas.empty() && std::fwrite(canvas.data(), 1, canvas.size(), file.get()) != canvas.size()) {
    return kErrWriteFile;
  }
  if (!CloseChecked(file)) return kErrCloseFile;
  return out.Commit();
}

}  // namespace
}  // namespace kel

using namespace kel;

extern "C" int Perspectiva(ImgRecord* img, int band, const char* model_path, int model_band,
                           float h, float v, float zf, const char* out_path) {
  return Guarded([&] { return Draw(img, band, model_path, model_band, h, v, zf, out_path); });
}
