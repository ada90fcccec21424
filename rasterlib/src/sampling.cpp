// The two systematic samplers: the mode sampler (one representative pixel per window)
// and the mean/deviation sampler, with the point files of their sample positions.
#include "kel/sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/stream.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {

// Percentage of the image area covered by sample windows, truncated: Count() x 100 x side x side /
// (rows x columns), computed in 128 bits. For example, 81 windows of side 3 on a 100 x 100 image
// give 81 x 100 x 9 / 10000 = 72. An empty image gives 0, and the result is clamped to INT64_MAX.
int64_t SampleGrid::Percentage() const {
  const auto area = static_cast<unsigned __int128>(rows) * static_cast<unsigned __int128>(columns);
  if (area == 0) return 0;
  const unsigned __int128 covered = static_cast<unsigned __int128>(Count()) * 100u *
                                    static_cast<unsigned __int128>(side) *
                                    static_cast<unsigned __int128>(side);
  const unsigned __int128 percent = covered / area;
  return percent > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX
                                                            : static_cast<int64_t>(percent);
}

// The ring holds min(side, rows) image rows, at least 1, for every band, and the window holds
// bands x side x side bytes. The first grid row and, in VisitGridRow, the first grid column are at
// step, not 0.
GridWindows::GridWindows(const SampleGrid& grid, int bands)
    : grid_(grid),
      bands_(bands),
      ring_rows_(std::max<int64_t>(1, std::min(grid.side, grid.rows))),
      next_grid_row_(grid.step) {
  ring_.resize(static_cast<std::size_t>(ring_rows_ * bands_ * grid_.columns));
  window_.resize(static_cast<std::size_t>(bands_ * grid_.side * grid_.side));
}

// Uses the same sizes as the constructor, summed in long double so that a huge grid is clamped to
// INT64_MAX instead of overflowing; CheckBuffers uses it before any GridWindows is built.
int64_t GridWindows::BufferBytes(const SampleGrid& grid, int bands) {
  const int64_t ring = std::max<int64_t>(1, std::min(grid.side, grid.rows));
  const long double bytes = static_cast<long double>(bands) *
                            (static_cast<long double>(ring) * grid.columns +
                             static_cast<long double>(grid.side) * grid.side);
  return bytes > 9.0e18L ? INT64_MAX : static_cast<int64_t>(bytes);
}

// Rows must arrive in order from 0. Row r goes to ring slot r % ring_rows_, where each band's row
// follows the previous band's. Because the ring holds side rows, every row a pending window needs
// is still present when that window is visited.
int GridWindows::AddRow(int64_t row, std::span<const uint8_t* const> band_rows,
                        const Visit& visit) {
  const auto columns = static_cast<std::size_t>(grid_.columns);
  uint8_t* slot = ring_.data() + static_cast<std::size_t>((row % ring_rows_) * bands_) * columns;
  for (int b = 0; b < bands_; ++b) {
    std::memcpy(slot + static_cast<std::size_t>(b) * columns, band_rows[static_cast<std::size_t>(b)], columns);
  }
  // A grid row is complete once its window's last row inside the image has arrived.
  const int64_t half = grid_.side / 2;
  // With side 5 (half 2), grid row 4 needs image rows 2..6, so it is visited when row 6 arrives.
  // Near the last image row the bound is clipped, so several grid rows can complete on one
  // arriving row, which is why this is a loop.
  while (next_grid_row_ < grid_.rows &&
         std::min(next_grid_row_ - half + grid_.side - 1, grid_.rows - 1) <= row) {
    if (const int code = VisitGridRow(next_grid_row_, visit)) return code;
    next_grid_row_ += grid_.step;
  }
  return kOk;
}

