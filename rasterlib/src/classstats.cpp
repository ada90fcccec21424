// Class statistics and confusion tables between a class image and another image of the
// same size. Pixels are counted through value -> row and value -> column tables.
#include "kel/classstats.h"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "derived.h"
#include "kel/bandbuf.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

// Frees loaded class images on every return path.
struct ImgDeleter {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
using OwnedImg = std::unique_ptr<ImgRecord, ImgDeleter>;

// The values a BYTE or INTEGER band holds, in increasing order, with the index of each
// value in that list (-1 for absent values) and the pixel count of each.
struct PresentValues {
  int64_t first = 0;            // value of index 0 of `index`: 0 or -32768
  std::vector<int32_t> index;   // per possible value
  std::vector<int64_t> values;  // present values, increasing
  std::vector<int64_t> counts;  // pixels per present value
};

// True for BYTE and INTEGER bands, and false for REAL bands or an unknown type.
bool IntegerType(const ImgRecord& img, PixelType& type) {
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) &&
         type != PixelType::kReal;
}

// Value of pixel k as a signed integer, read as an unsigned byte or as a 16-bit integer.
int64_t ValueAt(const unsigned char* raw, PixelType type, std::size_t k) {
  return type == PixelType::kByte ? static_cast<int64_t>(raw[k])
                                  : static_cast<int64_t>(reinterpret_cast<const int16_t*>(raw)[k]);
}

int FindValues(ImgRecord& img, int band, PixelType type, PresentValues& present) {
  const bool byte = type == PixelType::kByte;
  present.first = byte ? 0 : -32768;
  // A count for every possible value: 256 for BYTE and 65536 for INTEGER.
  std::vector<int64_t> by_value(byte ? 256 : 65536, 0);
  const int list[] = {band};
  const int code = StreamBands(img, list, {}, [&](const Chunk& in, OutChunk&) {
    if (byte) {
      const uint8_t* v = in.Data<uint8_t>(0);
      for (std::size_t k = 0; k < in.pixels; ++k) ++by_value[v[k]];
    } else {
      const int16_t* v = in.Data<int16_t>(0);
      // Adding 32768 maps -32768..32767 onto 0..65535.
      for (std::size_t k = 0; k < in.pixels; ++k) ++by_value[static_cast<std::size_t>(v[k] + 32768)];
    }
    return kOk;
  });
  if (code) return code;
  // Compacts the counts in increasing order of value. If only the BYTE values 3 and 7 occur,
  // index[3] is 0, index[7] is 1 and values is {3, 7}.
  present.index.assign(by_value.size(), -1);
  for (std::size_t v = 0; v < by_value.size(); ++v) {
    if (by_value[v] == 0) continue;
    present.index[v] = static_cast<int32_t>(present.values.size());
    present.values.push_back(static_cast<int64_t>(v) + present.first);
    present.counts.push_back(by_value[v]);
  }
  return kOk;
}

// Loads the class image and checks its band: 15, its load codes, 69 for a class band
// outside its bands.
int LoadClassImage(const char* class_path, int class_band, OwnedImg& out) {
  if (!class_path) return kErrFileName;
  if (const int code = NomOk(class_path)) return code;
  out.reset(SetMemImg());
  if (!out) return kErrBufferMemory;
  if (const int code = CargaImg(out.get(), class_path)) return code;
  // The class band is checked only after loading, since the band count comes from the header.
  if (class_band < 1 || class_band > out->cab->band_count) {
    SetErrorDetail(FormatC("la banda de clases %d no esta entre 1 y %d", class_band,
                           out->cab->band_count));
    return kErrRange;
  }
  return kOk;
}

// 9 when the columns differ, 10 when only the rows do.
int SameSize(const ImgRecord& a, const ImgRecord& b) {
  if (a.cab->columns != b.cab->columns) return kErrFilesField;
  if (a.cab->rows != b.cab->rows) return kErrRawsField;
  return kOk;
}

// 16 when the table to be written is a file of either image.
int RefuseInputs(const ImgRecord& a, const ImgRecord& b, const std::string& path) {
  for (const ImgRecord* img : {&a, &b}) {
    // k starts at 0, so the header is compared as well as every band file.
    for (int k = 0; k <= img->cab->band_count; ++k) {
      if (SameFile(path, FieldText(img->cab->file_names[k], kPathField))) {
        SetErrorDetail("la tabla " + path + " es un fichero de una imagen de entrada");
        return kErrOpenFile;
      }
    }
  }
  return kOk;
}

