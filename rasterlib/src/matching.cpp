// Window correlation matching between BYTE bands.
#include "kel/matching.h"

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
#include "kel/sampling.h"
#include "kel/stream.h"
#include "kel/text.h"

namespace kel {
namespace {

// Standard deviations below this are raised to it before dividing, so a flat window still gives a
// finite rho.
constexpr double kSigmaFloor = 0.00001;
// The starting best rho: a candidate must beat it to be chosen, and refinement runs only when one
// did.
constexpr double kRhoBound = 0.000001;

// A whole BYTE band in memory; positions outside it read 0.
struct Band {
  int64_t columns = 0;
  int64_t rows = 0;
  std::vector<uint8_t> data;

  // Any position outside the band reads 0.
  uint8_t At(int64_t c, int64_t r) const {
    if (c < 0 || r < 0 || c >= columns || r >= rows) return 0;
    return data[static_cast<std::size_t>(r * columns + c)];
  }
  // Copies the width x height block whose top-left pixel is (c0, r0) into `out`, zeros
  // outside the band.
  void Block(int64_t c0, int64_t r0, int64_t width, int64_t height, uint8_t* out) const {
    // The block is cleared first; then only the columns and rows inside the band are copied. For
    // c0 = -2, width 5 and 10 columns, x0 = 0 and x1 = 3, so three bytes land at offset 2 of each
    // row. With no column overlap the block stays all zero.
    std::memset(out, 0, static_cast<std::size_t>(width * height));
    const int64_t x0 = std::max<int64_t>(c0, 0), x1 = std::min(c0 + width, columns);
    if (x0 >= x1) return;
    for (int64_t y = std::max<int64_t>(r0, 0); y < std::min(r0 + height, rows); ++y) {
      std::memcpy(out + (y - r0) * width + (x0 - c0), data.data() + y * columns + x0,
                  static_cast<std::size_t>(x1 - x0));
    }
  }
};

// Loads the whole band file_names[band] from offset 0 into memory; the file must hold at least
// columns x rows bytes.
int ReadBand(const ImgRecord& img, int band, Band& out) {
  out.columns = img.cab->columns;
  out.rows = img.cab->rows;
  const std::string path(FieldText(img.cab->file_names[band], kPathField));
  File file = OpenForReading(path);
  if (!file) {
    SetErrorDetail("no se puede abrir la banda " + path);
    return kErrOpenBandRead;
  }
  out.data.resize(static_cast<std::size_t>(out.columns * out.rows));
  if (!out.data.empty() && !ReadFullyAt(file.get(), out.data.data(), out.data.size(), 0)) {
    SetErrorDetail("la banda " + path + " es mas corta que la imagen");
    return kErrReadFileData;
  }
  return kOk;
}

// Window side w, search half-widths hx and hy in pixels, minimum contrast s and minimum
// correlation q, as Matcher and Match::Accepted use them.
struct SearchParams {
  int64_t w = 1;
  int64_t hx = 1;
  int64_t hy = 0;
  double s = 1;
  double q = 1;
  bool refine = true;
};

// The best candidate of one search. It holds its rho, the reference window's standard deviation,
// and the integer offset (i, j) from the search centre. When refinement runs, it also holds a
// fractional correction.
struct Match {
  double rho = kRhoBound;
  double sigma_a = 0;
  int64_t i = 0;  // best offset
  int64_t j = 0;
  double di = 0;  // refinement of the offset
  double dj = 0;

