// X-Y-Z lists, the IDRISI vector pair, and the control points of flight and REC files.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbvread.h"
#include "kel/exchange.h"
#include "kel/files.h"
#include "kel/orient.h"
#include "kel/photo.h"
#include "kel/text.h"
#include "kel/vector.h"
#include "records.h"
#include "textout.h"

namespace kel::vec {
namespace {

using VecPtr = std::unique_ptr<VecRecord, void (*)(VecRecord*)>;
// The result is null when SetMemVec fails, and callers test for that.
VecPtr NewVec() { return VecPtr(SetMemVec(), DeleteVec); }

// "A point four characters from the end", the length checked first.
bool HasDotExtension(const char* path) {
  // For example, "x.dbv" passes, ".dbv" alone passes, and "x.db" fails because path[0] is not a
  // dot.
  if (!path) return false;
  const std::size_t n = std::strlen(path);
  return n >= 4 && n <= KEL_PATH_MAX && path[n - 4] == '.';
}

bool EndsWithNoCase(const char* path, const char* ext) {
  if (!HasDotExtension(path)) return false;
  // ext includes the dot, as in ".dvc", so four characters are compared.
  return UpperAscii(std::string_view(path + std::strlen(path) - 4, 4)) == UpperAscii(ext);
}

// The path with its three-letter extension replaced, in capitals when the given one is
// ("CURVAS.DVC" -> "CURVAS.VEC"), so that a pair keeps one spelling on a case-sensitive
// file system.
std::string WithExtension(const char* path, const char* ext) {
  // The path must end in a three-letter extension, which callers check through EndsWithNoCase. An
  // extension with any lower-case letter gives a lower-case result, for example "a.Dvc" becomes
  // "a.vec".
  std::string out(path);
  const std::string_view old = std::string_view(out).substr(out.size() - 3);
  const bool capitals = old == UpperAscii(old);
  out.replace(out.size() - 3, 3, capitals ? UpperAscii(ext) : std::string(ext));
  return out;
}

// Writes one line per vertex of all entities in order, with no identifiers. txtpath needs only a
// dot extension.
int DbvToXyz(const char* dbvpath, const char* txtpath) {
  if (!HasDotExtension(txtpath)) return kErrFileName;
  VecPtr vec = NewVec();
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  TextOutput out;
  if (const int code = out.Open(txtpath)) return code;
  for (uint32_t k = 0; k < vec->NumCoor; ++k) {
    out.Printf("%12.3lf %12.3lf %12.3lf\n", vec->X[k], vec->Y[k], vec->Z[k]);
  }
  return out.Commit();
}

// Reads groups of identifier, x, y and z, and stops at the first group that fails. The rest of the
// file, including a partial group, is ignored. At least one point is needed, and each point
// becomes a one-point entity.
int XyzToDbv(const char* txtpath, const char* dbvpath) {
  if (!HasDotExtension(dbvpath)) return kErrFileName;
  if (!txtpath) return kErrOpenFile;
  File file = OpenForReading(txtpath, "rb");
  if (!file) return kErrOpenFile;
  DbvTokens tokens(file.get());
  std::vector<int32_t> ids;
  std::vector<double> xs, ys, zs;
  // These start values are replaced by the first point through fmin and fmax.
  double min_x = 99999999.99, max_x = -99999999.99, min_y = 99999999.99, max_y = -99999999.99;
  for (;;) {
    std::string_view token;
    std::int64_t id = 0;
    double x, y, z;
    // Lines are read until one does not hold an identifier and three numbers.
    if (!tokens.Next(token) || !ParseInt64(token, id) || id < INT32_MIN || id > INT32_MAX ||
        !tokens.Real(x) || !tokens.Real(y) || !tokens.Real(z)) {
      break;
    }
    ids.push_back(static_cast<int32_t>(id));
    xs.push_back(x);
    ys.push_back(y);
    zs.push_back(z);
    min_x = std::fmin(min_x, x);
    max_x = std::fmax(max_x, x);
    min_y = std::fmin(min_y, y);
    max_y = std::fmax(max_y, y);
  }
  if (ids.empty()) return kErrReadFileData;
  // The input is released before the output is opened.
  file.reset();
  TextOutput out;
  if (const int code = out.Open(dbvpath)) return code;
  out.Printf("RNDEF\n");
  out.Printf("%12.3lf %12.3lf\n", min_x, max_x);
  out.Printf("%12.3lf %12.3lf\n", min_y, max_y);
  out.Printf("     1.00  1.00\n");
  for (std::size_t k = 0; k < ids.size(); ++k) {
    out.Printf("%d 1\n", ids[k]);
    out.Printf("%12.3lf %12.3lf %12.3lf\n", xs[k], ys[k], zs[k]);
  }
  out.Printf("0 0\n");
  return out.Commit();
}

// Writes a .dvc description and a .vec data file beside it. Only entities of the chosen kind go
// into the data, closed by "0 0". The data file is committed first, and a failure there leaves the
// .dvc uncommitted.
int DbvToDvc(const char* dbvpath, const char* dvcpath, int32_t mode_id, int32_t kind) {
  if (!EndsWithNoCase(dvcpath, ".dvc")) return kErrFileName;
  if ((mode_id != 0 && mode_id != 1) || kind < 1 || kind > 3) return kErrRange;
  VecPtr vec = NewVec();
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  const std::string vecpath = WithExtension(dvcpath, "vec");
  TextOutput dvc, data;
  if (const int code = dvc.Open(dvcpath)) return code;
  if (const int code = data.Open(vecpath)) return code;
  dvc.Printf("file title  :\n");
  dvc.Printf("id type     : integer\n");
  dvc.Printf("file type   : ascii\n");
  const char* const objects[] = {"", "point", "line", "polygon"};
  dvc.Printf("object type : %s\n", objects[kind]);
  dvc.Printf("ref. system : plane\n");
  dvc.Printf("ref. units  : m\n");
  dvc.Printf("unit dist.  : 1.0000000\n");
  dvc.Printf("min. X      : %-12.3lf\n", vec->MinX);
  dvc.Printf("max. X      : %-12.3lf\n", vec->MaxX);
  dvc.Printf("min. Y      : %-12.3lf\n", vec->MinY);
  dvc.Printf("max. Y      : %-12.3lf\n", vec->MaxY);
  dvc.Printf("pos'n error : unknown\n");
  dvc.Printf("resolution  : unknown\n");
  for (uint32_t e = 0; e < vec->NumEnt; ++e) {
    if (vec->Tipo[e] != kind) continue;
    const uint32_t first = vec->IniEnt[e], n = vec->NumPunEnt[e];
    int id = static_cast<int32_t>(vec->Id[e]);
    if (mode_id == 1) {
      // mode_id 1 uses the rounded z of the first vertex as the identifier, for example 12.5 gives
      // 13. An entity with no vertices, or a z outside int range, gives 0.
      const double z = n > 0 ? std::round(vec->Z[first]) : 0.0;
      id = z >= INT32_MIN && z <= INT32_MAX ? static_cast<int>(z) : 0;
    }
    const char* indent = mode_id == 1 ? "  " : "";
    if (kind == 1) {
      data.Printf("%s%d 1\n", indent, id);
    } else {
      data.Printf("%s%d %ld\n", indent, id, static_cast<long>(n));
    }
    for (uint32_t k = first; k < first + n; ++k) {
      data.Printf("%-12.3lf  %-12.3lf\n", vec->X[k], vec->Y[k]);
      // A point writes only its first vertex.
      if (kind == 1) break;
    }
  }
  data.Printf("0 0\n");
  if (const int code = data.Commit()) return code;
  return dvc.Commit();
}

// Reads the .vec beside dvcpath and writes a .dbv beside it, with every z at 0. A malformed
// entity, or a file without the "0 0" end mark, gives kErrReadFileData.
int DvcToDbv(const char* dvcpath) {
  if (!EndsWithNoCase(dvcpath, ".dvc")) return kErrFileName;
  const std::string vecpath = WithExtension(dvcpath, "vec");
  File file = OpenForReading(vecpath, "rb");
  if (!file) return kErrOpenFile;
  DbvTokens tokens(file.get());
  Growing<uint32_t> ids, counts, firsts;
  Growing<int16_t> kinds;
  Growing<double> xs, ys, zs;
  uint32_t points = 0, lines = 0, polygons = 0;
  double min_x = 99999999.0, max_x = -99999999.0, min_y = 99999999.0, max_y = -99999999.0;
  for (;;) {
    std::string_view token;
    std::int64_t id = 0;
    uint32_t n = 0;
    // Negative identifiers down to INT32_MIN are accepted and stored as uint32_t, so -1 becomes
    // 4294967295.
    if (!tokens.Next(token) || !ParseInt64(token, id) || id < INT32_MIN || id > UINT32_MAX ||
        !tokens.Count(n)) {
      return kErrReadFileData;
    }
    if (id == 0 && n == 0) break;
    const std::size_t first = xs.size();
    // IniEnt is 32-bit, so the vertex total must stay within uint32_t.
    if (first + n > UINT32_MAX) return kErrReadFileData;
    for (uint32_t k = 0; k < n; ++k) {
      double x, y;
      if (!tokens.Real(x) || !tokens.Real(y)) return kErrReadFileData;
      if (!xs.Push(x) || !ys.Push(y) || !zs.Push(0.0)) return kErrBufferMemory;
      min_x = std::fmin(min_x, x);
      max_x = std::fmax(max_x, x);
      min_y = std::fmin(min_y, y);
      max_y = std::fmax(max_y, y);
    }
    // The kind of each entity is decided by EntityKind from its own vertices and tallied into the
    // three counters.
    const int16_t kind =
        EntityKind(xs.data(), ys.data(), zs.data(), static_cast<uint32_t>(first), n);
    (kind == kTipoPunto ? points : kind == kTipoLinea ? lines : polygons) += 1;
    if (!ids.Push(static_cast<uint32_t>(id)) || !counts.Push(n) ||
        !firsts.Push(static_cast<uint32_t>(first)) || !kinds.Push(kind)) {
      return kErrBufferMemory;
    }
    if (ids.size() >= UINT32_MAX) return kErrReadFileData;
  }
  file.reset();
  VecPtr vec = NewVec();
  if (!vec) return kErrBufferMemory;
  vec->NumEnt = static_cast<uint32_t>(ids.size());
  vec->NumCoor = static_cast<uint32_t>(xs.size());
  vec->NumPun = static_cast<int32_t>(points);
  vec->NumLin = static_cast<int32_t>(lines);
  vec->NumPol = polygons;
  vec->Id = ids.Release();
  vec->NumPunEnt = counts.Release();
  vec->IniEnt = firsts.Release();
  vec->Tipo = kinds.Release();
  vec->X = xs.Release();
  vec->Y = ys.Release();
  vec->Z = zs.Release();
  // Any null block returns before anything is written.
  if (!vec->Id || !vec->NumPunEnt || !vec->IniEnt || !vec->Tipo || !vec->X || !vec->Y || !vec->Z) {
    return kErrBufferMemory;
  }
  vec->MinX = min_x;
  vec->MaxX = max_x;
  vec->MinY = min_y;
  vec->MaxY = max_y;
  // Resolution 1 and reference "RNDEF" are fixed, and the extents come only from the data read.
  vec->ResX = vec->ResY = 1.0;
  std::strcpy(vec->SisRef, "RNDEF");
  return GrabaVec(vec.get(), WithExtension(dvcpath, "dbv").c_str());
}

// Points of a and b with equal identifiers, a's order outer, b's inner.
struct PointPair {
  uint32_t id;
  double ax, ay, az, bx, by, bz;
};

// Both files may hold only one-vertex point entities. Matching compares every pair of entities, so
// repeated identifiers give every combination: an id twice in a and three times in b gives 6
// pairs. No match gives kErrControlPointsNumber.
int Pairs(const char* path_a, const char* path_b, std::vector<PointPair>& pairs) {
  VecPtr a = NewVec(), b = NewVec();
  if (!a || !b) return kErrBufferMemory;
  if (const int code = CargaVec(a.get(), path_a)) return code;
  if (const int code = CargaVec(b.get(), path_b)) return code;
  for (const VecRecord* v : {a.get(), b.get()}) {
    for (uint32_t e = 0; e < v->NumEnt; ++e) {
      if (v->Tipo[e] != kTipoPunto || v->NumPunEnt[e] != 1) return kErrTypeNotAllowed;
    }
  }
  for (uint32_t i = 0; i < a->NumEnt; ++i) {
    const uint32_t ka = a->IniEnt[i];
    for (uint32_t j = 0; j < b->NumEnt; ++j) {
      if (a->Id[i] != b->Id[j]) continue;
      const uint32_t kb = b->IniEnt[j];
      pairs.push_back({a->Id[i], a->X[ka], a->Y[ka], a->Z[ka], b->X[kb], b->Y[kb], b->Z[kb]});
    }
  }
  return pairs.empty() ? kErrControlPointsNumber : kOk;
}

// Only x and y of each side are written, and z is dropped.
int DbvToRec(const char* dbv_a, const char* dbv_b, const char* recpath) {
  std::vector<PointPair> pairs;
  if (const int code = Pairs(dbv_a, dbv_b, pairs)) return code;
  if (!recpath) return kErrOpenFile;
  TextOutput out;
  if (const int code = out.Open(recpath)) return code;
  out.Printf("Sis_Ref     : RNDEF\n");
  out.Printf("Tipo_coord  : planas\n");
  out.Printf("Unidad      : metro\n");
  out.Printf("Npuntos     : %d\n", static_cast<int>(pairs.size()));
  for (const PointPair& p : pairs) {
    out.Printf("%lu  %12.3lf  %12.3lf  %12.3lf  %12.3lf \n", static_cast<unsigned long>(p.id), p.ax,
               p.ay, p.bx, p.by);
  }
  return out.Commit();
}

// The photograph's control points are replaced by the matched pairs, and the result is written
// through SetHfot.
int DbvToFly(const char* photodbv, const char* terraindbv, int32_t strip, int32_t photo,
             const char* flypath) {
  std::vector<PointPair> pairs;
  if (const int code = Pairs(photodbv, terraindbv, pairs)) return code;
  std::unique_ptr<FotRecord, int (*)(FotRecord*)> fot(SetMemFot(), FreeMemFot);
  if (!fot) return kErrBufferMemory;
  // The photograph is oriented with the control points it has before they are replaced.
  if (const int code = OriFotExt(fot.get(), strip, photo, flypath, 100)) return code;
  // NPuntos is int32_t.
  if (pairs.size() > INT32_MAX) return kErrControlPointsNumber;
  // calloc zeroes every field besides Id. If it fails, fot keeps its old points, and the old array
  // is freed only once the new one exists.
  auto* points = static_cast<PuntoExt*>(std::calloc(pairs.size(), sizeof(PuntoExt)));
  if (!points) return kErrBufferMemory;
  std::free(fot->Ext->Puntos);
  fot->Ext->Puntos = points;
  fot->Ext->NPuntos = static_cast<int32_t>(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const PointPair& p = pairs[k];
    points[k].Id = p.id;
    // SetPunFot takes a 1-based index.
    const auto index = static_cast<int32_t>(k + 1);
    // Photo positions are the measured image column and row of the point.
    if (const int code = SetPunFot(fot.get(), 2, index, p.ax, p.ay, 0)) return code;
    if (const int code = SetPunFot(fot.get(), 3, index, p.bx, p.by, p.bz)) return code;
  }
  return SetHfot(fot.get(), flypath);
}

}  // namespace
}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

