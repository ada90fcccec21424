// Cutting, resampling and joining images.
#include "kel/assembly.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "derived.h"
#include "openedbands.h"
#include "kel/bandbuf.h"
#include "kel/errors.h"
#include "kel/nearest.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {


// Writes every band of `img` sampled at the given source columns and rows (indices within
// the image) into the bands of `out`, row by row; each source row is read once per band
// while consecutive output rows take it, and only the span of columns in use is read.
int WriteSampledBands(ImgRecord& img, const std::vector<int64_t>& columns,
                      const std::vector<int64_t>& rows, DerivedImage& out) {
  const CabRecord& cab = *img.cab;
  PixelType type;
  if (!PixelTypeFromName(FieldText(cab.data_type, kWordField), type)) return kErrDataTypeField;
  const int64_t bytes = PixelBytes(type);
  const int band_count = cab.band_count;
  // Every caller passes at least one column. `first` and `span` bound the part of each source row
  // that is read. For example, columns {3, 5, 4} give first 3 and span 3.
  const auto [low, high] = std::minmax_element(columns.begin(), columns.end());
  const int64_t first = *low, span = *high - *low + 1;
  bool contiguous = true;
  // Holds only when every column is one more than the one before, as in a cut. In that case the
  // span read from the file is already the output row and no gathering is needed.
  for (std::size_t l = 1; l < columns.size(); ++l) contiguous &= columns[l] == columns[l - 1] + 1;

  // One span per band. Band b starts at byte (b - 1) * span * bytes.
  std::vector<unsigned char> source(static_cast<std::size_t>(span * bytes) * band_count);
  // Gathering buffer for one output row when the columns are not contiguous.
  std::vector<unsigned char> row(columns.size() * static_cast<std::size_t>(bytes));
  // last[b] is the source row currently held for band b, or -1 before the first read. Slot 0 is
  // unused because bands are numbered from 1.
  std::vector<int64_t> last(static_cast<std::size_t>(band_count) + 1, -1);

  OpenedBands opened(img);
  for (int b = 1; b <= band_count; ++b) {
    if (const int code = opened.Open(b)) return code;
  }
  OutputFiles& owner = out.files();
  std::vector<File> outputs;
  // One output file per band of `out`, all created through `owner`. Commit is reached only after
  // every band and the header have been written.
  for (const auto& band : out.bands()) {
    File file = owner.Create(band.path);
    if (!file) return kErrOpenBandWrite;
    // A 1 MiB fully buffered stream, because the output is written in many short row-sized writes.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    outputs.push_back(std::move(file));
  }

  ProgressReporter progress(img.progress_wnd, &img.progress);
  const int64_t row_count = static_cast<int64_t>(rows.size());
  for (int64_t k = 0; k < row_count; ++k) {
    // A false return from Step stops the whole operation with kErrInterrupted.
    if (!progress.Step(k, row_count)) return kErrInterrupted;
    const int64_t r = rows[static_cast<std::size_t>(k)];
    for (int b = 1; b <= band_count; ++b) {
      unsigned char* data = source.data() + static_cast<std::size_t>((b - 1) * span * bytes);
      // A source row is read only when it differs from the last one read for that band. When
      // resampling to a finer grid, rows {0, 0, 1, 1} read each source row once per band.
      if (last[static_cast<std::size_t>(b)] != r) {
        // Byte offset of column `first` in row r. For example, r 2, 100 columns, first 10 and
        // 2-byte pixels give (200 + 10) * 2 = 420.
        const int64_t offset = (r * cab.columns + first) * bytes;
        if (!ReadFullyAt(cab.files[b], data, static_cast<std::size_t>(span * bytes), offset)) {
          return kErrReadFileData;
        }
        last[static_cast<std::size_t>(b)] = r;
      }
      const unsigned char* values = data;
      // Picks each wanted pixel out of the span. With columns {0, 0, 1}, pixel 0 is copied twice
      // and then pixel 1.
      if (!contiguous) {
        for (std::size_t l = 0; l < columns.size(); ++l) {
          std::memcpy(row.data() + l * bytes, data + (columns[l] - first) * bytes,
                      static_cast<std::size_t>(bytes));
        }
        values = row.data();
      }
      std::FILE* f = outputs[static_cast<std::size_t>(b - 1)].get();
      if (std::fwrite(values, static_cast<std::size_t>(bytes), columns.size(), f) != columns.size()) {
        return kErrWriteFile;
      }
    }
  }
  // Reports the final step so that progress reaches completion.
  progress.Step(row_count, row_count);
  // The outputs are closed with checking before the header is written, so a failed write shows up
  // before anything is committed.
  for (auto& file : outputs) {
    if (!CloseChecked(file)) return kErrCloseFile;
  }
  if (!opened.Close()) return kErrCloseFile;
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

// The output image of a cut or a resampling: the source header with its size, extent and
// band files replaced.
int PrepareCopy(ImgRecord& img, const char* path, int64_t columns, int64_t rows, double min_x,
                double max_x, double min_y, double max_y, DerivedImage& out) {
  PixelType type;
  if (!PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type)) {
    return kErrDataTypeField;
  }
  // The output has the source's band count and pixel type.
  if (const int code = out.Prepare(img, path, img.cab->band_count, type, "")) return code;
  CabRecord& cab = out.cab();
  // Description and sensor are copied as whole fixed-size fields.
  std::memcpy(cab.description, img.cab->description, sizeof cab.description);
  std::memcpy(cab.sensor, img.cab->sensor, sizeof cab.sensor);
  // Callers keep both sizes within int32. A cut is bounded by the source size and a resampling
  // takes int arguments.
  cab.columns = static_cast<int32_t>(columns);
  cab.rows = static_cast<int32_t>(rows);
  cab.min_x = min_x;
  cab.max_x = max_x;
  cab.min_y = min_y;
  cab.max_y = max_y;
  // Cell size follows from the extent and the count. For example, 0..300 over 100 columns gives 3.
  cab.cell_x = (max_x - min_x) / static_cast<double>(columns);
  cab.cell_y = (max_y - min_y) / static_cast<double>(rows);
  return kOk;
}

