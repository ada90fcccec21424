// Reclassification by intervals and reassignment by values: the tables that start them
// and the images they make.
#include "kel/reclass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/smpfile.h"
#include "kel/stats.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

int ImageType(const ImgRecord& img, PixelType& type) {
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) ? kOk
                                                                            : kErrDataTypeField;
}

// 16 when a table to be written is the image's header or one of its band files.
int RefuseImageFile(const ImgRecord& img, const std::string& path) {
  // b = 0 compares the header and 1..band_count compare the band files, each checked with
  // SameFile.
  for (int b = 0; b <= img.cab->band_count; ++b) {
    if (SameFile(path, FieldText(img.cab->file_names[b], kPathField))) {
      SetErrorDetail("la tabla " + path + " es un fichero de la imagen de entrada");
      return kErrOpenFile;
    }
  }
  return kOk;
}

// 25 when the table being read is one of the files of the new image.
int RefuseTableAsOutput(DerivedImage& out, const char* table) {
  // Compares the table path with the new header and every new band path; Prepare must already have
  // run for these to be known.
  bool same = SameFile(table, out.header_path());
  for (const auto& band : out.bands()) same = same || SameFile(table, band.path);
  if (same) {
    SetErrorDetail(std::string("la salida sobrescribiria la tabla ") + table);
    return kErrOpenBandWrite;
  }
  return kOk;
}

// The first two table lines: the image's data type and sensor words, then a fixed line.
std::string TableHead(const ImgRecord& img) {
  return FormatC("%s %s\n     5 100.00\n", FieldText(img.cab->data_type, kWordField).data(),
                 FieldText(img.cab->sensor, kWordField).data());
}

// The table is written through its own OutputFiles owner and committed before returning.
int WriteTable(const std::string& path, const std::string& text) {
  OutputFiles outputs;
  if (const int code = WriteOwnedFile(outputs, path, text, kErrOpenFile)) return code;
  return outputs.Commit();
}

// "%12.3f" of a limit; when that text, read back as a float, no longer covers the band's
// extreme, the limit is moved out by 0.001 steps until it does.
std::string CoveringLimit(float limit, float extreme, bool lower) {
  // Worked example: a lower limit for extreme 12.3456 prints as 12.346, which reads back above the
  // extreme. One step gives 12.345, and the loop stops.
  std::string text = FormatC("%12.3f", limit);
  // Counts thousandths of the printed value, so each step moves the text by exactly 0.001,
  // whatever the float holds.
  double thousandths = std::round(std::strtod(text.c_str(), nullptr) * 1000.0);
  // At most 1000 steps, so a limit moves by no more than 1.0.
  for (int k = 0; k < 1000; ++k) {
    const float back = std::strtof(text.c_str(), nullptr);
    // Written with ! so that a NaN read back also ends the loop.
    if (lower ? !(back > extreme) : !(back < extreme)) break;
    thousandths += lower ? -1.0 : 1.0;
    text = FormatC("%12.3f", thousandths / 1000.0);
  }
  return text;
}

// Interval rows of a reclassification table.
struct Interval {
  // Both limits are inclusive; when a class is written, only its low byte is kept.
  float lower, upper;
  int cls;
};

// The class byte of every BYTE or INTEGER value: the last row in file order whose
// interval holds it. Rows are taken from the last one back and each value is set once.
std::vector<uint8_t> IntervalTable(const std::vector<Interval>& rows, int64_t first, int64_t size) {
  std::vector<uint8_t> table(static_cast<std::size_t>(size), 0);
  // next[v] points to the next value that may still be unset, with index size as a sentinel that
  // is never set. find follows the chain and flattens it.
  std::vector<int64_t> next(static_cast<std::size_t>(size) + 1);  // next value not yet set
  std::iota(next.begin(), next.end(), 0);
  auto find = [&](int64_t v) {
    int64_t root = v;
    while (next[static_cast<std::size_t>(root)] != root) root = next[static_cast<std::size_t>(root)];
    while (next[static_cast<std::size_t>(v)] != root) {
      const int64_t up = next[static_cast<std::size_t>(v)];
      next[static_cast<std::size_t>(v)] = root;
      v = up;
    }
    return root;
  };
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // Keeps the integer values inside [lower, upper], clipped to the table's range: with first =
    // 0, limits 2.5 and 7.2 cover 3..7.
    const double lo = std::max<double>(std::ceil(row->lower), static_cast<double>(first));
    const double hi = std::min<double>(std::floor(row->upper), static_cast<double>(first + size - 1));
    if (!(lo <= hi)) continue;
    // Each value set links to v + 1, so later finds skip every value already taken by a later row.
    for (int64_t v = find(static_cast<int64_t>(lo) - first); v <= static_cast<int64_t>(hi) - first;
         v = find(v)) {
      // Class 300, for example, is stored as 44.
      table[static_cast<std::size_t>(v)] = static_cast<uint8_t>(row->cls & 0xFF);
      next[static_cast<std::size_t>(v)] = v + 1;
    }
  }
  return table;
}

}  // namespace
}  // namespace kel