// Fills the window band by band, then row by row, with side bytes per row, for each grid column
// step, 2 x step, and so on below the column count. A nonzero code from visit stops the scan and
// is returned.
int GridWindows::VisitGridRow(int64_t row, const Visit& visit) {
  const int64_t w = grid_.side, half = w / 2;
  const auto columns = static_cast<std::size_t>(grid_.columns);
  for (int64_t c = grid_.step; c < grid_.columns; c += grid_.step) {
    // Positions outside the image are 0; the rest comes from the rolling rows.
    const int64_t first = c - half, last = c - half + w - 1;
    const int64_t from = std::max<int64_t>(first, 0), to = std::min(last, grid_.columns - 1);
    for (int b = 0; b < bands_; ++b) {
      for (int64_t i = 0; i < w; ++i) {
        uint8_t* out = window_.data() + static_cast<std::size_t>((b * w + i) * w);
        const int64_t r = row - half + i;
        if (r < 0 || r >= grid_.rows || to < from) {
          std::memset(out, 0, static_cast<std::size_t>(w));
          continue;
        }
        const uint8_t* source = ring_.data() +
                                static_cast<std::size_t>((r % ring_rows_) * bands_ + b) * columns;
        // For side 5 at column 1: first = -1, last = 3, from = 0 and to = 3, so 1 leading zero and
        // 4 copied bytes, and no trailing zeros are written.
        std::memset(out, 0, static_cast<std::size_t>(from - first));
        std::memcpy(out + (from - first), source + from, static_cast<std::size_t>(to - from + 1));
        std::memset(out + (to - first + 1), 0, static_cast<std::size_t>(last - to));
      }
    }
    if (const int code = visit(c, row, window_.data())) return code;
  }
  return kOk;
}

namespace {

// n x sum of squares - sum^2: n^2 times the population variance, exact.
__int128 ScaledVariance(const uint8_t* values, int64_t n, int64_t& sum) {
  int64_t s = 0;
  __int128 q = 0;
  for (int64_t k = 0; k < n; ++k) {
    s += values[k];
    q += static_cast<int64_t>(values[k]) * values[k];
  }
  sum = s;
  // For the values {1, 3}: n = 2, s = 4 and q = 10, so d = 20 - 16 = 4, which is 2 squared times
  // the variance 1.
  const __int128 d = static_cast<__int128>(n) * q - static_cast<__int128>(s) * s;
  return d > 0 ? d : 0;
}

}  // namespace

// Gives the population mean sum / n and the standard deviation sqrt(d) / n; for {1, 3} these are 2
// and 1. n must be positive, which CheckSampler ensures through side >= 1.
void WindowMoments(const uint8_t* values, int64_t n, double& mean, double& sigma) {
  int64_t sum = 0;
  const __int128 d = ScaledVariance(values, n, sum);
  mean = static_cast<double>(sum) / static_cast<double>(n);
  sigma = std::sqrt(static_cast<double>(d)) / static_cast<double>(n);
}

// Returns a position in the side x side window. It is taken from the band with the largest
// variance (the earliest band on ties, since high_d starts at -1 and only a strictly greater value
// replaces it), as the pixel with the most values within ±t of its own. The smallest band variance
// sets t.
int64_t ModalPosition(const uint8_t* window, int bands, int64_t side) {
  const int64_t n = side * side;
  int high = 0, low = 0;
  __int128 high_d = -1, low_d = 0;
  bool low_set = false;
  for (int b = 0; b < bands; ++b) {
    int64_t sum = 0;
    const __int128 d = ScaledVariance(window + b * n, n, sum);
    if (d > high_d) high_d = d, high = b;
    if (!low_set || d < low_d) low_d = d, low = b, low_set = true;
  }
  // |a - b| <= sigma_L for integers a, b is |a - b| <= t, the largest t with
  // t^2 n^2 <= n^2 sigma_L^2, computed exactly.
  int t = 0;
  const __int128 n2 = static_cast<__int128>(n) * n;
  while (t < 255 && static_cast<__int128>(t + 1) * (t + 1) * n2 <= low_d) ++t;
  (void)low;
  const uint8_t* h = window + high * n;
  // Prefix counts let near[v] count the values in [v - t, v + t], clipped to 0..255, with one
  // subtraction each.
  std::array<int64_t, 257> cumulative{};  // cumulative[v + 1] = values <= v
  for (int64_t k = 0; k < n; ++k) ++cumulative[static_cast<std::size_t>(h[k]) + 1];
  for (std::size_t v = 1; v < cumulative.size(); ++v) cumulative[v] += cumulative[v - 1];
  std::array<int64_t, 256> near{};
  for (int v = 0; v < 256; ++v) {
    const int lo = std::max(0, v - t), hi = std::min(255, v + t);
    near[static_cast<std::size_t>(v)] = cumulative[static_cast<std::size_t>(hi) + 1] -
                                        cumulative[static_cast<std::size_t>(lo)];
  }
  // best_count starts at -1, so the first pixel is always a candidate, and a strict comparison
  // keeps the earliest pixel on ties.
  int64_t best = 0, best_count = -1;
  for (int64_t k = 0; k < n; ++k) {
    if (near[h[k]] > best_count) best_count = near[h[k]], best = k;
  }
  return best;
}