// Consecutive indices first..end-1. For example, Range(2, 5) is {2, 3, 4}.
std::vector<int64_t> Range(int64_t first, int64_t end) {
  std::vector<int64_t> values(static_cast<std::size_t>(end - first));
  for (int64_t k = first; k < end; ++k) values[static_cast<std::size_t>(k - first)] = k;
  return values;
}

}  // namespace
}  // namespace kel

using namespace kel;

static int CortaColfilBody(ImgRecord* img, int c0, int c1, int r0, int r1, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!path) return kErrFileName;
  if (const int code = NomOk(path)) return code;
  const CabRecord& cab = *img->cab;
  // c1 and r1 are exclusive ends. The window must be non-empty and lie inside the image.
  if (!(0 <= c0 && c0 < c1 && c1 <= cab.columns && 0 <= r0 && r0 < r1 && r1 <= cab.rows)) {
    SetErrorDetail(FormatC("columnas %d..%d y filas %d..%d de una imagen de %d x %d", c0, c1, r0,
                           r1, cab.columns, cab.rows));
    return kErrCutWindow;
  }
  // x is measured from the left edge. Rows count down from max_y, so the bottom of the cut lies r1
  // rows below the top. For example, max_y 1000, cell 10 and r1 5 give min_y 950.
  const double min_x = cab.min_x + c0 * cab.cell_x;
  const double min_y = cab.max_y - r1 * cab.cell_y;
  DerivedImage out;
  if (const int code = PrepareCopy(*img, path, c1 - c0, r1 - r0, min_x,
                                   min_x + (c1 - c0) * cab.cell_x, min_y,
                                   min_y + (r1 - r0) * cab.cell_y, out)) {
    return code;
  }
  // Contiguous ranges, so each source row span is written straight out.
  return WriteSampledBands(*img, Range(c0, c1), Range(r0, r1), out);
}

extern "C" int CortaColfil(ImgRecord* img, int c0, int c1, int r0, int r1, const char* path) {
  return Guarded([&] { return CortaColfilBody(img, c0, c1, r0, r1, path); });
}

