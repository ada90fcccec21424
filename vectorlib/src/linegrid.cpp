// Heights from contour lines or triangle edges: the lines are sampled into a grid, and
// every other cell is interpolated along its row or its column, whichever is steeper.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dbvread.h"
#include "grid.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/surface.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel::vec {
namespace {

constexpr double kMove = 0.00001;  // inner vertices are moved by this, and Z closer is "equal"

struct LineGrid {
  double min_x, max_x, min_y, max_y, res;
  int64_t columns, rows;
  std::vector<double> cells;  // 0: empty

  // Puts a point of a line into its cell when it lies within the extent (closed).
  void Put(double x, double y, double z) {
    if (!(x >= min_x && x <= max_x && y >= min_y && y <= max_y)) return;
    const int64_t c = static_cast<int64_t>((x - min_x) / res);
    const int64_t r = static_cast<int64_t>((max_y - y) / res);
    if (c < 0 || r < 0 || c >= columns || r >= rows) return;
    cells[static_cast<std::size_t>(r * columns + c)] = z;
  }

  // Samples one side every Res from its lower end (the first end when the heights differ
  // by no more than kMove), then its far end. Only the stretch inside the extent is walked,
  // so a side far longer than the grid costs no more than the grid's width.
  int Side(double x1, double y1, double z1, double x2, double y2, double z2) {
    if (z2 < z1 - kMove) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      std::swap(z1, z2);
    }
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    Put(x1, y1, z1);
    const double m = std::trunc(std::trunc(length) / res) + 1;
    if (m > 1 && length > 0) {
      // Parameter range (in steps) of the side within the extent.
      double lo = 1, hi = m - 1;
      bool outside = false;
      auto clip = [&](double p, double d, double a, double b) {
        // a ≤ p + t·d ≤ b, t in distance units.
        if (d == 0) {
          if (p < a || p > b) outside = true;
          return;
        }
        double t0 = (a - p) / d * length / res, t1 = (b - p) / d * length / res;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, std::floor(t0));
        hi = std::min(hi, std::ceil(t1));
      };
      clip(x1, dx, min_x, max_x);
      clip(y1, dy, min_y, max_y);
      // Steps beyond 2^52 can no longer be counted one by one.
      if (hi > 0x1p52) outside = true;
      for (double t = std::max(lo, 1.0); !outside && t <= hi; ++t) {
        const double f = t * res / length;
        if (f > 1 + 1e-9) return kErrFirstControl;
        Put(x1 + f * dx, y1 + f * dy, z1 + f * (z2 - z1));
      }
    }
    Put(x2, y2, z2);
    return kOk;
  }
};

int ReadLines(DbvTokens& tokens, LineGrid& grid, ProgressReporter& progress) {
  for (uint64_t entity = 0;; ++entity) {
    if ((entity & 1023) == 0 && progress.Stopped()) return kErrInterrupted;
    if (tokens.AtEnd()) return kOk;
    uint32_t id = 0, n = 0;
    if (!tokens.Identifier(id) || !tokens.Count(n)) return kErrReadFileData;
    if (id == 0 && n == 0) return kOk;
    double px = 0, py = 0, pz = 0;
    for (uint32_t i = 0; i < n; ++i) {
      double x, y, z;
      if (!tokens.Real(x) || !tokens.Real(y) || !tokens.Real(z)) return kErrReadFileData;
      if (i > 0 && i + 1 < n) {
        x -= kMove;
        y -= kMove;
        z -= kMove;
      }
      if (i > 0) {
        if (const int code = grid.Side(px, py, pz, x, y, z)) return code;
      }
      px = x;
      py = y;
      pz = z;
    }
  }
}

// For each cell of one line of the grid (stride apart), the value and gradient of the
// interpolation between the nearest filled cells before and after it.
void Interpolate(const double* line, int64_t count, int64_t stride, double z_default,
                 double* value, double* gradient, std::vector<int64_t>& next) {
  next.assign(static_cast<std::size_t>(count), -1);
  int64_t after = -1;
  for (int64_t i = count - 1; i >= 0; --i) {
    if (line[i * stride] != 0) after = i;
    next[static_cast<std::size_t>(i)] = after;
  }
  int64_t before = -1;
  for (int64_t i = 0; i < count; ++i) {
    const double here = line[i * stride];
    double v = z_default, g = 0;
    if (here != 0) {
      before = i;
      v = here;
    } else {
      const int64_t e = next[static_cast<std::size_t>(i)];
      if (before >= 0 && e >= 0) {
        const double zc = line[before * stride], ze = line[e * stride];
        v = zc + (ze - zc) * static_cast<double>(i - before) / static_cast<double>(e - before);
        g = std::fabs(ze - zc) / static_cast<double>(e - before);
      }
    }
    value[i * stride] = v;
    gradient[i * stride] = g;
  }
}