  // A match counts only when it is correlated enough and the reference window has enough contrast.
  bool Accepted(const SearchParams& p) const { return rho >= p.q && sigma_a >= p.s; }
};

// The matcher's work arrays, reused from point to point.
class Matcher {
 public:
  // Sizes the work arrays once. The search area of B is (2hx + w) x (2hy + w) pixels and holds
  // (2hx + 1) x (2hy + 1) candidate windows: for w = 5, hx = 3, hy = 1, that is 11 x 7 pixels and
  // 7 x 3 candidates. The summed-area tables have one extra first row and column that Run never
  // writes, so they stay zero.
  explicit Matcher(const SearchParams& p)
      : p_(p),
        width_(2 * p.hx + p.w),
        height_(2 * p.hy + p.w),
        reference_(static_cast<std::size_t>(p.w * p.w)),
        area_(static_cast<std::size_t>(width_ * height_)),
        sum_(static_cast<std::size_t>((width_ + 1) * (height_ + 1))),
        sum2_(sum_.size()),
        products_(static_cast<std::size_t>(2 * p.hx + 1)),
        rho_(static_cast<std::size_t>((2 * p.hx + 1) * (2 * p.hy + 1))) {}

  // The reference window around (c, r) of A searched for around (cx, cy) of B.
  Match Run(const Band& a, int64_t c, int64_t r, const Band& b, int64_t cx, int64_t cy) {
    // half = w / 2 centres an odd window on (c, r); for w = 4 the window covers c - 2 to c + 1.
    const int64_t w = p_.w, half = w / 2, n = w * w;
    a.Block(c - half, r - half, w, w, reference_.data());
    int64_t sa = 0, saa = 0;
    for (uint8_t v : reference_) {
      sa += v;
      saa += static_cast<int64_t>(v) * v;
    }
    // na is n squared times the variance, so sqrt(na) / n is the population standard deviation. A
    // window of one repeated value gives 0 and fails any contrast of 1 or more.
    const int64_t na = n * saa - sa * sa;
    Match best;
    best.sigma_a = std::sqrt(static_cast<double>(na)) / static_cast<double>(n);
    const double sigma_a = std::max(best.sigma_a, kSigmaFloor);

    // The search area of B and its summed-area tables of values and squares.
    b.Block(cx - p_.hx - half, cy - p_.hy - half, width_, height_, area_.data());
    const int64_t stride = width_ + 1;
    for (int64_t y = 0; y < height_; ++y) {
      int64_t row = 0, row2 = 0;
      for (int64_t x = 0; x < width_; ++x) {
        const int64_t v = area_[static_cast<std::size_t>(y * width_ + x)];
        row += v;
        row2 += v * v;
        // Each entry is the entry above plus this row's running sum up to x, giving the total of
        // the rectangle from the area's corner.
        sum_[static_cast<std::size_t>((y + 1) * stride + x + 1)] =
            sum_[static_cast<std::size_t>(y * stride + x + 1)] + row;
        sum2_[static_cast<std::size_t>((y + 1) * stride + x + 1)] =
            sum2_[static_cast<std::size_t>(y * stride + x + 1)] + row2;
      }
    }
    // The area starts hx + half columns left of and hy + half rows above the centre. The window at
    // area position (ii, jj) is therefore the candidate with offset (ii - hx, jj - hy).
    const int64_t candidates_x = 2 * p_.hx + 1;
    for (int64_t jj = 0; jj <= 2 * p_.hy; ++jj) {
      // Sum of a x b for every candidate of this row at once, window pixel by window pixel.
      std::fill(products_.begin(), products_.end(), 0);
      int32_t* products = products_.data();
      for (int64_t u = 0; u < w; ++u) {
        const uint8_t* area_row = area_.data() + (jj + u) * width_;
        const uint8_t* reference_row = reference_.data() + u * w;
        for (int64_t v = 0; v < w; ++v) {
          const int32_t value = reference_row[v];
          // Zero reference pixels add nothing and are skipped.
          if (value == 0) continue;
          const uint8_t* candidate = area_row + v;
          // int32 is enough because every caller caps w at 100: 100 x 100 x 255 x 255 =
          // 650,250,000, below 2^31.
          for (int64_t k = 0; k < candidates_x; ++k) products[k] += value * candidate[k];
        }
      }
      for (int64_t ii = 0; ii < candidates_x; ++ii) {
        const std::size_t top = static_cast<std::size_t>(jj * stride + ii);
        const std::size_t bottom = static_cast<std::size_t>((jj + w) * stride + ii);
        const std::size_t right = static_cast<std::size_t>(w);
        // The window sums of B come from the four corners of the summed-area tables; the window's
        // right edge lies w entries right of its left edge.
        const int64_t sb = sum_[bottom + right] - sum_[bottom] - sum_[top + right] + sum_[top];
        const int64_t sbb =
            sum2_[bottom + right] - sum2_[bottom] - sum2_[top + right] + sum2_[top];
        const int64_t nb = n * sbb - sb * sb;
        // nab is n squared times the covariance.
        const int64_t nab = n * static_cast<int64_t>(products[ii]) - sa * sb;
        const double sigma_b =
            std::max(std::sqrt(static_cast<double>(nb)) / static_cast<double>(n), kSigmaFloor);
        // The covariance is taken as an absolute value, so a strong inverse match scores as high
        // as a direct one. A flat B window gives nab = 0 and rho = 0.
        const double covariance =
            std::fabs(static_cast<double>(nab)) / static_cast<double>(n) / static_cast<double>(n);
        const double rho = covariance / (sigma_a * sigma_b);
        rho_[static_cast<std::size_t>(jj * candidates_x + ii)] = rho;
        // The first candidate in search order wins a tie.
        if (rho > best.rho) {
          best.rho = rho;
          best.i = ii - p_.hx;
          best.j = jj - p_.hy;
        }
      }
    }
    // Runs only when some candidate beat kRhoBound, so rho_ holds this run's values around the
    // best.
    if (p_.refine && best.rho > kRhoBound) {
      // A damped step toward the higher neighbour, on an axis whose both neighbours were
      // searched.
      const int64_t ii = best.i + p_.hx, jj = best.j + p_.hy;
      auto at = [&](int64_t y, int64_t x) {
        return rho_[static_cast<std::size_t>(y * candidates_x + x)];
      };
      if (best.j > -p_.hy && best.j < p_.hy) {
        best.dj = (at(jj + 1, ii) - at(jj - 1, ii)) / (2 * best.rho);
      }
      if (best.i > -p_.hx && best.i < p_.hx) {
        // The step is the difference of the two neighbouring rho values over twice the best rho.
        // Left 0.80, best 0.90 and right 0.86 give di = 0.06 / 1.8 ≈ 0.033. With hy = 0, j is
        // never refined.
        best.di = (at(jj, ii + 1) - at(jj, ii - 1)) / (2 * best.rho);
      }
    }
    return best;
  }

