// The demo's unreferenced copy of the scene and its control points.
#include "unreferenced.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::demo {
namespace {

// Scene pixel position (p east, q north from the south-west corner, in pixels) to the
// copy's pixel position: a turn of 10 degrees, a shear of 0.06 and a shift that puts the
// whole copy in positive coordinates.
struct Affine {
  double a, b, c, d, e, f;  // u = a p + b q + c, v = d p + e q + f
};

Affine CopyGeometry(int size) {
  const double turn = 10 * 3.14159265358979323846 / 180;
  const double cs = std::cos(turn), sn = std::sin(turn), shear = 0.06;
  Affine m{cs + shear * sn, -sn + shear * cs, 0, sn, cs, 0};
  double low_u = 0, low_v = 0;
  for (const double p : {0.0, 1.0 * size}) {
    for (const double q : {0.0, 1.0 * size}) {
      low_u = std::min(low_u, m.a * p + m.b * q);
      low_v = std::min(low_v, m.d * p + m.e * q);
    }
  }
  m.c = -std::floor(low_u);
  m.f = -std::floor(low_v);
  return m;
}

}  // namespace

int WriteDemoUnreferenced(const std::string& dir, const std::vector<std::vector<uint8_t>>& bands,
                          const DemoOptions& o, double min_x, double min_y, OutputFiles& outputs) {
  if (const int code = outputs.LockHeader(dir + "GIRADA.IMX")) return code;
  const Affine m = CopyGeometry(o.size);
  double high_u = 0, high_v = 0;
  for (const double p : {0.0, 1.0 * o.size}) {
    for (const double q : {0.0, 1.0 * o.size}) {
      high_u = std::max(high_u, m.a * p + m.b * q + m.c);
      high_v = std::max(high_v, m.d * p + m.e * q + m.f);
    }
  }
  const int columns = static_cast<int>(std::ceil(high_u)), rows = static_cast<int>(std::ceil(high_v));
  // Each copy pixel takes the scene pixel that contains its centre (0 outside the scene).
  const double det = m.a * m.e - m.b * m.d;
  std::vector<int64_t> source(static_cast<std::size_t>(columns) * rows, -1);
  for (int r = 0; r < rows; ++r) {
    const double v = rows - r - 0.5 - m.f;
    for (int c = 0; c < columns; ++c) {
      const double u = c + 0.5 - m.c;
      const double p = (m.e * u - m.b * v) / det, q = (-m.d * u + m.a * v) / det;
      const double col = std::floor(p), row_up = std::floor(q);
      if (col >= 0 && col < o.size && row_up >= 0 && row_up < o.size) {
        source[static_cast<std::size_t>(r) * columns + c] =
            static_cast<int64_t>((o.size - 1 - row_up) * o.size + col);
      }
    }
  }
  std::unique_ptr<CabRecord, int (*)(CabRecord*)> cab(SetMemCab(), FreeMemCab);
  if (!cab) return kErrGeneric;
  std::vector<uint8_t> copy(source.size());
  for (std::size_t b = 0; b < bands.size(); ++b) {
    for (std::size_t k = 0; k < source.size(); ++k) copy[k] = source[k] < 0 ? 0 : bands[b][static_cast<std::size_t>(source[k])];
    const std::string path = dir + "GIRADA" + std::to_string(b + 1) + ".RAW";
    File f = outputs.Create(path);
    if (!f) return kErrOpenBandWrite;
    if (std::fwrite(copy.data(), 1, copy.size(), f.get()) != copy.size()) return kErrWriteFile;
    if (!CloseChecked(f)) return kErrCloseFile;
    if (const int code = CopyPath(cab->file_names[b + 1], path)) return code;
  }
  std::strcpy(cab->version, "1.0");
  CopyField(cab->description, kTextField, "Escena de demostracion girada, sin referencia");
  std::strcpy(cab->date, "12/12/2026");
  std::strcpy(cab->sensor, "TM");
  std::strcpy(cab->data_type, "BYTE");
  cab->columns = columns;
  cab->rows = rows;
  cab->band_count = static_cast<int32_t>(bands.size());
  std::strcpy(cab->ref_system, "RNDEF");
  std::strcpy(cab->coord_type, "CNDEF");
  std::strcpy(cab->unit, "PIXEL");
  cab->min_x = 0;
  cab->max_x = columns;
  cab->min_y = 0;
  cab->max_y = rows;
  const std::string header_temp = outputs.AddHeader(dir + "GIRADA.IMX");
  if (header_temp.empty()) return kErrOpenHeader;
  if (const int code = CreaCab(cab.get(), header_temp.c_str())) return code;

  // Control points on a 5 x 4 grid of scene pixel centres: copy position (x right, y up)
  // and UTM coordinates.
  std::string text = FormatC("Sis_Ref. : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : %d\n",
                             kUnreferencedControlPoints);
  int id = 0;
  for (const double fq : {0.12, 0.38, 0.64, 0.9}) {
    for (const double fp : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      const double p = std::floor(fp * o.size) + 0.5, q = std::floor(fq * o.size) + 0.5;
      const double u = m.a * p + m.b * q + m.c, v = m.d * p + m.e * q + m.f;
      text += FormatC("%d %.3f %.3f %.3f %.3f\n", ++id, u, v, min_x + p * o.cell,
                      min_y + q * o.cell);
    }
  }
  const std::string temp = outputs.Add(dir + "GIRADA.REC");
  if (temp.empty()) return kErrOpenFile;
  return WriteFileAtomically(temp, text, kErrOpenFile, kErrWriteFile);
}

}  // namespace kel::demo
