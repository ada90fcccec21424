// The DBV file: CargaVec reads it, GrabaVec writes it.
#include <cstring>

#include "dbvread.h"
#include "kel/files.h"
#include "kel/vector.h"
#include "records.h"
#include "textout.h"

namespace kel::vec {
namespace {

// Everything a load produces, owned here until the whole file has been read.
struct Loaded {
  DbvHeader header;
  Growing<uint32_t> id, count;
  Growing<double> x, y, z;
};

// Parses like ReadDbvText, but into Growing arrays whose failed Push is reported as
// kErrBufferMemory. Vertex and entity totals are kept within uint32, and a list holding no entity
// is rejected.
int ReadDbv(DbvTokens& tokens, Loaded& out) {
  if (!ReadDbvHeader(tokens, out.header)) return kErrReadFileData;
  for (;;) {
    uint32_t id = 0, n = 0;
    if (!tokens.Identifier(id) || !tokens.Count(n)) return kErrReadFileData;
    if (id == 0 && n == 0) break;
    // The count is never trusted for allocation: arrays grow as vertices arrive.
    if (out.x.size() + n > UINT32_MAX) return kErrReadFileData;
    if (!out.id.Push(id) || !out.count.Push(n)) return kErrBufferMemory;
    if (out.id.size() > UINT32_MAX) return kErrReadFileData;
    for (uint32_t k = 0; k < n; ++k) {
      double x, y, z;
      if (!tokens.Real(x) || !tokens.Real(y) || !tokens.Real(z)) return kErrReadFileData;
      if (!out.x.Push(x) || !out.y.Push(y) || !out.z.Push(z)) return kErrBufferMemory;
    }
  }
  // A list that ends at once holds no entity.
  return out.id.size() == 0 ? kErrReadFileData : kOk;
}

}  // namespace
}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

namespace {

// Checks the name and parses the whole file, then closes it. It then classifies each entity with
// EntityKind and records the index of its first vertex. The record's old arrays are released and
// replaced only after every new buffer is in hand.
int LoadDbv(VecRecord* vec, const char* path) {
  if (const int code = CheckDbvName(path)) return code;
  File file = OpenForReading(path, "rb");
  if (!file) return kErrOpenFile;
  Loaded loaded;
  {
    DbvTokens tokens(file.get());
    if (const int code = ReadDbv(tokens, loaded)) return code;
  }
  // The token reader's scope ended above, so the file can be closed before the arrays are built.
  file.reset();

  const auto entities = static_cast<uint32_t>(loaded.id.size());
  const auto vertices = static_cast<uint32_t>(loaded.x.size());
  Growing<uint32_t> first;
  Growing<int16_t> kind;
  if (!first.Reserve(entities) || !kind.Reserve(entities)) return kErrBufferMemory;
  uint32_t points = 0, lines = 0, polygons = 0, start = 0;
  for (uint32_t e = 0; e < entities; ++e) {
    const uint32_t n = loaded.count[e];
    const int16_t k = EntityKind(loaded.x.data(), loaded.y.data(), loaded.z.data(), start, n);
    first.Push(start);
    kind.Push(k);
    (k == kTipoPunto ? points : k == kTipoLinea ? lines : polygons) += 1;
    start += n;
  }

  uint32_t* ids = loaded.id.Release();
  uint32_t* counts = loaded.count.Release();
  uint32_t* firsts = first.Release();
  int16_t* kinds = kind.Release();
  double* xs = loaded.x.Release();
  double* ys = loaded.y.Release();
  double* zs = loaded.z.Release();
  // A null from any Release counts as failure: all seven buffers are freed and the record is left
  // untouched.
  if (!ids || !counts || !firsts || !kinds || !xs || !ys || !zs) {
    for (void* p : {static_cast<void*>(ids), static_cast<void*>(counts),
                    static_cast<void*>(firsts), static_cast<void*>(kinds),
                    static_cast<void*>(xs), static_cast<void*>(ys), static_cast<void*>(zs)}) {
      std::free(p);
    }
    return kErrBufferMemory;
  }
  // Only now is the record changed: a failed load leaves it as it was.
  ReleaseArrays(*vec);
  // The field is zeroed because only the name's characters are copied, not its terminator.
  std::memset(vec->NomFile, 0, sizeof vec->NomFile);
  std::memcpy(vec->NomFile, path, std::strlen(path));
  vec->File = nullptr;
  vec->Id = ids;
  vec->NumPunEnt = counts;
  vec->IniEnt = firsts;
  vec->Tipo = kinds;
  vec->X = xs;
  vec->Y = ys;
  vec->Z = zs;
  vec->NumEnt = entities;
  vec->NumCoor = vertices;
  vec->NumPun = static_cast<int32_t>(points);
  vec->NumLin = static_cast<int32_t>(lines);
  vec->NumPol = polygons;
  const DbvHeader& h = loaded.header;
  std::memcpy(vec->SisRef, h.ref, sizeof vec->SisRef);
  vec->MinX = h.min_x;
  vec->MaxX = h.max_x;
  vec->MinY = h.min_y;
  vec->MaxY = h.max_y;
  vec->ResX = h.res_x;
  vec->ResY = h.res_y;
  return kOk;
}

// Writes the header from the record, then each entity's vertices starting at IniEnt, with z at
// width 7. An entity whose vertex range passes NumCoor stops the write with kErrBadParameters,
// after earlier entities have already been written.
int WriteDbv(VecRecord* vec, const char* path) {
  if (const int code = CheckDbvName(path)) return code;
  TextOutput out;
  if (const int code = out.Open(path)) return code;
  out.Printf("%s\n", std::string(FieldText(vec->SisRef, sizeof vec->SisRef)).c_str());
  out.Printf("%12.3lf %12.3lf\n", vec->MinX, vec->MaxX);
  out.Printf("%12.3lf %12.3lf\n", vec->MinY, vec->MaxY);
  out.Printf("%12.3lf %12.3lf\n", vec->ResX, vec->ResY);
  for (uint32_t e = 0; e < vec->NumEnt; ++e) {
    const uint32_t n = vec->NumPunEnt[e];
    // An entity "0 0" would read back as the end of the list and hide every later one.
    if (vec->Id[e] == 0 && n == 0) continue;
    out.Printf("%lu %lu\n", static_cast<unsigned long>(vec->Id[e]), static_cast<unsigned long>(n));
    const uint32_t first = vec->IniEnt[e];
    // The test avoids overflow in first + n: with NumCoor 10, first 8 and n 3, 3 > 10 − 8 is
    // rejected.
    if (first > vec->NumCoor || n > vec->NumCoor - first) return kErrBadParameters;
    for (uint32_t k = first; k < first + n; ++k) {
      out.Printf("%12.3lf %12.3lf %7.3lf\n", vec->X[k], vec->Y[k], vec->Z[k]);
    }
  }
  out.Printf("0 0\n");
  return out.Commit();
}

}  // namespace

extern "C" int CargaVec(VecRecord* vec, const char* path) {
  if (!vec) return kErrBadParameters;
  return Guarded([&] { return LoadDbv(vec, path); });
}

extern "C" int GrabaVec(VecRecord* vec, const char* path) {
  if (!vec) return kErrBadParameters;
  return Guarded([&] { return WriteDbv(vec, path); });
}