// Writes three lines: "MODA" and the sensor; the side and the percentage, printed with two
// decimals; then the sample count, bands and classes.
std::string ModeTableHeader(const char* sensor, int64_t side, int64_t percentage,
                            int64_t samples, int bands, int classes) {
  return FormatC("MODA %s\n%4lld %5.2f\n%4lld %4d %d\n", sensor, static_cast<long long>(side),
                 static_cast<double>(percentage), static_cast<long long>(samples), bands, classes);
}

// A row holds the sample number, one value per band and the class.
std::string ModeTableRow(int64_t number, std::span<const int> values, int cls) {
  std::string row = FormatC("%6lld ", static_cast<long long>(number));
  for (int v : values) row += FormatC("%5d ", v);
  row += FormatC("%d\n", cls);
  return row;
}

// Writes the reference-system word, then the x range, the y range and the cell sizes, three
// decimals each; leading_blank puts a space before the word.
std::string PointFileHeader(const CabRecord& cab, bool leading_blank) {
  return FormatC(leading_blank ? " %s\n" : "%s\n", FieldText(cab.ref_system, kWordField).data()) +
         FormatC("%12.3lf %12.3lf\n%12.3lf %12.3lf\n%12.3lf %12.3lf\n", cab.min_x, cab.max_x,
                 cab.min_y, cab.max_y, cab.cell_x, cab.cell_y);
}

// A column and row map to map coordinates with y counted up from the bottom: with min_y 0, cell_y
// 30 and 100 rows, row 10 gives y = 30 x 90 = 2700. Each entry is two lines, the number with " 1"
// and then the coordinates with 0.000.
std::string PointEntry(int64_t number, const CabRecord& cab, int64_t column, int64_t row) {
  const double x = cab.cell_x * static_cast<double>(column) + cab.min_x;
  const double y = cab.cell_y * static_cast<double>(cab.rows - row) + cab.min_y;
  return FormatC("%6lld  1\n%13.3lf %13.3lf  0.000\n", static_cast<long long>(number), x, y);
}

