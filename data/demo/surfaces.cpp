/*
 * Writes the surface-model files. MakeSecondaryPoints builds AUXILIAR.DBV, whose point Z is a
 * linear function of the nearest cell height plus noise. NIVELES.DBV comes from saving the demo
 * points to a scratch directory, triangulating them with SetQuiktri and contouring the network
 * with SetCurFile. Each finished file is then copied into the output set by Adopt. Scratch removes
 * the directory and its intermediate files when WriteDemoSurfaceData returns, whichever return it
 * takes.
 */
#include "surfaces.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "kel/contour.h"
#include "kel/errors.h"
#include "kel/text.h"
#include "kel/triangulate.h"
#include "kel/vector.h"
#include "points.h"

namespace kel::demo {
namespace {

struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};
using VecPtr = std::unique_ptr<VecRecord, VecDeleter>;

// A scratch directory beside the outputs, removed with its contents.
class Scratch {
 public:
  // mkdtemp replaces the XXXXXX in place and creates the directory inside dir. If it fails, path_
  // stays empty, which WriteDemoSurfaceData checks before any use.
  explicit Scratch(const std::string& dir) {
    std::string pattern = dir + ".kel-demo-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern + "/";
  }
  // Removal errors go into ec, so the destructor never throws.
  ~Scratch() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is disabled so that only one object removes the directory.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Keeps the top 53 bits of the engine's output and scales them into [0, 1).
double Unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1p-53; }

int MakeSecondaryPoints(const std::vector<int16_t>& heights, const DemoOptions& o,
                        double min_x, double min_y, VecRecord* vec) {
  const std::size_t n = kDemoSecondaryPoints;
  if (const int code = NewDemoPointRecord(o, min_x, min_y, n, vec)) return code;
  const double side = o.size * o.cell;
  // The offset 17 separates this sequence from that of the control points, which share the
  // multiplier.
  std::mt19937_64 rng(o.seed * 104729 + 17);
  for (std::size_t i = 0; i < n; ++i) {
    const double column = Unit(rng) * o.size, row = Unit(rng) * o.size;
    // Noise of about half a degree: the sum of three uniforms, centred.
    const double noise = (Unit(rng) + Unit(rng) + Unit(rng) - 1.5) * 0.6;
    // Truncation picks the cell holding the point, not an interpolated height. Because Unit is
    // below 1, row and column are always below size.
    const double h = heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(o.size) +
                             static_cast<std::size_t>(column)];
    vec->Id[i] = static_cast<uint32_t>(i + 1);
    vec->NumPunEnt[i] = 1;
    vec->IniEnt[i] = static_cast<uint32_t>(i);
    vec->Tipo[i] = kTipoPunto;
    // Anywhere in the cell whose height it follows: no two points share a place. Whole
    // millimetres and hundredths of a degree.
    vec->X[i] = std::round((min_x + column * o.cell) * 1000) / 1000;
    vec->Y[i] = std::round((min_y + side - row * o.cell) * 1000) / 1000;
    // For example, h = 1000 with no noise gives 20 - 6.5 = 13.5.
    vec->Z[i] = std::round((20 - 0.0065 * h + noise) * 100) / 100;
  }
  vec->NumEnt = vec->NumCoor = static_cast<uint32_t>(n);
  vec->NumPun = static_cast<int32_t>(n);
  return kOk;
}

// Moves a finished file of the scratch directory into the set under its final name.
int Adopt(const std::string& scratch_file, const std::string& target, OutputFiles& outputs) {
  std::string bytes;
  if (!ReadTextFile(scratch_file, bytes)) return kErrOpenFile;
  const std::string temp = outputs.Add(target);
  if (temp.empty()) return kErrOpenFile;
  return WriteFileAtomically(temp, bytes, kErrOpenFile, kErrWriteFile);
}

}  // namespace

int WriteDemoSurfaceData(const std::string& dir, const std::vector<int16_t>& heights,
                         const DemoOptions& o, double min_x, double min_y,
                         OutputFiles& outputs) {
  Scratch scratch(dir);
  if (scratch.path().empty()) return kErrOpenFile;
  // Both records are freed by VecPtr on every return.
  VecPtr secondary(SetMemVec()), points(SetMemVec());
  if (!secondary || !points) return kErrBufferMemory;
  if (const int code = MakeSecondaryPoints(heights, o, min_x, min_y, secondary.get())) return code;
  const std::string aux = scratch.path() + "AUXILIAR.DBV";
  if (const int code = GrabaVec(secondary.get(), aux.c_str())) return code;
  if (const int code = Adopt(aux, dir + "AUXILIAR.DBV", outputs)) return code;

  // The same options and generator seed give exactly the points of PUNTOS.DBV, so the contours
  // match that file's network.
  if (const int code = MakeDemoPoints(heights, o, min_x, min_y, points.get())) return code;
  const std::string p = scratch.path() + "P.DBV", tin = scratch.path() + "TIN.DBV",
                    lines = scratch.path() + "NIVELES.DBV";
  if (const int code = GrabaVec(points.get(), p.c_str())) return code;
  // The network and the contours are built from files in the scratch directory. Only NIVELES.DBV
  // is adopted, and P.DBV and TIN.DBV are removed with the directory.
  if (const int code = SetQuiktri(p.c_str(), tin.c_str(), 0, 0)) return code;
  if (const int code = SetCurFile(tin.c_str(), lines.c_str(), kDemoContourInterval)) return code;
  return Adopt(lines, dir + "NIVELES.DBV", outputs);
}

}  // namespace kel::demo