// Streams `bands` of `img` and hands each chunk the matching class values of band
// `class_band` of the class image, read from its band file at the same pixels.
template <class Visit>
int StreamWithClasses(ImgRecord& img, std::span<const int> bands, ImgRecord& classes,
                      int class_band, PixelType class_type, const Visit& visit) {
  // The class band is opened here and closed below, whatever the streaming returns.
  if (const int code = AbreBan(&classes, class_band, KEL_MODE_READ)) return code;
  const int element = PixelBytes(class_type);
  std::vector<unsigned char> class_raw;
  std::FILE* file = classes.cab->files[class_band];
  const int code = StreamBands(img, bands, {}, [&](const Chunk& in, OutChunk&) {
    class_raw.resize(in.pixels * static_cast<std::size_t>(element));
    // Both images have the same size, so the chunk's first pixel also locates the matching class
    // values.
    if (!ReadFullyAt(file, class_raw.data(), class_raw.size(), in.first_pixel * element)) {
      return static_cast<int>(kErrReadFileData);
    }
    return visit(in, class_raw.data());
  });
  const int closed = CierraBan(&classes, class_band);
  // A streaming error takes precedence over the result of the close.
  return code ? code : closed;
}

std::string TableHead(const ImgRecord& classes, std::size_t rows, std::size_t columns) {
  // The first line holds the class image's type and sensor, followed by a fixed line and then the
  // row count, column count and row count again.
  return FormatC("%s %s\n     5 100.00\n%5zu   %zu %4zu\n",
                 FieldText(classes.cab->data_type, kWordField).data(),
                 FieldText(classes.cab->sensor, kWordField).data(), rows, columns, rows);
}

int WriteTable(const std::string& path, const std::string& text) {
  OutputFiles outputs;
  // The table is written through an OutputFiles set and committed as one file.
  if (const int code = WriteOwnedFile(outputs, path, text, kErrOpenFile)) return code;
  return outputs.Commit();
}

}  // namespace
}  // namespace kel

using namespace kel;

static int ImxVarClaStatBody(ImgRecord* img, const char* class_path, int class_band,
                             const char* path, int type) {
  // type 1 gives the mean per class and band, 2 the minimum and 3 the maximum.
  if (type < 1 || type > 3) return kErrRange;
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  OwnedImg classes;
  if (const int code = LoadClassImage(class_path, class_band, classes)) return code;
  PixelType class_type;
  if (!IntegerType(*classes, class_type)) return kErrTypeNotAllowed;
  if (const int code = SameSize(*classes, *img)) return code;
  if (!path) return kErrFileName;
  if (const int code = RefuseInputs(*img, *classes, path)) return code;
  // Two progress passes: finding the classes, then accumulating. The class image reports into the
  // same window.
  PassProgress progress(*img, 2);
  classes->progress_wnd = img->progress_wnd;
  PresentValues present;
  if (const int code = FindValues(*classes, class_band, class_type, present)) return code;

  const int n = img->cab->band_count;
  const std::size_t k_count = present.values.size();
  // One cell per class and band, indexed class * n + band.
  std::vector<double> sums(k_count * static_cast<std::size_t>(n), 0.0);
  std::vector<float> minima(sums.size(), FLT_MAX), maxima(sums.size(), -FLT_MAX);
  std::vector<int> bands;
  for (int b = 1; b <= n; ++b) bands.push_back(b);
  std::vector<float> values;
  progress.BeginPass(1);
  const int code = StreamWithClasses(
      *img, bands, *classes, class_band, class_type, [&](const Chunk& in, const unsigned char* cls) {
        values.resize(in.pixels);
        for (int b = 0; b < n; ++b) {
          ElementsToFloat(in.raw[static_cast<std::size_t>(b)], in.type, in.pixels, values.data());
          for (std::size_t k = 0; k < in.pixels; ++k) {
            // Every class value was seen in the first pass, so its index in the list is found.
            const int32_t row = present.index[static_cast<std::size_t>(ValueAt(cls, class_type, k) - present.first)];
            const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(n) +
                                     static_cast<std::size_t>(b);
            const float v = values[k];
            sums[cell] += v;
            if (v < minima[cell]) minima[cell] = v;
            if (v > maxima[cell]) maxima[cell] = v;
          }
        }
        return static_cast<int>(kOk);
      });
  if (code) return code;

  std::string text = TableHead(*classes, k_count, static_cast<std::size_t>(n));
  for (std::size_t r = 0; r < k_count; ++r) {
    const long long v = present.values[r];
    text += FormatC("%5lld ", v);
    for (int b = 0; b < n; ++b) {
      const std::size_t cell = r * static_cast<std::size_t>(n) + static_cast<std::size_t>(b);
      // The mean divides by the class's pixel count, which is at least 1 for a value in the list.
      const double value = type == 1 ? sums[cell] / static_cast<double>(present.counts[r])
                           : type == 2 ? static_cast<double>(minima[cell])
                                       : static_cast<double>(maxima[cell]);
      text += FormatC(" %11.3lf", value);
    }
    text += FormatC(" %4lld \n", v);
  }
  return WriteTable(path, text);
}