namespace {

// Checks shared by both samplers, after the progress run has started.
int CheckSampler(const ImgRecord* img, int step, int side) {
  // Only byte images can be sampled, and step and side must both be at least 1.
  if (!img->cab || !img->loaded) return kErrImgNotLoaded;
  PixelType type;
  if (!PixelTypeFromName(FieldText(img->cab->data_type, kWordField), type) ||
      type != PixelType::kByte) {
    return kErrTypeNotAllowed;
  }
  if (step < 1 || side < 1) {
    SetErrorDetail(FormatC("el paso (%d) y la ventana (%d) deben ser 1 o mas", step, side));
    return kErrRange;
  }
  return kOk;
}

// The band-file prefix of the output path, and a refusal of any output name that is the
// image's header or one of its band files.
int SamplerOutputs(const ImgRecord& img, const char* path, std::initializer_list<const char*> suffixes,
                   std::vector<std::string>& names) {
  // Names follow the order of the suffixes, which the callers index by position. Each name is
  // checked against the header file (slot 0) and every band file 1..band_count.
  if (!path) return kErrFileName;
  char prefix[kPathField];
  if (const int code = ExtPrefi(path, prefix)) return code;
  names.clear();
  for (const char* suffix : suffixes) {
    names.push_back(std::string(prefix) + suffix);
    const std::string& name = names.back();
    bool input = SameFile(name, FieldText(img.cab->file_names[0], kPathField));
    for (int b = 1; b <= img.cab->band_count && !input; ++b) {
      input = SameFile(name, FieldText(img.cab->file_names[b], kPathField));
    }
    if (input) {
      SetErrorDetail("la salida " + name + " es un fichero de la imagen de entrada");
      return kErrOpenFile;
    }
  }
  return kOk;
}

int CheckBuffers(const SampleGrid& grid, int bands) {
  // The rolling rows and one window must fit in a working buffer of 1 GB.
  return GridWindows::BufferBytes(grid, bands) > (int64_t{1} << 30) ? kErrBufferMemory : kOk;
}

// True only when every byte was written.
bool Put(std::FILE* f, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

// Streams every band of the image through the grid windows.
int SampleImage(ImgRecord& img, const SampleGrid& grid, const GridWindows::Visit& visit) {
  // Bands 1..band_count are streamed. Each chunk is taken as whole rows, starting at row
  // first_pixel / columns, and its rows are fed to AddRow in order.
  const int bands = img.cab->band_count;
  std::vector<int> list;
  for (int b = 1; b <= bands; ++b) list.push_back(b);
  GridWindows windows(grid, bands);
  std::vector<const uint8_t*> rows(static_cast<std::size_t>(bands));
  return StreamBands(img, list, {}, [&](const Chunk& in, OutChunk&) {
    const int64_t first_row = in.first_pixel / in.columns;
    const auto count = static_cast<int64_t>(in.pixels) / in.columns;
    for (int64_t r = 0; r < count; ++r) {
      for (int b = 0; b < bands; ++b) {
        rows[static_cast<std::size_t>(b)] =
            in.Data<uint8_t>(static_cast<std::size_t>(b)) + r * in.columns;
      }
      if (const int code = windows.AddRow(first_row + r, rows, visit)) return code;
    }
    return static_cast<int>(kOk);
  });
}

// Reads a text file line by line (LF or CR LF), without holding it whole.
class LineFile {
 public:
  explicit LineFile(const std::string& path) : file_(OpenForReading(path)) {}
  bool ok() const { return file_ != nullptr; }
  // The next line without its end; false at the end of the file or on an error.
  bool Next(std::string& line) {
    line.clear();
    int c;
    bool any = false;
    // A last line without LF still counts, and only a trailing CR is removed; an empty read at end
    // of file returns false.
    while ((c = std::getc(file_.get())) != EOF) {
      any = true;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any && !std::ferror(file_.get());
  }

 private:
  File file_;
};

// The rewrite of the work files without the all-zero samples.
int DropZeroSamples(const std::string& stm, const std::string& rtm, const std::string& smp,
                    const std::string& dbv) {
  // Reads the mode table and the point file in step and writes the final table and point file
  // without the samples whose band values are all 0, numbering the kept samples from 1.
  LineFile table(stm), points(rtm);
  if (!table.ok() || !points.ok()) return kErrOpenFile;
  OutputFiles outputs;
  File out_table = outputs.Create(smp);
  File out_points = outputs.Create(dbv);
  if (!out_table || !out_points) return kErrOpenFile;

  std::string line1, line2, line3;
  if (!table.Next(line1) || !table.Next(line2) || !table.Next(line3)) return kErrReadFileData;
  TokenReader counts(line3);
  int64_t total = 0, bands = 0;
  std::string_view classes;
  if (!counts.Int(total) || !counts.Int(bands) || !counts.Word(classes) || total < 0 ||
      bands < 1 || bands > kMaxBands) {
    return kErrReadFileData;
  }
  std::string point_header, line;
  // The four header lines written by PointFileHeader are copied verbatim.
  for (int k = 0; k < 4; ++k) {
    if (!points.Next(line)) return kErrReadFileData;
    point_header += line + "\n";
  }
  if (!Put(out_points.get(), point_header)) return kErrWriteFile;

  // Line 3 states how many samples are kept, known only at the end: the table's rows go
  // to a second temporary first and are appended after the three header lines.
  std::string body_path;
  const int fd = CreateTemporaryBeside(smp, body_path);
  if (fd < 0) return kErrOpenFile;
  // Forget removes the body temporary on every return, including success, once its rows have been
  // copied.
  File body(fdopen(fd, "w+b"));
  struct Forget {
    std::string path;
    ~Forget() {
      RemoveFile(path);
      ForgetTemporary(path);
    }
  } forget{body_path};
  if (!body) return kErrOpenFile;

  int64_t kept = 0;
  std::vector<int64_t> values(static_cast<std::size_t>(bands));
  for (int64_t s = 0; s < total; ++s) {
    std::string row, entry, position;
    // Each sample is one table row and two point lines, the numbered entry and its coordinates, as
    // PointEntry writes them.
    if (!table.Next(row) || !points.Next(entry) || !points.Next(position)) return kErrReadFileData;
    TokenReader tokens(row);
    int64_t number;
    if (!tokens.Int(number)) return kErrReadFileData;
    bool all_zero = true;
    for (auto& v : values) {
      if (!tokens.Int(v)) return kErrReadFileData;
      all_zero = all_zero && v == 0;
    }
    std::string_view cls, count_word;
    TokenReader entry_tokens(entry);
    // Rows are fully parsed even when dropped, so a malformed row is reported rather than skipped.
    if (!tokens.Word(cls) || !entry_tokens.Int(number) || !entry_tokens.Word(count_word)) {
      return kErrReadFileData;
    }
    if (all_zero) continue;
    ++kept;
    std::string out = FormatC("%lld ", static_cast<long long>(kept));
    for (int64_t v : values) out += FormatC("%lld ", static_cast<long long>(v));
    out += std::string(cls) + " \n ";
    if (!Put(body.get(), out)) return kErrWriteFile;
    if (!Put(out_points.get(), FormatC("%lld ", static_cast<long long>(kept)) +
                                   std::string(count_word) + "\n" + position + "\n")) {
      return kErrWriteFile;
    }
  }
  // The point file ends with the same "0  0" line that the sampler writes.
  if (!Put(out_points.get(), "0  0\n")) return kErrWriteFile;

  TokenReader line3_tokens(line3);
  std::string_view first, second;
  line3_tokens.Word(first);
  line3_tokens.Word(second);
  if (!Put(out_table.get(), line1 + "\n" + line2 + "\n" +
                                FormatC("%lld ", static_cast<long long>(kept)) +
                                std::string(second) + " " + std::string(classes) + "\n")) {
    return kErrWriteFile;
  }
  // The body is flushed and rewound so that its rows can be appended after the three header lines.
  if (std::fflush(body.get()) != 0 || std::fseek(body.get(), 0, SEEK_SET) != 0) return kErrWriteFile;
  std::array<char, 1 << 16> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), body.get())) > 0) {
    if (std::fwrite(buffer.data(), 1, n, out_table.get()) != n) return kErrWriteFile;
  }
  if (std::ferror(body.get())) return kErrReadFileData;
  if (!CloseChecked(out_table) || !CloseChecked(out_points)) return kErrCloseFile;
  // The outputs are committed only after both files have closed without error.
  return outputs.Commit();
}

}  // namespace
}  // namespace kel

