// The DirectX text mesh of a DBV file's vertices, read by the 3-D viewer.
//
// Layout of the file (C locale, LF line ends):
//   xof 0303txt 0032
//   <empty line>
//   Mesh Terrain {
//   <vertex count>;
//   x;y;z;,          one line per vertex in input order, the last ending ";;" not ";,"
//   <triangle count>;
//    3;a,b,c;;       one line per triangle: indices into the vertex list, counter-clockwise
//   }
// Vertices are relative to the mean of all vertices, x and y as they are, z as
// FactorZ * (mean Z - Z): the viewer's third axis points down. The numbers are "%lf".
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kel/exchange.h"
#include "kel/triangulate.h"
#include "kel/vector.h"
#include "predicates.h"
#include "textout.h"

namespace kel::vec {
namespace {

int WriteMesh(const char* dbvpath, const char* xpath, double factor_z) {
  std::unique_ptr<VecRecord, void (*)(VecRecord*)> vec(SetMemVec(), DeleteVec);
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  const uint32_t n = vec->NumCoor;
  if (n == 0) return kErrRange;

  // A vertex equal to an earlier one after rounding to single precision stands for that
  // one: a triangle network repeats every vertex, and each triangle must name the first.
  std::vector<TriPoint> unique;
  std::vector<uint32_t> original;  // index in the input of each unique point
  std::map<std::pair<float, float>, uint32_t> seen;
  for (uint32_t k = 0; k < n; ++k) {
    const TriPoint p{static_cast<float>(vec->X[k]), static_cast<float>(vec->Y[k]),
                     static_cast<float>(vec->Z[k])};
    if (seen.emplace(std::make_pair(p.x, p.y), static_cast<uint32_t>(unique.size())).second) {
      unique.push_back(p);
      original.push_back(k);
    }
  }
  TriNetwork network;
  if (unique.size() >= 3) {
    if (const int code = Triangulate(unique, network, true, false)) return code;
  }

  double mx = 0, my = 0, mz = 0;
  for (uint32_t k = 0; k < n; ++k) {
    mx += vec->X[k];
    my += vec->Y[k];
    mz += vec->Z[k];
  }
  mx /= n;
  my /= n;
  mz /= n;

  TextOutput out;
  if (!xpath) return kErrOpenFile;
  if (const int code = out.Open(xpath)) return code;
  out.Printf("xof 0303txt 0032\n\n");
  out.Printf("Mesh Terrain {\n");
  out.Printf("%ld;\n", static_cast<long>(n));
  for (uint32_t k = 0; k < n; ++k) {
    out.Printf(k + 1 < n ? "%lf;%lf;%lf;,\n" : "%lf;%lf;%lf;;\n", vec->X[k] - mx, vec->Y[k] - my,
               factor_z * (mz - vec->Z[k]));
  }
  out.Printf("%ld;\n", static_cast<long>(network.triangles.size()));
  for (const auto& t : network.triangles) {
    const TriPoint &u = unique[t[0]], &v = unique[t[1]], &w = unique[t[2]];
    long a = original[t[0]], b = original[t[1]];
    const long c = original[t[2]];
    if (!(Orient2d(u.x, u.y, v.x, v.y, w.x, w.y) > 0)) std::swap(a, b);
    out.Printf(" 3;%ld,%ld,%ld;;\n", a, b, c);
  }
  out.Printf("}\n");
  return out.Commit();
}

}  // namespace
}  // namespace kel::vec

extern "C" int DbvToXfile(const char* dbvpath, const char* xpath, double FactorZ) {
  return kel::Guarded([&] { return kel::vec::WriteMesh(dbvpath, xpath, FactorZ); });
}