 private:
  SearchParams p_;
  int64_t width_, height_;
  std::vector<uint8_t> reference_;
  std::vector<uint8_t> area_;
  std::vector<int64_t> sum_, sum2_;
  std::vector<int32_t> products_;
  std::vector<double> rho_;
};

// Turns a pixel position into map coordinates, with rows counted down from the top. Row 0 maps to
// min_y + rows x cell_y, and row = rows maps to min_y. The third value is written as 0.000.
std::string Vertex(const CabRecord& cab, double column, double row) {
  const double x = column * cab.cell_x + cab.min_x;
  const double y = (static_cast<double>(cab.rows) - row) * cab.cell_y + cab.min_y;
  return FormatC("%12.3lf %12.3lf  0.000\n", x, y);
}

bool IsByte(const ImgRecord& img) {
  PixelType type;
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) &&
         type == PixelType::kByte;
}

// Rejects a missing or unloaded image and a band outside 1..band_count.
int CheckImage(const ImgRecord* img, int band) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img->cab->band_count) {
    SetErrorDetail(FormatC("la banda %d no esta entre 1 y %d", band, img->cab->band_count));
    return kErrRange;
  }
  return kOk;
}

int RangeError(const char* what) {
  SetErrorDetail(what);
  return kErrRange;
}