using namespace kel;

// Writes a .STM table and a .RTM point file as work files. With keep_zeros they are renamed to
// .SMP and .DBV; otherwise they are filtered into those files and then deleted.
static int MuesModaBody(ImgRecord* img, int step, int side, const char* path, int keep_zeros) {
  if (!img) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);  // 1026 now, 1027 on every exit
  if (const int code = CheckSampler(img, step, side)) return code;
  std::vector<std::string> names;
  if (const int code = SamplerOutputs(*img, path, {".STM", ".RTM", ".SMP", ".DBV"}, names)) {
    return code;
  }
  const CabRecord& cab = *img->cab;
  // The windows are streamed only after the buffer-size check, so the ring and window never exceed
  // 1 GB.
  const SampleGrid grid{cab.columns, cab.rows, step, side};
  const int bands = cab.band_count;
  if (const int code = CheckBuffers(grid, bands)) return code;

  OutputFiles work;
  File table = work.Create(names[0]);
  File points = work.Create(names[1]);
  if (!table || !points) return kErrOpenFile;
  // The table declares one class, and every row below is written with class 1.
  if (!Put(table.get(), ModeTableHeader(FieldText(cab.sensor, kWordField).data(), side,
                                        grid.Percentage(), grid.Count(), bands, 1)) ||
      !Put(points.get(), PointFileHeader(cab, true))) {
    return kErrWriteFile;
  }
  int64_t number = 0;
  std::vector<int> values(static_cast<std::size_t>(bands));
  const int64_t n = static_cast<int64_t>(side) * side;
  // Each band's value is taken at the one modal position found in the highest-variance band, so a
  // sample is a real pixel rather than a per-band mix.
  int code = SampleImage(*img, grid, [&](int64_t column, int64_t row, const uint8_t* window) {
    const int64_t m = ModalPosition(window, bands, side);
    for (int b = 0; b < bands; ++b) values[static_cast<std::size_t>(b)] = window[b * n + m];
    ++number;
    if (!Put(table.get(), ModeTableRow(number, values, 1)) ||
        !Put(points.get(), PointEntry(number, cab, column, row))) {
      return static_cast<int>(kErrWriteFile);
    }
    return static_cast<int>(kOk);
  });
  if (code) return code;
  if (!Put(points.get(), "0  0\n")) return kErrWriteFile;
  if (!CloseChecked(table) || !CloseChecked(points)) return kErrCloseFile;
  if ((code = work.Commit())) return code;

  // Keeping zero samples needs no rewrite, so the work files become the outputs directly.
  if (keep_zeros) {
    // Each work file replaces its target in one rename; a failure keeps the work file.
    for (int k = 0; k < 2; ++k) {
      std::error_code ec;
      std::filesystem::rename(NativePath(names[k]), NativePath(names[k + 2]), ec);
      if (ec) {
        SetErrorDetail("no se puede renombrar " + names[k] + " como " + names[k + 2]);
        return kErrDeleteFile;
      }
      NoteWritten(names[k + 2]);
    }
    return kOk;
  }
  // The work files stay until the table and the point file are complete.
  if ((code = DropZeroSamples(names[0], names[1], names[2], names[3]))) return code;
  // The work files are deleted only after DropZeroSamples has committed both outputs.
  for (int k = 0; k < 2; ++k) {
    if (!RemoveFile(names[k])) {
      SetErrorDetail("no se puede borrar " + names[k]);
      return kErrDeleteFile;
    }
  }
  return kOk;
}