extern "C" int DbvtoXyz(const char* dbvpath, const char* txtpath) {
  return Guarded([&] { return DbvToXyz(dbvpath, txtpath); });
}

extern "C" int XyztoDbv(const char* txtpath, const char* dbvpath) {
  return Guarded([&] { return XyzToDbv(txtpath, dbvpath); });
}

// ModoId must be 0 or 1, and TipoEnt 1 to 3.
extern "C" int DbvtoDvc(const char* dbvpath, const char* dvcpath, int32_t ModoId, int32_t TipoEnt) {
  return Guarded([&] { return DbvToDvc(dbvpath, dvcpath, ModoId, TipoEnt); });
}

extern "C" int DvctoDbv(const char* dvcpath) {
  return Guarded([&] { return DvcToDbv(dvcpath); });
}

extern "C" int DbvtoRec(const char* dbvA, const char* dbvB, const char* recpath) {
  return Guarded([&] { return DbvToRec(dbvA, dbvB, recpath); });
}

// Pasada is passed as the strip and Fotograma as the photo.
extern "C" int DbvtoFly(const char* photodbv, const char* terraindbv, int32_t Pasada,
                        int32_t Fotograma, const char* flypath) {
  return Guarded([&] { return DbvToFly(photodbv, terraindbv, Pasada, Fotograma, flypath); });
}