int CheckThresholds(double s, double q) {
  // The negated comparisons also reject NaN.
  if (!(s >= 1 && s <= 100)) return RangeError("el contraste minimo debe estar entre 1 y 100");
  if (!(q >= 0.01 && q <= 1)) return RangeError("la correlacion minima debe estar entre 0.01 y 1");
  return kOk;
}

// The grid of one row: first, first + g, ... while <= last.
int64_t GridCount(int64_t first, int64_t last, int64_t g) {
  // For first 10, last 95 and g 20, the grid is 10, 30, 50, 70, 90: five points.
  return last < first ? 0 : (last - first) / g + 1;
}

// Writes the point files of one run as one set; none is written unless all are.
int WritePointFiles(std::initializer_list<std::pair<std::string, const std::string*>> files,
                    std::initializer_list<const ImgRecord*> inputs) {
  // Before any file is created, every path is checked against every file name of each input, index
  // 0 through band_count.
  for (const auto& [path, text] : files) {
    if (path.empty() || path.size() > KEL_PATH_MAX) return kErrFileName;
    for (const ImgRecord* img : inputs) {
      for (int b = 0; b <= img->cab->band_count; ++b) {
        if (SameFile(path, FieldText(img->cab->file_names[b], kPathField))) {
          SetErrorDetail("la salida " + path + " es un fichero de la imagen de entrada");
          return kErrOpenBandWrite;
        }
      }
    }
  }
  OutputFiles set;
  for (const auto& [path, text] : files) {
    File file = set.Create(path);
    if (!file) {
      SetErrorDetail("no se puede crear " + path);
      return kErrOpenFile;
    }
    // A failed write or close returns before Commit, so the set is not committed.
    if (!WriteFully(file.get(), text->data(), text->size())) return kErrWriteFile;
    if (!CloseChecked(file)) return kErrCloseFile;
  }
  return set.Commit();
}

}  // namespace

// Skips four header lines, then reads entities. Each entity is an id and a vertex count, followed
// by that many triples x y z; x and y are kept and z is dropped. The list ends when the tokens run
// out or at an entity 0 0. A missing or negative count, or a short vertex, is an error.
int ParseMatchPoints(std::string_view text, std::vector<MapPoint>& points) {
  points.clear();
  std::size_t pos = 0;
  for (int line = 0; line < 4; ++line) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      SetErrorDetail("el fichero de puntos no tiene las cuatro lineas de cabecera");
      return kErrReadFileData;
    }
    pos = end + 1;
  }
  TokenReader tokens(text.substr(pos));
  for (;;) {
    int64_t id = 0, count = 0;
    if (!tokens.Int(id)) break;  // the end of the file also ends the list
    if (!tokens.Int(count) || count < 0) {
      SetErrorDetail(FormatC("la entidad %lld no tiene un numero de vertices valido",
                             static_cast<long long>(id)));
      return kErrReadFileData;
    }
    if (id == 0 && count == 0) break;
    // Compared by subtraction so the sum cannot overflow; the points of all entities together are
    // capped at kMaxMatchPoints.
    if (count > kMaxMatchPoints - static_cast<int64_t>(points.size())) {
      return RangeError("el fichero tiene mas de 2000000 puntos");
    }
    for (int64_t k = 0; k < count; ++k) {
      MapPoint p;
      double z = 0;
      if (!tokens.Real(p.x) || !tokens.Real(p.y) || !tokens.Real(z)) {
        SetErrorDetail(FormatC("la entidad %lld tiene un vertice incompleto",
                               static_cast<long long>(id)));
        return kErrReadFileData;
      }
      points.push_back(p);
    }
  }
  return kOk;
}

}  // namespace kel

using namespace kel;

