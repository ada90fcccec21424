// The copiers: DBV files rewritten with heights from identifiers, sample files or an image
// band, points dropped near other points, sample files of image values under points, and
// the void image header over a vector's extent.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "dbvtext.h"
#include "kel/edit.h"
#include "kel/files.h"
#include "kel/image.h"
#include "kel/smpfile.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "nearindex.h"
#include "records.h"
#include "textout.h"

namespace kel::vec {

// Reads the header, then for each entity an identifier, a count and that many x y z triples,
// appending them to the parallel arrays. The count only bounds the loop, and the vectors grow one
// vertex at a time. kOk is returned only on reaching the pair 0 0. A file that stops earlier, or
// any bad token, gives kErrReadFileData, and `out` keeps whatever was appended before the failure.
int ReadDbvText(const char* path, DbvText& out) {
  if (!path) return kErrOpenFile;
  File file = OpenForReading(path, "rb");
  if (!file) return kErrOpenFile;
  DbvTokens tokens(file.get());
  if (!ReadDbvHeader(tokens, out.header)) return kErrReadFileData;
  for (;;) {
    uint32_t id = 0, n = 0;
    if (!tokens.Identifier(id) || !tokens.Count(n)) return kErrReadFileData;
    // Identifier 0 with zero vertices is the end mark, so it can never be an entity, and nothing
    // after it is read.
    if (id == 0 && n == 0) return kOk;
    out.id.push_back(id);
    out.count.push_back(n);
    for (uint32_t k = 0; k < n; ++k) {
      double x, y, z;
      if (!tokens.Real(x) || !tokens.Real(y) || !tokens.Real(z)) return kErrReadFileData;
      out.x.push_back(x);
      out.y.push_back(y);
      out.z.push_back(z);
    }
  }
}

namespace {

// Each copy starts with the input's reference word, extent and cell sizes, so the copy keeps the
// source's georeferencing; the numbers are rewritten with three decimals.
void WriteHeaderLines(TextOutput& out, const DbvHeader& h) {
  out.Printf("%s\n", h.ref);
  out.Printf("%12.3lf %12.3lf\n", h.min_x, h.max_x);
  out.Printf("%12.3lf %12.3lf\n", h.min_y, h.max_y);
  out.Printf("%12.3lf %12.3lf\n", h.res_x, h.res_y);
}

// Opens the copy's output and writes the input's header lines to it.
int OpenCopy(const char* path, const DbvHeader& header, TextOutput& out) {
  if (!path) return kErrOpenFile;
  if (const int code = out.Open(path)) return code;
  WriteHeaderLines(out, header);
  return kOk;
}

// Copies the file with each vertex's third value replaced by its entity's identifier read as
// signed, so identifier 4294967295 is written as -1. That value is written as an integer of width
// 8 rather than a real.
int IdToZ(const char* inpath, const char* outpath) {
  DbvText in;
  if (const int code = ReadDbvText(inpath, in)) return code;
  TextOutput out;
  if (const int code = OpenCopy(outpath, in.header, out)) return code;
  // The vertices of all entities sit in one array, entity after entity, so v advances once per
  // vertex and after entity e points at entity e+1's first vertex.
  std::size_t v = 0;
  for (std::size_t e = 0; e < in.id.size(); ++e) {
    out.Printf("%d %d\n", SignedId(in.id[e]), static_cast<int>(in.count[e]));
    for (uint32_t k = 0; k < in.count[e]; ++k, ++v) {
      out.Printf("%12.3lf %12.3lf %8d\n", in.x[v], in.y[v], SignedId(in.id[e]));
    }
  }
  out.Printf("0 0\n");
  return out.Commit();
}

// Copies inpath, dropping each one-vertex entity that lies near a vertex of refpath. Entities of
// any other count, zero included, pass unchanged. The reference is read first, so a bad reference
// is reported before a bad input.
int DeletePoints(const char* inpath, const char* refpath, const char* outpath, int32_t factor) {
  DbvText ref, in;
  if (const int code = ReadDbvText(refpath, ref)) return code;
  if (const int code = ReadDbvText(inpath, in)) return code;
  // r is factor times the mean of the reference's two cell sizes: factor 2 with cells 10 and 20
  // gives 2 × 15 = 30. A zero or negative factor gives r <= 0.
  const double r = factor * (ref.header.res_x + ref.header.res_y) / 2;
  const NearIndex near(ref.x, ref.y, r);
  TextOutput out;
  if (const int code = OpenCopy(outpath, in.header, out)) return code;
  std::size_t v = 0;
  for (std::size_t e = 0; e < in.id.size(); ++e) {
    const uint32_t n = in.count[e];
    if (n != 1) {
      out.Printf("%d %d\n", SignedId(in.id[e]), static_cast<int>(n));
      for (uint32_t k = 0; k < n; ++k, ++v) {
        out.Printf("%12.3lf %12.3lf %12.3lf\n", in.x[v], in.y[v], in.z[v]);
      }
      continue;
    }
    // A distance of r or more keeps the point; r <= 0 keeps them all.
    if (!near.AnyCloser(in.x[v], in.y[v])) {
      out.Printf("%d %d\n", SignedId(in.id[e]), 1);
      out.Printf("%12.3lf %12.3lf %12.3lf\n", in.x[v], in.y[v], in.z[v]);
    }
    // v advances even for a dropped point, so it stays in step with entity e.
    ++v;
  }
  out.Printf("0 0\n");
  return out.Commit();
}

// Sets the z of every vertex of an entity to the value of the sample with the same number. Columns
// 1..values pick a value column and column values+1 picks the class column; any other column is
// kErrRange. An entity with no matching sample keeps its own z values. The whole table is read
// before the DBV.
int SmpToZ(const char* dbvin, const char* smpin, int32_t column, const char* dbvout) {
  if (column < 1) return kErrRange;
  if (!smpin) return kErrOpenFile;
  SmpTable table;
  if (const int code = ReadSmpTable(smpin, table)) return code;
  if (column > table.values + 1) return kErrRange;
  // The first sample of each number gives its value.
  std::map<int32_t, double> value_of;
  for (int32_t s = 0; s < table.rows; ++s) {
    // The data are stored row by row, so sample s, column c is at s × values + c − 1: with 3
    // values, sample 2 and column 2, that is index 7.
    const double value = column <= table.values
                             ? table.data[static_cast<std::size_t>(s) * table.values + column - 1]
                             : table.class_column[s];
    value_of.emplace(table.ids[s], value);
  }
  DbvText in;
  if (const int code = ReadDbvText(dbvin, in)) return code;
  TextOutput out;
  if (const int code = OpenCopy(dbvout, in.header, out)) return code;
  std::size_t v = 0;
  for (std::size_t e = 0; e < in.id.size(); ++e) {
    out.Printf("%d %d\n", SignedId(in.id[e]), static_cast<int>(in.count[e]));
    // The stored identifier is compared as int32, so a negative code such as -5 read from the DBV
    // matches sample number -5.
    const auto found = value_of.find(static_cast<int32_t>(in.id[e]));
    for (uint32_t k = 0; k < in.count[e]; ++k, ++v) {
      const double z = found != value_of.end() ? found->second : in.z[v];
      out.Printf("%12.3lf %12.3lf %12.3lf\n", in.x[v], in.y[v], z);
    }
  }
  out.Printf("0 0\n");
  return out.Commit();
}

// Ties the record from SetMemImg to a scope: on every return of the functions that use it, the
// image is unloaded if it was loaded, then the record is freed.
struct ImgOwner {
  ImgRecord* img = SetMemImg();
  ~ImgOwner() {
    if (img && img->loaded) DescargaImg(img);
    FreeMemImg(img);
  }
};

// Rows of one band file read whole, by 64-bit offset, as floats.
class BandRows {
 public:
  // Takes the size and pixel width from the image header. It refuses a non-positive width or a
  // band marked void with the caller's fail_code, then opens the band's file and sizes raw_ for
  // one row. In Read, width 1 decodes as an unsigned byte, 2 as a signed little-endian 16-bit
  // value, and any other width as a little-endian float taken from each pixel's first four bytes.
  int Open(const ImgRecord& img, int band, int fail_code) {
    const CabRecord& cab = *img.cab;
    columns_ = cab.columns;
    rows_ = cab.rows;
    bytes_ = BytesPerPixel(cab.data_type);
    type_ = bytes_;
    if (bytes_ <= 0 || img.void_band[band]) return fail_code;
    file_ = OpenForReading(cab.file_names[band], "rb");
    if (!file_) return fail_code;
    raw_.resize(static_cast<std::size_t>(columns_) * bytes_);
    return kOk;
  }
  // Row `row` into `values` (columns floats): 0 or 52.
  int Read(int row, std::vector<float>& values) {
    values.resize(columns_);
    // The offset is computed in 64 bits: row 20000 of a 40000-column band of 4-byte pixels starts
    // at 3.2e9 bytes, past the range of int32.
    const int64_t offset = static_cast<int64_t>(row) * columns_ * bytes_;
    if (!ReadFullyAt(file_.get(), raw_.data(), raw_.size(), offset)) return kErrReadFileData;
    for (int c = 0; c < columns_; ++c) {
      const unsigned char* p = raw_.data() + static_cast<std::size_t>(c) * bytes_;
      if (type_ == 1) {
        values[c] = p[0];
      } else if (type_ == 2) {
        // The two bytes are assembled little-endian, then read as signed: FF FF gives -1.
        values[c] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      } else {
        uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        // Building the bits by shifts and then copying them into a float gives the same value on
        // any host byte order, without reading through a cast pointer.
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values[c] = f;
      }
    }
    return kOk;
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  File file_;
  int columns_ = 0, rows_ = 0, bytes_ = 0, type_ = 0;
  std::vector<unsigned char> raw_;
};

// Cell (column, row) holding a point: the cell whose area contains it, rows counted from
// the north edge.
void CellOf(const CabRecord& cab, double x, double y, int64_t& column, int64_t& row) {
  // Floor rather than truncation makes points west of min_x or north of max_y get negative indices
  // instead of rounding to 0. With min_x 100 and cell 10, x 125 gives column 2; with max_y 500 and
  // cell 10, y 481 gives (500−481)/10 = 1.9, which is row 1.
  column = static_cast<int64_t>(std::floor((x - cab.min_x) / cab.cell_x));
  row = static_cast<int64_t>(std::floor((cab.max_y - y) / cab.cell_y));
}

// Mode 0 copies every entity with z replaced by the band value at each vertex that lies inside the
// image shrunk by one cell, and other vertices keep their z. Mode 1 copies only the leading
// entities of one or no vertex, each kept vertex as its own entity with its original z, and drops
// vertices whose cell is an extreme of its ring. Vertices are handled by row so the band is read
// downward through a small window of rows.
int ImxToZ(const char* dbvin, const char* imxpath, int32_t band, const char* dbvout, int32_t mode) {
  if (mode != 0 && mode != 1) return kErrRange;
  if (band < 1) return kErrRange;
  ImgOwner image;
  if (!image.img) return kErrBufferMemory;
  if (const int code = CargaImg(image.img, imxpath)) return code;
  const CabRecord& cab = *image.img->cab;
  if (band < 1 || band > cab.band_count) return kErrRange;
  BandRows rows;
  if (const int code = rows.Open(*image.img, band, kErrOpenBandRead)) return code;

  DbvText in;
  if (const int code = ReadDbvText(dbvin, in)) return code;
  // With mode 1 the copy ends at the first entity of more than one vertex.
  std::size_t entities = in.id.size(), vertices = in.x.size();
  if (mode == 1) {
    std::size_t v = 0;
    for (std::size_t e = 0; e < in.id.size(); ++e) {
      if (in.count[e] > 1) {
        entities = e;
        vertices = v;
        break;
      }
      v += in.count[e];
    }
  }

  // The vertices inside the image reduced by one cell, with their cells.
  struct Inside {
    std::size_t vertex;
    int64_t column, row;
  };
  std::vector<Inside> inside;
  for (std::size_t v = 0; v < vertices; ++v) {
    const double x = in.x[v], y = in.y[v];
    // The comparisons are strict: with min_x 0 and a cell of 10, a vertex needs x > 10, so one
    // exactly a cell from the edge is left out too.
    if (!(cab.min_x + cab.cell_x < x && x < cab.max_x - cab.cell_x &&
          cab.min_y + cab.cell_y < y && y < cab.max_y - cab.cell_y)) {
      continue;
    }
    int64_t c, r;
    CellOf(cab, x, y, c, r);
    if (c < 0 || c >= cab.columns || r < 0 || r >= cab.rows) continue;
    inside.push_back({v, c, r});
  }
  // Sorting by row lets the row window only ever move down; the stable sort keeps vertex order
  // within a row.
  std::stable_sort(inside.begin(), inside.end(),
                   [](const Inside& a, const Inside& b) { return a.row < b.row; });

  // Values and extremes, computed over a window of five rows that moves down the band.
  std::vector<double> value(in.z.begin(), in.z.begin() + static_cast<std::ptrdiff_t>(vertices));
  std::vector<char> extreme(vertices, 0);
  if (!inside.empty()) {
    std::vector<float> first_row;
    // The band's first cell is read once and stands in for every ring cell that falls outside the
    // band.
    if (const int code = rows.Read(0, first_row)) return code;
    const float first_cell = first_row[0];
    std::map<int64_t, std::vector<float>> window;
    for (const Inside& p : inside) {
      while (!window.empty() && window.begin()->first < p.row - 2) window.erase(window.begin());
      // Loads rows p.row−2 to p.row+2, clamped to the band, skipping rows already held.
      for (int64_t r = std::max<int64_t>(0, p.row - 2);
           r <= std::min<int64_t>(cab.rows - 1, p.row + 2); ++r) {
        if (window.count(r)) continue;
        if (const int code = rows.Read(static_cast<int>(r), window[r])) return code;
      }
      auto at = [&](int64_t c, int64_t r) -> float {
        if (c < 0 || c >= cab.columns || r < 0 || r >= cab.rows) return first_cell;
        return window[r][static_cast<std::size_t>(c)];
      };
      const float v = at(p.column, p.row);
      // `below` counts ring cells higher than the centre and `above` counts lower ones; equal
      // cells count in neither.
      int below = 0, above = 0;
      auto ring = [&](int64_t c, int64_t r) {
        const float w = at(c, r);
        below += v < w;
        above += v > w;
      };
      // The ring is the border of the 5×5 block: 10 cells from its top and bottom rows plus 6 from
      // its sides, 16 in all.
      for (int64_t dc = -2; dc <= 2; ++dc) {
        ring(p.column + dc, p.row - 2);
        ring(p.column + dc, p.row + 2);
      }
      for (int64_t dr = -1; dr <= 1; ++dr) {
        ring(p.column - 2, p.row + dr);
        ring(p.column + 2, p.row + dr);
      }
      value[p.vertex] = v;
      // A cell is an extreme when at least 15 of the 16 ring cells are higher, or at least 15 are
      // lower: 15 higher and 1 equal still counts.
      extreme[p.vertex] = below >= 15 || above >= 15;
    }
  }

  TextOutput out;
  if (const int code = OpenCopy(dbvout, in.header, out)) return code;
  std::size_t v = 0;
  for (std::size_t e = 0; e < entities; ++e) {
    const uint32_t n = in.count[e];
    // Mode 1 writes no group header here; each kept vertex gets its own one-vertex entity below.
    if (mode == 0) out.Printf("%d %d\n", SignedId(in.id[e]), static_cast<int>(n));
    for (uint32_t k = 0; k < n; ++k, ++v) {
      if (mode == 0) {
        out.Printf("%12.3lf %12.3lf %12.3lf\n", in.x[v], in.y[v], value[v]);
      } else if (!extreme[v]) {
        out.Printf("%d %d\n", SignedId(in.id[e]), 1);
        // Mode 1 keeps the original z; the band is used only to decide which points to drop.
        out.Printf("%12.3lf %12.3lf %12.3lf\n", in.x[v], in.y[v], in.z[v]);
      }
    }
  }
  out.Printf("0 0\n");
  return out.Commit();
}

// Requires every entity to be a point of one vertex lying within the image. It reads every band at
// each point's cell and writes a sample file named from smpname's prefix plus ".SMP". There is one
// line per point, numbered from 1, with its band values and its identifier as class. The count
// line gives points, bands and distinct identifiers.
int ImxToSmp(const char* dbvpath, const char* imxpath, const char* smpname) {
  VecRecord* raw = SetMemVec();
  if (!raw) return kErrBufferMemory;
  std::unique_ptr<VecRecord, void (*)(VecRecord*)> vec(raw, DeleteVec);
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  for (uint32_t e = 0; e < vec->NumEnt; ++e) {
    if (vec->Tipo[e] != kTipoPunto || vec->NumPunEnt[e] != 1) return kErrPointsOnly;
  }
  ImgOwner image;
  if (!image.img) return kErrBufferMemory;
  if (const int code = CargaImg(image.img, imxpath)) return code;
  const CabRecord& cab = *image.img->cab;
  if (!(vec->MinX >= cab.min_x && vec->MaxX <= cab.max_x && vec->MinY >= cab.min_y &&
        vec->MaxY <= cab.max_y)) {
    return kErrPointsOutside;
  }
  // Every point is tested, not only the header's extent; points on the east and south
  // edges belong to the last column and row.
  const uint32_t n = vec->NumEnt;
  std::vector<int64_t> column(n), row(n);
  for (uint32_t e = 0; e < n; ++e) {
    const uint32_t k = vec->IniEnt[e];
    const double x = vec->X[k], y = vec->Y[k];
    if (!(x >= cab.min_x && x <= cab.max_x && y >= cab.min_y && y <= cab.max_y)) {
      return kErrPointsOutside;
    }
    CellOf(cab, x, y, column[e], row[e]);
    // A point exactly on max_x gives column == columns, which the clamp turns into the last
    // column; likewise for min_y and the last row.
    column[e] = std::clamp<int64_t>(column[e], 0, cab.columns - 1);
    row[e] = std::clamp<int64_t>(row[e], 0, cab.rows - 1);
  }
  char prefix[KEL_PATH_MAX + 1] = {};
  // A null name or a failed prefix extraction gives kErrFileName.
  if (!smpname || ExtPrefi(smpname, prefix) != kOk) return kErrFileName;
  const std::string smp_path = std::string(prefix) + ".SMP";
  const std::set<uint32_t> classes(vec->Id, vec->Id + n);

  // Points visited by row, each band read row after row down the file.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Visiting points by row means each band reads a row only when it differs from the one held in
  // `line`, so a row shared by several points is read once per band.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return row[a] < row[b]; });
  const int bands = cab.band_count;
  // Point e's value for band b is stored at e × bands + b − 1.
  std::vector<float> values(static_cast<std::size_t>(n) * bands);
  for (int b = 1; b <= bands; ++b) {
    BandRows band;
    if (const int code = band.Open(*image.img, b, kErrOpenHeader)) return code;
    std::vector<float> line;
    int64_t loaded = -1;
    for (uint32_t e : order) {
      if (row[e] != loaded) {
        if (const int code = band.Read(static_cast<int>(row[e]), line)) return code;
        loaded = row[e];
      }
      values[static_cast<std::size_t>(e) * bands + (b - 1)] = line[static_cast<std::size_t>(column[e])];
    }
  }

  TextOutput out;
  if (const int code = out.Open(smp_path)) return code;
  out.Printf("MODA  SNDEF\n");
  out.Printf("3   8.00\n");
  out.Printf("%lu %d  %d\n", static_cast<unsigned long>(n), bands, static_cast<int>(classes.size()));
  for (uint32_t e = 0; e < n; ++e) {
    out.Printf("%ld ", static_cast<long>(e) + 1);
    for (int b = 0; b < bands; ++b) out.Printf("%12.4f  ", values[static_cast<std::size_t>(e) * bands + b]);
    out.Printf("%d \n", SignedId(vec->Id[e]));
  }
  return out.Commit();
}

// Writes an image header beside the DBV, with the same name ending in ".imx". It describes one
// void band of bytes covering the vector's extent, with columns and rows equal to the truncated
// extent divided by the cell size: an extent 1000 wide with cell 30 gives 33 columns.
int VoidHeader(const char* dbvpath) {
  if (const int code = CheckDbvName(dbvpath)) return code;
  VecRecord* raw = SetMemVec();
  if (!raw) return kErrBufferMemory;
  std::unique_ptr<VecRecord, void (*)(VecRecord*)> vec(raw, DeleteVec);
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  // The DBV keeps cell sizes with three decimals: below half a thousandth is none.
  if (!(vec->ResX >= 0.0005) || !(vec->ResY >= 0.0005)) return kErrRange;
  const double columns = std::trunc((vec->MaxX - vec->MinX) / vec->ResX);
  const double rows = std::trunc((vec->MaxY - vec->MinY) / vec->ResY);
  // Failing when a count is NaN, below 1 or past the int32 range keeps the long casts below exact.
  if (!(columns >= 1 && rows >= 1 && columns <= 2147483647.0 && rows <= 2147483647.0)) {
    return kErrRange;
  }
  std::string path(dbvpath);
  // CheckDbvName has ensured the name ends in four characters ".DBV" in any case, so this swaps
  // exactly the extension.
  path.replace(path.size() - 4, 4, ".imx");
  // An existing header is replaced only when it is itself a void header of a vector.
  std::error_code ec;
  const auto existing = ResolveForReading(path);
  if (std::filesystem::exists(existing, ec)) {
    std::string text;
    // The existing file is read up to 1u << 20 bytes; failing to read it gives kErrFileName.
    if (!ReadTextFile(existing.string(), text, 1u << 20)) return kErrFileName;
    bool base_vector = false;
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const auto key = TrimBlanks(line.substr(0, colon));
      // Every key starting with D or d resets the flag, so the last such line decides. In the
      // header written here, Datos_Imagen comes before Descripcion, so Descripcion decides.
      if (!key.empty() && (key[0] == 'D' || key[0] == 'd')) {
        base_vector = TrimBlanks(line.substr(colon + 1)) == "Base_Vector";
      }
    }
    if (!base_vector) return kErrFileName;
    path = existing.string();
  }
  TextOutput out;
  if (const int code = out.Open(path)) return code;
  out.Printf("Version     : 1.0\n");
  out.Printf("Datos_Imagen : \n");
  out.Printf("Descripcion : Base_Vector\n");
  out.Printf("Fecha_Img   :  \n");
  out.Printf("Sensor      : SNDEF \n");
  out.Printf("Tipo_Datos  : BYTE \n");
  out.Printf("Columnas    : %ld \n", static_cast<long>(columns));
  out.Printf("Filas       : %ld \n", static_cast<long>(rows));
  out.Printf("Nbandas     : 1 \n");
  out.Printf("Banda1      : void\n");
  out.Printf("Sis_Ref.    : %s \n", std::string(FieldText(vec->SisRef, sizeof vec->SisRef)).c_str());
  out.Printf("Tipo_Coord. : PLANAS\n");
  out.Printf("Unidad      : METRO \n");
  out.Printf("Min.X       : %12.3lf \n", vec->MinX);
  out.Printf("Max.X       : %12.3lf \n", vec->MaxX);
  out.Printf("Min.Y       : %12.3lf \n", vec->MinY);
  out.Printf("Max.Y       : %12.3lf \n", vec->MaxY);
  return out.Commit();
}

}  // namespace
}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

// Each exported entry passes its arguments unchanged to Guarded, which runs the worker and returns
// its code.
extern "C" int DbvIdToCota(const char* inpath, const char* outpath) {
  return Guarded([&] { return IdToZ(inpath, outpath); });
}

extern "C" int DbvBorraPun(const char* inpath, const char* refpath, const char* outpath,
                           int32_t Factor) {
  return Guarded([&] { return DeletePoints(inpath, refpath, outpath, Factor); });
}

extern "C" int DbvSmpToCota(const char* dbvin, const char* smpin, int32_t Columna,
                            const char* dbvout) {
  return Guarded([&] { return SmpToZ(dbvin, smpin, Columna, dbvout); });
}

extern "C" int DbvImxToCota(const char* dbvin, const char* imxpath, int32_t band,
                            const char* dbvout, int32_t Modo) {
  return Guarded([&] { return ImxToZ(dbvin, imxpath, band, dbvout, Modo); });
}

extern "C" int DbvImxToSmp(const char* dbvpath, const char* imxpath, const char* smpname) {
  return Guarded([&] { return ImxToSmp(dbvpath, imxpath, smpname); });
}

extern "C" int SetImxVoid(const char* dbvpath) {
  return Guarded([&] { return VoidHeader(dbvpath); });
}