extern "C" int ImxVarClaStat(ImgRecord* img, const char* class_path, int class_band,
                             const char* path, int type) {
  return Guarded([&] { return ImxVarClaStatBody(img, class_path, class_band, path, type); });
}

static int ImxConfuseBody(ImgRecord* img, const char* class_path, int class_band, int band,
                          const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  OwnedImg classes;
  if (const int code = LoadClassImage(class_path, class_band, classes)) return code;
  if (band < 1 || band > img->cab->band_count) {
    SetErrorDetail(FormatC("la banda %d no esta entre 1 y %d", band, img->cab->band_count));
    return kErrRange;
  }
  PixelType class_type, type;
  if (!IntegerType(*classes, class_type) || !IntegerType(*img, type)) return kErrTypeNotAllowed;
  if (const int code = SameSize(*classes, *img)) return code;
  if (!path) return kErrFileName;
  if (const int code = RefuseInputs(*img, *classes, path)) return code;

  // Three passes: the classes, the values of the band, then the counting.
  PassProgress progress(*img, 3);
  classes->progress_wnd = img->progress_wnd;
  PresentValues rows, columns;
  if (const int code = FindValues(*classes, class_band, class_type, rows)) return code;
  progress.BeginPass(1);
  if (const int code = FindValues(*img, band, type, columns)) return code;
  const std::size_t k_count = rows.values.size(), j_count = columns.values.size();
  // The matrix is refused beyond 2^28 cells (2 GB of counts).
  if (static_cast<long double>(k_count) * static_cast<long double>(j_count) > (1 << 28)) {
    SetErrorDetail(FormatC("%zu clases por %zu valores", k_count, j_count));
    return kErrBufferMemory;
  }
  // Row-major counts: class row r, band value column c.
  std::vector<int64_t> cells(k_count * j_count, 0);
  progress.BeginPass(2);
  const int list[] = {band};
  const int code = StreamWithClasses(
      *img, list, *classes, class_band, class_type, [&](const Chunk& in, const unsigned char* cls) {
        for (std::size_t k = 0; k < in.pixels; ++k) {
          // Both values were seen in the earlier passes, so both indices are found.
          const int32_t r = rows.index[static_cast<std::size_t>(ValueAt(cls, class_type, k) - rows.first)];
          const int32_t c = columns.index[static_cast<std::size_t>(ValueAt(in.raw[0], type, k) - columns.first)];
          ++cells[static_cast<std::size_t>(r) * j_count + static_cast<std::size_t>(c)];
        }
        return static_cast<int>(kOk);
      });
  if (code) return code;

  std::string text = TableHead(*classes, k_count, j_count);
  for (std::size_t r = 0; r < k_count; ++r) {
    const long long v = rows.values[r];
    text += FormatC("%5lld ", v);
    // Each cell is a percentage of the class's pixels, so a row sums to 100. For example, 50 of a
    // class's 200 pixels with one value give 25.000.
    const double total = static_cast<double>(rows.counts[r]);
    for (std::size_t c = 0; c < j_count; ++c) {
      text += FormatC(" %11.3f", 100.0 * static_cast<double>(cells[r * j_count + c]) / total);
    }
    text += FormatC(" %4lld \n", v);
  }
  return WriteTable(path, text);
}

extern "C" int ImxConfuse(ImgRecord* img, const char* class_path, int class_band, int band,
                          const char* path) {
  return Guarded([&] { return ImxConfuseBody(img, class_path, class_band, band, path); });
}