// Matches band A against band B of the same image on a regular grid, searching B around the same
// pixel. For each accepted match it writes one entity holding the point in A and its refined match
// in B.
static int SampleCorMaskBody(ImgRecord* img, int band_a, int band_b, int w, int hx, int hy,
                             double s, double q, int g, const char* path) {
  if (const int code = CheckImage(img, band_a)) return code;
  if (const int code = CheckImage(img, band_b)) return code;
  const CabRecord& cab = *img->cab;
  // A window over 100 is cut to 100, which also keeps the products in Run within int32.
  w = std::min(w, 100);
  if (w <= 0 || w > cab.columns) return RangeError("la ventana no cabe en la imagen");
  if (hx <= 0 || hx > cab.columns / 2) return RangeError("la semianchura de busqueda no es valida");
  if (hy < 0 || hy > cab.rows / 2) return RangeError("la semialtura de busqueda no es valida");
  if (g <= 0 || g > cab.columns) return RangeError("el paso de la malla no es valido");
  if (const int code = CheckThresholds(s, q)) return code;
  // Grid points keep a margin m = max(w, g): rows run from m to rows - m, and columns from 2m to
  // columns - m. With 100 rows, w = 11 and g = 20, m = 20 and the rows are 20, 40, 60 and 80.
  const int64_t m = std::max(w, g);
  const int64_t grid_rows = GridCount(m, cab.rows - m, g);
  const int64_t grid_columns = GridCount(2 * m, cab.columns - m, g);
  if (grid_rows * grid_columns > kMaxMatchPoints) return RangeError("mas de 2000000 puntos");
  if (!IsByte(*img)) return kErrTypeNotAllowed;
  if (!path) return kErrOpenFile;

  Band a, b;
  if (const int code = ReadBand(*img, band_a, a)) return code;
  if (const int code = ReadBand(*img, band_b, b)) return code;
  const SearchParams params{w, hx, hy, s, q, true};
  Matcher matcher(params);
  std::string text = PointFileHeader(cab, false);
  ProgressReporter progress(img->progress_wnd, &img->progress);
  for (int64_t k = 0; k < grid_rows; ++k) {
    // Progress is checked once per grid row; a refusal returns before any file is written.
    if (!progress.Step(k, grid_rows)) return kErrInterrupted;
    const int64_t r = m + k * g;
    for (int64_t l = 0; l < grid_columns; ++l) {
      const int64_t c = 2 * m + l * g;
      // Both centres are the same pixel, so the offset found is the shift of B against A at that
      // point.
      const Match match = matcher.Run(a, c, r, b, c, r);
      if (!match.Accepted(params)) continue;
      // Each accepted match is an entity "1 2" with two vertices. The list ends with 0 0, which is
      // the form ParseMatchPoints reads.
      text += "1 2\n";
      text += Vertex(cab, static_cast<double>(c), static_cast<double>(r));
      text += Vertex(cab, static_cast<double>(c + match.i) + match.di,
                     static_cast<double>(r + match.j) + match.dj);
    }
  }
  if (!progress.Step(grid_rows, grid_rows)) return kErrInterrupted;
  text += "0 0\n";
  return WritePointFiles({{std::string(path), &text}}, {img});
}

// C entry point; the body runs inside Guarded.
extern "C" int SampleCorMask(ImgRecord* img, int band_a, int band_b, int w, int hx, int hy,
                             double s, double q, int g, const char* path) {
  return Guarded([&] { return SampleCorMaskBody(img, band_a, band_b, w, hx, hy, s, q, g, path); });
}