using namespace kel;

// Writes a reclassification table that splits a band's range, from minimum to maximum, into equal
// intervals, giving interval i class i + 1. No image is written.
static int SmpReclasBody(ImgRecord* img, int band, int intervals, const char* path) {
  if (!img) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (!img->cab || !img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  // Capped at 255 so that every class number fits a byte.
  if (intervals < 1 || intervals > 255) return kErrRange;
  if (!path) return kErrFileName;
  if (std::string_view(path).size() > KEL_PATH_MAX) return kErrFileName;
  if (const int code = RefuseImageFile(*img, path)) return code;
  if (img->stats_done != 1) {
    if (const int code = CalVar(img)) return code;
  }
  const float L = img->minimum[band], H = img->maximum[band];
  // Example: minimum 0, maximum 100 and 4 intervals give lower limits 0, 25, 50, 75 and upper
  // limits 25, 50, 75, 100.
  const float width = (H - L) / static_cast<float>(intervals);
  std::vector<float> lower(static_cast<std::size_t>(intervals));
  lower[0] = L;
  for (int i = 1; i < intervals; ++i) lower[i] = lower[i - 1] + width;
  std::string text = TableHead(*img) + FormatC("%5d    2 %4d\n", intervals, intervals);
  for (int i = 0; i < intervals; ++i) {
    // Neighbouring intervals share a printed limit. Only the two outer limits go through
    // CoveringLimit, so the band's extremes stay inside the table after rounding to three
    // decimals.
    const float upper = i < intervals - 1 ? lower[i + 1] : H;
    const std::string low = i == 0 ? CoveringLimit(lower[i], L, true) : FormatC("%12.3f", lower[i]);
    const std::string high = i == intervals - 1 ? CoveringLimit(upper, H, false)
                                                : FormatC("%12.3f", upper);
    // Each row holds the interval number, its lower and upper limits, and its class.
    text += FormatC("%5d ", i + 1) + low + " " + high + FormatC(" %5d\n", i + 1);
  }
  return WriteTable(path, text);
}

extern "C" int SmpReclas(ImgRecord* img, int band, int intervals, const char* path) {
  return Guarded([&] { return SmpReclasBody(img, band, intervals, path); });
}

// Reclassifies a band into a new BYTE image from a table of intervals. Each value gets the class
// of the last row whose closed interval holds it, or 0 when no row does.
static int ReclasBody(ImgRecord* img, int band, const char* table_path, const char* path) {
  if (!img) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (!img->cab || !img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  if (!table_path) return kErrOpenFile;
  SmpTable table;
  if (const int code = ReadSmpTable(table_path, table)) return code;
  // Each row must carry exactly two values: its lower and its upper limit.
  if (table.values != 2) return kErrCharacteristicsNumber;
  std::vector<Interval> rows(static_cast<std::size_t>(table.rows));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Interval& row = rows[r];
    row.lower = table.data[2 * r];
    row.upper = table.data[2 * r + 1];
    if (!SmpClassNumber(table.class_column[r], row.cls)) {
      SetErrorDetail(FormatC("fila %zu de la tabla %s: la clase no es un entero", r + 1, table_path));
      return kErrReadFileData;
    }
    // The test is strict, and written with ! so that a NaN limit is refused too.
    if (!(row.lower < row.upper)) {
      SetErrorDetail(FormatC("fila %zu de la tabla %s: el limite inferior no es menor que el superior",
                             r + 1, table_path));
      return kErrRange;
    }
  }

  PixelType type;
  if (const int code = ImageType(*img, type)) return code;
  DerivedImage out;
  if (!path) return kErrFileName;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "TRANSF. LINEAL")) return code;
  // Checked after Prepare, once the output paths exist.
  if (const int code = RefuseTableAsOutput(out, table_path)) return code;

  std::vector<uint8_t> lookup;
  // BYTE and INTEGER values go through a table built once; the offset -32768 puts INTEGER value
  // -32768 at index 0.
  if (type == PixelType::kByte) lookup = IntervalTable(rows, 0, 256);
  if (type == PixelType::kInteger) lookup = IntervalTable(rows, -32768, 65536);
  // Other types search the rows from the last one for each pixel, keeping the same last-row-wins
  // rule as the table.
  auto real_class = [&](float v) -> uint8_t {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      if (row->lower <= v && v <= row->upper) return static_cast<uint8_t>(row->cls & 0xFF);
    }
    return 0;
  };
  OutputFiles& owner = out.files();
  const int list[] = {band};
  int code = StreamBands(
      *img, list, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        uint8_t* classes = o.Data<uint8_t>(0);
        if (type == PixelType::kByte) {
          const uint8_t* v = in.Data<uint8_t>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) classes[k] = lookup[v[k]];
        } else if (type == PixelType::kInteger) {
          const int16_t* v = in.Data<int16_t>(0);
          // v[k] + 32768 lies in 0..65535 for any int16.
          for (std::size_t k = 0; k < in.pixels; ++k) classes[k] = lookup[static_cast<std::size_t>(v[k] + 32768)];
        } else {
          const float* v = in.Data<float>(0);
          for (std::size_t k = 0; k < in.pixels; ++k) classes[k] = real_class(v[k]);
        }
        return kOk;
      },
      {.owner = &owner});
  if (code) return code;
  if ((code = out.WriteHeader(owner))) return code;
  return owner.Commit();
}