int LinesToGrid(KelWnd wnd, const char* dbvpath, const char* imxpath, double res,
                float z_default) {
  if (!dbvpath || !imxpath) return kErrFileName;
  if (const int code = NomOk(imxpath)) return code;
  const std::string header(imxpath);
  const std::string stem = header.substr(0, header.size() - 4);
  const std::string band = stem + ".RAW";
  const std::string_view name = FileNamePart(header);
  const std::string token(name.substr(0, name.size() - 4));
  for (const std::string& out : {header, band}) {
    if (SameFile(out, dbvpath) || NativePath(out) == NativePath(dbvpath)) return kErrFileName;
  }
  File in = OpenForReading(dbvpath);
  if (!in) return kErrOpenFile;
  DbvTokens tokens(in.get());
  DbvHeader dbv;
  if (!ReadDbvHeader(tokens, dbv)) return kErrReadFileData;
  if (!std::isfinite(res) || !(res > 0)) return kErrRange;
  const double columns = std::trunc((dbv.max_x - dbv.min_x) / res) + 1;
  const double rows = std::trunc((dbv.max_y - dbv.min_y) / res) + 1;
  if (!(columns >= 1) || !(rows >= 1)) return kErrRange;
  if (columns > 2147483647.0 || rows > 2147483647.0 || columns * rows > 1e12) {
    return kErrBufferMemory;
  }
  LineGrid grid{dbv.min_x, dbv.max_x, dbv.min_y, dbv.max_y, res,
                static_cast<int64_t>(columns), static_cast<int64_t>(rows), {}};
  grid.cells.assign(static_cast<std::size_t>(grid.columns * grid.rows), 0.0);

  OutputFiles files;
  const std::string bands[] = {band};
  if (const int code = ClaimImageOutput(files, header, bands, nullptr)) return code;
  ProgressReporter progress(wnd);
  if (const int code = ReadLines(tokens, grid, progress)) return code;
  in.reset();

  // Along columns first (one sweep per column), then each row against it.
  const std::size_t cells = grid.cells.size();
  std::vector<double> col_value(cells), col_gradient(cells);
  std::vector<int64_t> next;
  for (int64_t c = 0; c < grid.columns; ++c) {
    Interpolate(grid.cells.data() + c, grid.rows, grid.columns, z_default,
                col_value.data() + c, col_gradient.data() + c, next);
  }
  std::vector<double> row_value(static_cast<std::size_t>(grid.columns));
  std::vector<double> row_gradient(row_value.size());
  LargeVector<float> out(cells);
  for (int64_t r = 0; r < grid.rows; ++r) {
    if (!progress.Step(r, grid.rows)) return kErrInterrupted;
    const std::size_t base = static_cast<std::size_t>(r * grid.columns);
    Interpolate(grid.cells.data() + base, grid.columns, 1, z_default, row_value.data(),
                row_gradient.data(), next);
    for (int64_t c = 0; c < grid.columns; ++c) {
      const std::size_t i = base + static_cast<std::size_t>(c);
      const std::size_t j = static_cast<std::size_t>(c);
      out[i] = static_cast<float>(row_gradient[j] > col_gradient[i] ? row_value[j] : col_value[i]);
    }
  }
  File raw = files.Create(band);
  if (!raw) return kErrOpenFile;
  if (!WriteFully(raw.get(), out.data(), out.size() * sizeof(float))) return kErrWriteFile;
  if (!CloseChecked(raw)) return kErrWriteFile;

  // The header states the grid written, anchored at the north-west corner.
  CabRecord cab{};
  std::strcpy(cab.version, "1.0");
  std::strcpy(cab.description, "DEM");
  std::strcpy(cab.sensor, "SNDEF");
  std::strcpy(cab.data_type, "REAL");
  cab.columns = static_cast<int32_t>(grid.columns);
  cab.rows = static_cast<int32_t>(grid.rows);
  cab.band_count = 1;
  if (const int code = CopyPath(cab.file_names[1], band)) return code;
  std::strcpy(cab.ref_system, "RNDEF");
  std::strcpy(cab.coord_type, "PLANAS");
  std::strcpy(cab.unit, "METRO");
  cab.min_x = dbv.min_x;
  cab.max_x = dbv.min_x + columns * res;
  cab.max_y = dbv.max_y;
  cab.min_y = dbv.max_y - rows * res;
  std::string text;
  if (const int code = FormatHeader(cab, nullptr, text)) return code;
  const std::string temp = files.AddHeader(header);
  if (temp.empty()) return kErrOpenFile;
  File head = OpenForWriting(temp, "wb");
  if (!head) return kErrOpenFile;
  if (std::fwrite(text.data(), 1, text.size(), head.get()) != text.size()) return kErrWriteFile;
  if (!CloseChecked(head)) return kErrCloseFile;
  if (progress.Stopped()) return kErrInterrupted;
  return files.Commit();
}

}  // namespace
}  // namespace kel::vec

extern "C" int DbvToRawMod(KelWnd hWnd, const char* dbvpath, const char* imxpath, double Res,
                           float ZDefecto) {
  return kel::Guarded([&] { return kel::vec::LinesToGrid(hWnd, dbvpath, imxpath, Res, ZDefecto); });
}