extern "C" int MuesModa(ImgRecord* img, int step, int side, const char* path, int keep_zeros) {
  return Guarded([&] { return MuesModaBody(img, step, side, path, keep_zeros); });
}

static int MuesDestipBody(ImgRecord* img, int step, int side, const char* path) {
  if (!img) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (const int code = CheckSampler(img, step, side)) return code;
  std::vector<std::string> names;
  if (const int code = SamplerOutputs(*img, path, {".SMP", ".DES", ".DBV"}, names)) return code;
  const CabRecord& cab = *img->cab;
  const SampleGrid grid{cab.columns, cab.rows, step, side};
  const int bands = cab.band_count;
  if (const int code = CheckBuffers(grid, bands)) return code;

  OutputFiles outputs;
  File means = outputs.Create(names[0]);
  File deviations = outputs.Create(names[1]);
  File points = outputs.Create(names[2]);
  if (!means || !deviations || !points) return kErrOpenFile;
  const char* sensor = FieldText(cab.sensor, kWordField).data();
  const std::string lines23 = FormatC("%4d %5.2f\n%4lld %4d 1\n", side,
                                      static_cast<double>(grid.Percentage()),
                                      static_cast<long long>(grid.Count()), bands);
  if (!Put(means.get(), FormatC("MEDIA %s\n", sensor) + lines23) ||
      !Put(deviations.get(), FormatC("DESV.TIPICA %s\n", sensor) + lines23) ||
      !Put(points.get(), PointFileHeader(cab, false))) {
    return kErrWriteFile;
  }
  int64_t number = 0;
  const int64_t n = static_cast<int64_t>(side) * side;
  // Each window yields one row in each table, holding one mean and one deviation per band with
  // three decimals, followed by class 1.
  int code = SampleImage(*img, grid, [&](int64_t column, int64_t row, const uint8_t* window) {
    ++number;
    std::string mean_row = FormatC("%6lld ", static_cast<long long>(number));
    std::string sigma_row = mean_row;
    for (int b = 0; b < bands; ++b) {
      double mean, sigma;
      WindowMoments(window + b * n, n, mean, sigma);
      mean_row += FormatC("%7.3f ", mean);
      sigma_row += FormatC("%7.3lf ", sigma);
    }
    mean_row += "1\n";
    sigma_row += "1\n";
    if (!Put(means.get(), mean_row) || !Put(deviations.get(), sigma_row) ||
        !Put(points.get(), PointEntry(number, cab, column, row))) {
      return static_cast<int>(kErrWriteFile);
    }
    return static_cast<int>(kOk);
  });
  if (code) return code;
  // The point file ends with the terminator line only after every window has been written.
  if (!Put(points.get(), "0 0\n")) return kErrWriteFile;
  if (!CloseChecked(means) || !CloseChecked(deviations) || !CloseChecked(points)) {
    return kErrCloseFile;
  }
  return outputs.Commit();
}

extern "C" int MuesDestip(ImgRecord* img, int step, int side, const char* path) {
  return Guarded([&] { return MuesDestipBody(img, step, side, path); });
}