extern "C" int Reclas(ImgRecord* img, int band, const char* table, const char* path) {
  return Guarded([&] { return ReclasBody(img, band, table, path); });
}

// Writes an identity reassignment table for a band: one row per histogram class of width 1 between
// its minimum and maximum, with key, value and class all equal.
static int SmpReasignBody(ImgRecord* img, int band, const char* path) {
  if (!img) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (!img->cab || !img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  if (!path) return kErrFileName;
  if (std::string_view(path).size() > KEL_PATH_MAX) return kErrFileName;
  if (const int code = RefuseImageFile(*img, path)) return code;
  if (img->stats_done != 1) {
    if (const int code = CalVar(img)) return code;
  }
  // The histogram runs from minimum to maximum with width 1; its classes fill hist_classes and
  // hist_values.
  if (const int code = CalHistog(img, band, img->minimum[band], img->maximum[band], 1.0f, 1, 0)) {
    return code;
  }
  const int count = img->hist_classes;
  std::string text = TableHead(*img) + FormatC("%5d 1 %4d\n", count, count);
  // Reserves room for count rows of at least 27 characters each.
  text.reserve(text.size() + static_cast<std::size_t>(count) * 28);
  for (int i = 0; i < count; ++i) {
    const double x = img->hist_values[i];
    text += FormatC("%7.0f %10.3f %7.0f\n", x, x, x);
  }
  return WriteTable(path, text);
}

extern "C" int SmpReasign(ImgRecord* img, int band, const char* path) {
  return Guarded([&] { return SmpReasignBody(img, band, path); });
}

// Maps each BYTE or INTEGER value of a band through a reassignment table into REAL bands. Column 0
// makes one output band per table column; column k makes one band from column k. A value missing
// from the table keeps its own value.
static int ReasignBody(ImgRecord* img, const char* table_path, int column, int band,
                       const char* path) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  PixelType type = PixelType::kByte;
  // The type is read before the loaded check so that a REAL image is refused first. An unreadable
  // type is reported only after the name and loaded checks.
  const bool typed = ImageType(*img, type) == kOk;
  if (typed && type == PixelType::kReal) return kErrTypeNotAllowed;
  if (!path) return kErrFileName;
  if (const int code = NomOk(path)) return code;
  PassProgress progress(*img, 1);
  if (!img->loaded) return kErrImgNotLoaded;
  if (!typed) return kErrDataTypeField;
  if (band < 1 || band > img->cab->band_count) return kErrBandRange;
  if (!table_path) return kErrOpenFile;
  SmpTable table;
  if (const int code = ReadSmpTable(table_path, table)) return code;
  const int64_t values = table.values, columns = values + 1;  // the M values and the class
  // Valid columns are 0..M+1, where M + 1 is the class column.
  if (column < 0 || column > columns) return kErrCharacteristicsNumber;
  // Column 0 needs one output band per column, M + 1 in all, within kMaxBands.
  if (column == 0 && columns > kMaxBands) {
    SetErrorDetail(FormatC("la tabla tiene %lld columnas y una imagen no mas de %d bandas",
                           static_cast<long long>(columns), kMaxBands));
    return kErrBandCount;
  }
  // Column k of row r: value k (from 1) of the row, or its class column (k = M + 1) read as
  // a number.
  auto cell = [&](int64_t r, int64_t k) {
    return k < values ? table.data[static_cast<std::size_t>(r * values + k)]
                      : static_cast<float>(table.class_column[static_cast<std::size_t>(r)]);
  };

  const int bands = column == 0 ? static_cast<int>(columns) : 1;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, bands, PixelType::kReal, "REASIGNACION DE VALORES")) {
    return code;
  }
  if (const int code = RefuseTableAsOutput(out, table_path)) return code;

  // Per output band, the value every BYTE or INTEGER value becomes: the last row whose key
  // equals it, else the value itself.
  const int64_t first = type == PixelType::kByte ? 0 : -32768;
  const std::size_t size = type == PixelType::kByte ? 256 : 65536;
  std::vector<int64_t> row_of(size, -1);
  // Later rows overwrite earlier ones, so the last row with a given key wins; keys outside the
  // type's range are ignored.
  for (int64_t r = 0; r < table.rows; ++r) {
    const int64_t v = table.ids[static_cast<std::size_t>(r)] - first;
    if (v >= 0 && v < static_cast<int64_t>(size)) row_of[static_cast<std::size_t>(v)] = r;
  }
  std::vector<std::vector<float>> lookup(static_cast<std::size_t>(bands), std::vector<float>(size));
  for (int o = 0; o < bands; ++o) {
    // With column 0, band o takes zero-based column o; otherwise every output reads zero-based
    // column column - 1.
    const int64_t k = column == 0 ? o : column - 1;
    for (std::size_t v = 0; v < size; ++v) {
      const int64_t r = row_of[v];
      lookup[static_cast<std::size_t>(o)][v] =
          r < 0 ? static_cast<float>(static_cast<int64_t>(v) + first) : cell(r, k);
    }
  }
  OutputFiles& owner = out.files();
  const int list[] = {band};
  int code = StreamBands(
      *img, list, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        // The single input band is read once per chunk and looked up once for each output band.
        for (int b = 0; b < bands; ++b) {
          const float* table_b = lookup[static_cast<std::size_t>(b)].data();
          float* result = o.Data<float>(static_cast<std::size_t>(b));
          if (type == PixelType::kByte) {
            const uint8_t* v = in.Data<uint8_t>(0);
            for (std::size_t k = 0; k < in.pixels; ++k) result[k] = table_b[v[k]];
          } else {
            const int16_t* v = in.Data<int16_t>(0);
            // An int16 plus 32768 falls in 0..65535, the table's size.
            for (std::size_t k = 0; k < in.pixels; ++k) result[k] = table_b[v[k] + 32768];
          }
        }
        return kOk;
      },
      {.owner = &owner});
  if (code) return code;
  if ((code = out.WriteHeader(owner))) return code;
  return owner.Commit();
}

extern "C" int Reasign(ImgRecord* img, const char* table, int column, int band, const char* path) {
  return Guarded([&] { return ReasignBody(img, table, column, band, path); });
}