static int RemuesBody(ImgRecord* img, double x_min, double x_max, double y_min, double y_max,
                      int columns, int rows, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!path) return kErrFileName;
  if (const int code = NomOk(path)) return code;
  const CabRecord& cab = *img->cab;
  const bool finite = std::isfinite(x_min) && std::isfinite(x_max) && std::isfinite(y_min) &&
                      std::isfinite(y_max);
  // The window must be ordered and lie within the image extent. Equal bounds pass the check and
  // give a cell size of 0.
  if (columns < 1 || rows < 1 || !finite || x_max > cab.max_x || y_max > cab.max_y ||
      x_min < cab.min_x || y_min < cab.min_y || x_max < x_min || y_max < y_min) {
    SetErrorDetail(FormatC("area %.3f..%.3f x %.3f..%.3f en %d x %d celdas; imagen %.3f..%.3f x "
                           "%.3f..%.3f",
                           x_min, x_max, y_min, y_max, columns, rows, cab.min_x, cab.max_x,
                           cab.min_y, cab.max_y));
    return kErrCutWindow;
  }
  const double cw = (x_max - x_min) / columns;
  const double ch = (y_max - y_min) / rows;
  if (cw < 0 || ch < 0) return kErrFirstControl;
  // Each output cell takes the pixel containing its centre; a centre on the image's far
  // edge belongs to the last pixel.
  const std::vector<int64_t> source_columns =
      NearestIndices(x_min - cab.min_x, cw, columns, cab.cell_x, cab.columns, true);
  const std::vector<int64_t> source_rows =
      NearestIndices(cab.max_y - y_max, ch, rows, cab.cell_y, cab.rows, true);
  DerivedImage out;
  // The output extent is exactly the requested window, split into `columns` by `rows` cells.
  if (const int code = PrepareCopy(*img, path, columns, rows, x_min, x_max, y_min, y_max, out)) {
    return code;
  }
  return WriteSampledBands(*img, source_columns, source_rows, out);
}

extern "C" int Remues(ImgRecord* img, double x_min, double x_max, double y_min, double y_max,
                      int columns, int rows, const char* path) {
  return Guarded([&] { return RemuesBody(img, x_min, x_max, y_min, y_max, columns, rows, path); });
}

