// Joining, copying and appending vector records, merging DBV files, snapping to a vertex.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kel/edit.h"
#include "kel/files.h"
#include "records.h"

namespace kel::vec {
namespace {

// The seven arrays of a record under construction; handed to the target only when all
// of them exist, so that the target may be one of the sources.
struct Arrays {
  Growing<uint32_t> id, count, first;
  Growing<int16_t> kind;
  Growing<double> x, y, z;

  bool Reserve(std::size_t entities, std::size_t vertices) {
    return id.Reserve(entities) && count.Reserve(entities) && first.Reserve(entities) &&
           kind.Reserve(entities) && x.Reserve(vertices) && y.Reserve(vertices) &&
           z.Reserve(vertices);
  }
  void Append(const VecRecord& v, uint32_t shift) {
    for (uint32_t e = 0; e < v.NumEnt; ++e) {
      id.Push(v.Id[e]);
      count.Push(v.NumPunEnt[e]);
      first.Push(v.IniEnt[e] + shift);
      kind.Push(v.Tipo[e]);
    }
    for (uint32_t k = 0; k < v.NumCoor; ++k) {
      x.Push(v.X[k]);
      y.Push(v.Y[k]);
      z.Push(v.Z[k]);
    }
  }
  // Swaps the arrays into `target`, releasing its old ones: false (target untouched)
  // when a block cannot be had.
  bool HandTo(VecRecord& target) {
    uint32_t* ids = id.Release();
    uint32_t* counts = count.Release();
    uint32_t* firsts = first.Release();
    int16_t* kinds = kind.Release();
    double* xs = x.Release();
    double* ys = y.Release();
    double* zs = z.Release();
    if (!ids || !counts || !firsts || !kinds || !xs || !ys || !zs) {
      for (void* p : {static_cast<void*>(ids), static_cast<void*>(counts),
                      static_cast<void*>(firsts), static_cast<void*>(kinds),
                      static_cast<void*>(xs), static_cast<void*>(ys), static_cast<void*>(zs)}) {
        std::free(p);
      }
      return false;
    }
    ReleaseArrays(target);
    target.Id = ids;
    target.NumPunEnt = counts;
    target.IniEnt = firsts;
    target.Tipo = kinds;
    target.X = xs;
    target.Y = ys;
    target.Z = zs;
    return true;
  }
};

int Join(const VecRecord& a, const VecRecord& b, VecRecord& c) {
  const std::size_t entities = std::size_t{a.NumEnt} + b.NumEnt;
  const std::size_t vertices = std::size_t{a.NumCoor} + b.NumCoor;
  if (entities > UINT32_MAX || vertices > UINT32_MAX) return kErrBufferMemory;
  Arrays arrays;
  if (!arrays.Reserve(entities, vertices)) return kErrBufferMemory;
  arrays.Append(b, 0);
  arrays.Append(a, b.NumCoor);
  // Everything c receives is read from a and b before c changes: c may be either.
  char ref[kVecRefField] = {};
  if (std::strncmp(a.SisRef, b.SisRef, kVecRefField) == 0) {
    std::memcpy(ref, a.SisRef, kVecRefField);
  } else {
    std::strcpy(ref, "RNDEF");
  }
  const double min_x = std::fmin(a.MinX, b.MinX), min_y = std::fmin(a.MinY, b.MinY);
  const double max_x = std::fmax(a.MaxX, b.MaxX), max_y = std::fmax(a.MaxY, b.MaxY);
  const double res_x = std::fmax(a.ResX, b.ResX), res_y = std::fmax(a.ResY, b.ResY);
  const uint32_t pol = a.NumPol + b.NumPol;
  const int32_t lin = a.NumLin + b.NumLin, pun = a.NumPun + b.NumPun;
  if (!arrays.HandTo(c)) return kErrBufferMemory;
  std::memcpy(c.SisRef, ref, kVecRefField);
  c.MinX = min_x;
  c.MinY = min_y;
  c.MaxX = max_x;
  c.MaxY = max_y;
  c.ResX = res_x;
  c.ResY = res_y;
  c.NumEnt = static_cast<uint32_t>(entities);
  c.NumCoor = static_cast<uint32_t>(vertices);
  c.NumPol = pol;
  c.NumLin = lin;
  c.NumPun = pun;
  return kOk;
}

int Copy(const VecRecord& src, VecRecord& dst) {
  if (&src == &dst) return kOk;
  Arrays arrays;
  if (!arrays.Reserve(src.NumEnt, src.NumCoor)) return kErrBufferMemory;
  arrays.Append(src, 0);
  if (!arrays.HandTo(dst)) return kErrBufferMemory;
  std::memcpy(dst.SisRef, src.SisRef, kVecRefField);
  dst.MinX = src.MinX;
  dst.MaxX = src.MaxX;
  dst.MinY = src.MinY;
  dst.MaxY = src.MaxY;
  dst.ResX = src.ResX;
  dst.ResY = src.ResY;
  dst.NumEnt = src.NumEnt;
  dst.NumCoor = src.NumCoor;
  dst.NumPol = src.NumPol;
  dst.NumLin = src.NumLin;
  dst.NumPun = src.NumPun;
  return kOk;
}

int Append(const EntRecord& ent, VecRecord& vec) {
  // An entity without vertices would be saved as "Id 0", and one of identifier 0 as the
  // end mark, losing every entity after it.
  if (ent.NumPun == 0 || ent.NumPun > ent.Capacidad || ent.Tipo < kTipoPunto ||
      ent.Tipo > kTipoPoligono || !ent.X || !ent.Y || !ent.Z) {
    return kErrRange;
  }
  VecRecord one{};
  uint32_t id = ent.Id, count = ent.NumPun, first = 0;
  int16_t kind = static_cast<int16_t>(ent.Tipo);
  one.NumEnt = 1;
  one.NumCoor = ent.NumPun;
  one.Id = &id;
  one.NumPunEnt = &count;
  one.IniEnt = &first;
  one.Tipo = &kind;
  one.X = ent.X;
  one.Y = ent.Y;
  one.Z = ent.Z;
  std::memcpy(one.SisRef, vec.SisRef, kVecRefField);
  one.MinX = vec.MinX;
  one.MaxX = vec.MaxX;
  one.MinY = vec.MinY;
  one.MaxY = vec.MaxY;
  one.ResX = vec.ResX;
  one.ResY = vec.ResY;
  one.NumPun = kind == kTipoPunto;
  one.NumLin = kind == kTipoLinea;
  one.NumPol = kind == kTipoPoligono;
  return Join(one, vec, vec);
}

struct VecOwner {
  VecRecord* vec = SetMemVec();
  ~VecOwner() { DeleteVec(vec); }
};

int Merge(const char* path1, const char* path2) {
  if (!path1 || !path2) return kErrFileName;
  VecOwner one, two, joined;
  if (!one.vec || !two.vec || !joined.vec) return kErrBufferMemory;
  if (const int code = CargaVec(one.vec, path1)) return code;
  if (const int code = CargaVec(two.vec, path2)) return code;
  // Merging a file with itself would delete the only copy of the result.
  if (SameFile(path1, path2)) return kErrRange;
  if (const int code = Join(*one.vec, *two.vec, *joined.vec)) return code;
  // GrabaVec writes beside path2 and renames over it only once the whole file is written:
  // a failed write leaves both files as they were.
  if (const int code = GrabaVec(joined.vec, path2)) return code;
  std::error_code ec;
  if (!std::filesystem::remove(ResolveForReading(path1), ec) || ec) return kErrDeleteFile;
  return kOk;
}

int Snap(const VecRecord& vec, double x, double y, double z, double tol, double* X, double* Y,
         double* Z, uint32_t* index) {
  double best = 1000000.0;
  bool found = false;
  for (uint32_t k = 0; k < vec.NumCoor; ++k) {
    const double dx = vec.X[k] - x, dy = vec.Y[k] - y, dz = vec.Z[k] - z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < best) {
      best = d;
      found = true;
      *X = vec.X[k];
      *Y = vec.Y[k];
      *Z = vec.Z[k];
      *index = k;
    }
  }
  if (!found) return kErrGeneric;
  return best > tol ? kErrGeneric : kOk;
}

}  // namespace
}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

extern "C" int UneVec(VecRecord* a, VecRecord* b, VecRecord* c) {
  if (!a || !b || !c) return kErrBadParameters;
  return Guarded([&] { return Join(*a, *b, *c); });
}

extern "C" int CopyVecToVec(VecRecord* src, VecRecord* dst) {
  if (!src || !dst) return kErrBadParameters;
  return Guarded([&] { return Copy(*src, *dst); });
}

extern "C" int EntIntroVec(EntRecord* ent, VecRecord* vec) {
  if (!ent || !vec) return kErrBadParameters;
  return Guarded([&] { return Append(*ent, *vec); });
}

extern "C" int ActuVec(const char* path1, const char* path2) {
  return Guarded([&] { return Merge(path1, path2); });
}

extern "C" int SnapPun(VecRecord* vec, double x, double y, double z, double tol, double* X,
                       double* Y, double* Z, uint32_t* index) {
  if (!vec || !X || !Y || !Z || !index) return kErrBadParameters;
  return Guarded([&] { return Snap(*vec, x, y, z, tol, X, Y, Z, index); });
}

extern "C" int SnapSeg(void) { return kOk; }