// Matches the two bands at points read from a .DBV point file rather than on a grid. hy is capped
// at 3 and refinement is off, so both vertices fall on whole pixels.
static int SampleCorMaskVecBody(ImgRecord* img, int band_a, int band_b, const char* points,
                                int w, int hx, int hy, double s, double q, const char* path) {
  if (const int code = CheckImage(img, band_a)) return code;
  if (const int code = CheckImage(img, band_b)) return code;
  const CabRecord& cab = *img->cab;
  w = std::min(w, 100);
  hy = std::min(hy, 3);
  if (w <= 0 || w > cab.columns) return RangeError("la ventana no cabe en la imagen");
  if (hx <= 0 || hx > cab.columns / 2) return RangeError("la semianchura de busqueda no es valida");
  if (hy < 0 || hy > cab.rows / 2) return RangeError("la semialtura de busqueda no es valida");
  if (const int code = CheckThresholds(s, q)) return code;
  if (!points) return kErrFileName;
  const std::string input(points);
  // The extension check ignores case.
  if (input.size() < 4 || UpperAscii(std::string_view(input).substr(input.size() - 4)) != ".DBV") {
    return kErrFileName;
  }
  std::string input_text;
  if (!ReadTextFile(input, input_text)) {
    SetErrorDetail("no se puede abrir " + input);
    return kErrOpenFile;
  }
  std::vector<MapPoint> vertices;
  if (const int code = ParseMatchPoints(input_text, vertices)) return code;
  if (!IsByte(*img)) return kErrTypeNotAllowed;
  if (!path) return kErrOpenFile;

  Band a, b;
  if (const int code = ReadBand(*img, band_a, a)) return code;
  if (const int code = ReadBand(*img, band_b, b)) return code;
  const SearchParams params{w, hx, hy, s, q, false};
  Matcher matcher(params);
  // A point far outside the image is held a little outside it: its window stays blank.
  const double margin = static_cast<double>(w + hx + 2);
  // Floors to a pixel and clamps to at most margin pixels beyond either edge. NaN fails f >=
  // -margin and lands at -margin.
  auto pixel = [&](double value, double limit) {
    const double f = std::floor(value);
    if (!(f >= -margin)) return static_cast<int64_t>(-margin);
    if (f > limit + margin) return static_cast<int64_t>(limit + margin);
    return static_cast<int64_t>(f);
  };
  std::string text = PointFileHeader(cab, false);
  ProgressReporter progress(img->progress_wnd, &img->progress);
  const int64_t total = static_cast<int64_t>(vertices.size());
  for (int64_t k = 0; k < total; ++k) {
    if (!progress.Step(k, total)) return kErrInterrupted;
    const MapPoint& point = vertices[static_cast<std::size_t>(k)];
    // The inverse of Vertex. With 100 rows, cell_y 2 and min_y 0, y = 50 gives row 100 - 25 = 75,
    // and Vertex maps row 75 back to 50.
    const int64_t c = pixel((point.x - cab.min_x) / cab.cell_x, cab.columns);
    const int64_t r = pixel(static_cast<double>(cab.rows) - (point.y - cab.min_y) / cab.cell_y,
                            cab.rows);
    const Match match = matcher.Run(a, c, r, b, c, r);
    if (!match.Accepted(params)) continue;
    text += "1 2\n";
    text += Vertex(cab, static_cast<double>(c), static_cast<double>(r));
    // Refinement is off here, so di and dj stay 0 and are not added.
    text += Vertex(cab, static_cast<double>(c + match.i), static_cast<double>(r + match.j));
  }
  if (!progress.Step(total, total)) return kErrInterrupted;
  text += "0 0\n";
  return WritePointFiles({{std::string(path), &text}}, {img});
}

// C entry point; the body runs inside Guarded.
extern "C" int SampleCorMaskVec(ImgRecord* img, int band_a, int band_b, const char* points, int w,
                                int hx, int hy, double s, double q, const char* path) {
  return Guarded(
      [&] { return SampleCorMaskVecBody(img, band_a, band_b, points, w, hx, hy, s, q, path); });
}