namespace {

// Frees a loaded image with FreeMemImg, so every early return in the join releases what it loaded.
struct ImgFree {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
using OwnedImg = std::unique_ptr<ImgRecord, ImgFree>;

// Returns the record even when loading fails, so the caller's owner frees it. `code` carries the
// load result.
OwnedImg LoadImage(const std::string& path, int& code) {
  OwnedImg img(SetMemImg());
  if (!img) {
    code = kErrBufferMemory;
    return img;
  }
  code = CargaImg(img.get(), path.c_str());
  return img;
}

// Case-insensitive check for the ".IMX" suffix.
bool EndsWithImx(std::string_view path) {
  return path.size() >= 4 && UpperAscii(path.substr(path.size() - 4)) == ".IMX";
}

// The header of O: A's fields, the bands of A then those of B, sensor "SNDEF".
int WriteJoinedHeader(const ImgRecord& a, const ImgRecord& b, const std::string& path) {
  const CabRecord& ca = *a.cab;
  const CabRecord& cb = *b.cab;
  if (UpperAscii(FieldText(ca.data_type, kWordField)) !=
      UpperAscii(FieldText(cb.data_type, kWordField))) {
    return kErrTypeNotAllowed;
  }
  // The join pairs pixels by position, so both images need the same columns and rows. Their
  // extents are not compared.
  if (ca.columns != cb.columns || ca.rows != cb.rows) return kErrRange;
  // The combined band list must fit in the header's band slots.
  if (ca.band_count + cb.band_count > kMaxBands) return kErrBandCount;
  for (const ImgRecord* img : {&a, &b}) {
    // Slot 0 of file_names is compared with the output, so the header being written must not be an
    // input header.
    if (SameFile(path, FieldText(img->cab->file_names[0], kPathField))) {
      SetErrorDetail("la salida " + path + " es una imagen de entrada");
      return kErrOpenBandWrite;
    }
  }
  // The header names its bands by base name, and the loader looks for them beside it.
  const std::string directory(DirectoryPart(path));
  for (const ImgRecord* img : {&a, &b}) {
    for (int k = 1; k <= img->cab->band_count; ++k) {
      const std::string band(FieldText(img->cab->file_names[k], kPathField));
      const std::string beside = directory + std::string(FileNamePart(band));
      if (!SameFile(band, beside)) {
        SetErrorDetail("la banda " + band + " no esta en el directorio de " + path);
        return kErrFileName;
      }
    }
  }
  // Starts from a copy of A's header. Its stream pointers are cleared so the new header holds no
  // open file of A.
  auto cab = std::make_unique<CabRecord>(ca);
  for (auto& f : cab->files) f = nullptr;
  // B's band names follow A's. With 3 bands in A and 2 in B, B's go into slots 4 and 5.
  for (int k = 1; k <= cb.band_count; ++k) {
    std::memcpy(cab->file_names[ca.band_count + k], cb.file_names[k], sizeof cab->file_names[k]);
  }
  cab->band_count = ca.band_count + cb.band_count;
  CopyField(cab->sensor, kWordField, "SNDEF");
  return CreaCab(cab.get(), path.c_str());
}

}  // namespace

static int UneImxBody(const char* path_a, const char* path_b, const char* path) {
  if (!path_a || !path_b || !path) return kErrFileName;
  const std::string out(path);
  // The name after the last separator may have at most 10 characters and must end in .IMX. For
  // example, "d/ab.imx" has a 6-character name.
  const std::size_t separator = LastSeparator(out);
  if (!EndsWithImx(out) || separator == std::string::npos ||
      out.size() - separator - 1 > 10) {
    return kErrFileName;
  }
  int code = kOk;
  OwnedImg a = LoadImage(path_a, code);
  if (code) return code;
  OwnedImg b = LoadImage(path_b, code);
  if (code) return code;
  const CabRecord& ca = *a->cab;
  const CabRecord& cb = *b->cab;
  // Images of equal size are joined by header alone, without copying any pixels.
  if (ca.columns == cb.columns && ca.rows == cb.rows) return WriteJoinedHeader(*a, *b, out);

  if (UpperAscii(FieldText(ca.data_type, kWordField)) !=
      UpperAscii(FieldText(cb.data_type, kWordField))) {
    return kErrTypeNotAllowed;
  }
  // The common area is the intersection of the two extents, on the finer of the two cell sizes,
  // and trunc drops partial cells. For example, x ranges 0..100 and 50..130 with cells 10 and 5
  // give 50..100 on cell 5, which is 10 columns.
  const double x0 = std::max(ca.min_x, cb.min_x), x1 = std::min(ca.max_x, cb.max_x);
  const double y0 = std::max(ca.min_y, cb.min_y), y1 = std::min(ca.max_y, cb.max_y);
  const double cell_x = std::min(ca.cell_x, cb.cell_x), cell_y = std::min(ca.cell_y, cb.cell_y);
  const double columns = std::trunc((x1 - x0) / cell_x), rows = std::trunc((y1 - y0) / cell_y);
  // Written in negated form so that a NaN count is also refused.
  if (!(columns >= 1 && rows >= 1 && columns <= INT32_MAX && rows <= INT32_MAX)) {
    SetErrorDetail("las imagenes no tienen area comun");
    return kErrRange;
  }
  char prefix[kPathField];
  if ((code = ExtPrefi(path, prefix))) return code;
  const std::string work[2] = {std::string(prefix) + "1.imx", std::string(prefix) + "2.imx"};
  ImgRecord* sources[2] = {a.get(), b.get()};
  // Both inputs are resampled onto the same grid, so the two work images match in size for the
  // join.
  for (int k = 0; k < 2; ++k) {
    if ((code = Remues(sources[k], x0, x1, y0, y1, static_cast<int>(columns),
                       static_cast<int>(rows), work[k].c_str()))) {
      return code;
    }
  }
  OwnedImg wa = LoadImage(work[0], code);
  if (code) return code;
  OwnedImg wb = LoadImage(work[1], code);
  if (code) return code;
  if ((code = WriteJoinedHeader(*wa, *wb, out))) return code;
  // The work images are unloaded before their headers are removed.
  DescargaImg(wa.get());
  DescargaImg(wb.get());
  // The work headers go; their band files stay, listed by the output.
  for (const auto& w : work) {
    if (!RemoveFile(ResolveForReading(w).string())) {
      SetErrorDetail("no se puede borrar " + w);
      return kErrDeleteFile;
    }
  }
  return kOk;
}

extern "C" int UneImx(const char* path_a, const char* path_b, const char* path) {
  return Guarded([&] { return UneImxBody(path_a, path_b, path); });
}