// Matches band A of one image against band B of another on a grid over the right part of A,
// starting at column columns / 2 + 2m. B is searched around the pixel shifted by (dx, dy). Each
// accepted match gets a number and is written under it as a one-vertex entity to both files.
static int SampleCorMaskImgBody(ImgRecord* img_a, int band_a, ImgRecord* img_b, int band_b, int w,
                                int hx, int hy, double s, double q, int g, int dx, int dy,
                                const char* path_a, const char* path_b) {
  if (const int code = CheckImage(img_a, band_a)) return code;
  if (const int code = CheckImage(img_b, band_b)) return code;
  const CabRecord& ca = *img_a->cab;
  const CabRecord& cb = *img_b->cab;
  w = std::min(w, 100);
  // hy is capped at 200 before its range check.
  hy = std::min(hy, 200);
  if (w <= 0 || w > ca.columns || w > cb.columns) return RangeError("la ventana no cabe en las imagenes");
  if (hx <= 0 || hx > cb.columns / 2) return RangeError("la semianchura de busqueda no es valida");
  // The shift may be at most the size of A in each direction.
  if (dx < -ca.columns || dx > ca.columns || dy < -ca.rows || dy > ca.rows) {
    return RangeError("el desplazamiento no es valido");
  }
  if (hy < 0 || hy > ca.rows / 2 || hy > cb.rows / 2) {
    return RangeError("la semialtura de busqueda no es valida");
  }
  if (g <= 0 || g > ca.columns || g > cb.columns) return RangeError("el paso de la malla no es valido");
  if (const int code = CheckThresholds(s, q)) return code;
  const int64_t m = std::max(w, g);
  const int64_t grid_rows = GridCount(m, ca.rows - m, g);
  const int64_t first_column = ca.columns / 2 + 2 * m;
  const int64_t grid_columns = GridCount(first_column, ca.columns - m, g);
  if (grid_rows * grid_columns > kMaxMatchPoints) return RangeError("mas de 2000000 puntos");
  if (!IsByte(*img_a) || !IsByte(*img_b)) return kErrTypeNotAllowed;
  if (!path_a || !path_b) return kErrOpenFile;

  Band a, b;
  if (const int code = ReadBand(*img_a, band_a, a)) return code;
  if (const int code = ReadBand(*img_b, band_b, b)) return code;
  const SearchParams params{w, hx, hy, s, q, true};
  Matcher matcher(params);
  std::string text_a = PointFileHeader(ca, false), text_b = PointFileHeader(cb, false);
  ProgressReporter progress(img_a->progress_wnd, &img_a->progress);
  int64_t number = 0;
  for (int64_t k = 0; k < grid_rows; ++k) {
    if (!progress.Step(k, grid_rows)) return kErrInterrupted;
    const int64_t r = m + k * g;
    for (int64_t l = 0; l < grid_columns; ++l) {
      const int64_t c = first_column + l * g;
      const Match match = matcher.Run(a, c, r, b, c + dx, r + dy);
      if (!match.Accepted(params)) continue;
      ++number;
      // The same entity number in both files pairs the point in A with its match in B.
      const std::string entity = FormatC("%lld 1\n", static_cast<long long>(number));
      text_a += entity + Vertex(ca, static_cast<double>(c), static_cast<double>(r));
      text_b += entity + Vertex(cb, static_cast<double>(c + dx + match.i) + match.di,
                                static_cast<double>(r + dy + match.j) + match.dj);
    }
  }
  if (!progress.Step(grid_rows, grid_rows)) return kErrInterrupted;
  text_a += "0 0\n";
  text_b += "0 0\n";
  // Both files are checked, written and committed as one set, so neither is committed without the
  // other.
  return WritePointFiles({{std::string(path_a), &text_a}, {std::string(path_b), &text_b}},
                         {img_a, img_b});
}

// C entry point; the body runs inside Guarded.
extern "C" int SampleCorMaskImg(ImgRecord* a, int band_a, ImgRecord* b, int band_b, int w, int hx,
                                int hy, double s, double q, int g, int dx, int dy,
                                const char* path_a, const char* path_b) {
  return Guarded([&] {
    return SampleCorMaskImgBody(a, band_a, b, band_b, w, hx, hy, s, q, g, dx, dy, path_a, path_b);
  });
}
