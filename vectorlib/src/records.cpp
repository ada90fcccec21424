// Allocation, release and initialisation of the vector records.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kel/vector.h"
#include "records.h"

namespace kel::vec {

// Nulls each pointer after freeing it, so a later call frees only nulls and never frees a block
// twice; the counters are zeroed so they never describe freed arrays.
void ReleaseArrays(VecRecord& vec) {
  std::free(vec.Id);
  std::free(vec.NumPunEnt);
  std::free(vec.IniEnt);
  std::free(vec.Tipo);
  std::free(vec.X);
  std::free(vec.Y);
  std::free(vec.Z);
  vec.Id = vec.NumPunEnt = vec.IniEnt = nullptr;
  vec.Tipo = nullptr;
  vec.X = vec.Y = vec.Z = nullptr;
  vec.NumEnt = vec.NumPol = vec.NumCoor = 0;
  vec.NumLin = vec.NumPun = 0;
}

namespace {
// Two values differ "by 0.001 or more", with room for the rounding of values written with
// three decimals: 10.000 and 10.001 differ by 0.001.
bool Apart(double a, double b) {
  // The slack grows with the larger magnitude and is never less than 4 epsilon. For 10.000 and
  // 10.001 it is about 8.9e-15, which is enough to keep a stored difference just under 0.001
  // counted as apart.
  const double scale = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), 1.0);
  return std::fabs(a - b) >= 0.001 - 4 * DBL_EPSILON * scale;
}
}  // namespace

int16_t EntityKind(const double* x, const double* y, const double* z, uint32_t first,
                   uint32_t count) {
  // An entity without vertices holds nothing to compare; it counts as a point.
  if (count <= 1) return kTipoPunto;
  // For example, first 5 and count 4 give last 8; an open entity (any axis apart) is a line, a
  // closed one a polygon.
  const uint32_t last = first + count - 1;
  if (Apart(x[first], x[last]) || Apart(y[first], y[last]) || Apart(z[first], z[last])) {
    return kTipoLinea;
  }
  return kTipoPoligono;
}

}  // namespace kel::vec

using namespace kel::vec;

extern "C" VecRecord* SetMemVec(void) {
  // calloc zeroes every counter and pointer, so FreeMemVec on a fresh record frees only nulls.
  auto* vec = static_cast<VecRecord*>(std::calloc(1, sizeof(VecRecord)));
  if (!vec) return nullptr;
  std::strcpy(vec->NomFile, "    ");
  std::strcpy(vec->SisRef, "RNDEF");
  return vec;
}

extern "C" int FreeMemVec(VecRecord* vec) {
  // Frees the arrays but keeps the record; a null record is accepted and still gives kOk.
  if (vec) ReleaseArrays(*vec);
  return kOk;
}

extern "C" void DeleteVec(VecRecord* vec) {
  FreeMemVec(vec);
  std::free(vec);
}

extern "C" EntRecord* SetMemEnt(uint32_t n) {
  auto* ent = static_cast<EntRecord*>(std::calloc(1, sizeof(EntRecord)));
  if (!ent) return nullptr;
  // Asks for at least one element, because calloc of zero elements may return null, which would
  // read as no memory; Capacidad still records n.
  const std::size_t room = n == 0 ? 1 : n;
  ent->X = static_cast<double*>(std::calloc(room, sizeof(double)));
  ent->Y = static_cast<double*>(std::calloc(room, sizeof(double)));
  ent->Z = static_cast<double*>(std::calloc(room, sizeof(double)));
  if (!ent->X || !ent->Y || !ent->Z) {
    // Frees whichever of the three arrays were allocated before the failure, along with the
    // record.
    DeleteEnt(ent);
    return nullptr;
  }
  ent->Capacidad = n;
  return ent;
}

extern "C" int FreeMemEnt(EntRecord* ent) {
  if (!ent) return kOk;
  std::free(ent->X);
  std::free(ent->Y);
  std::free(ent->Z);
  ent->X = ent->Y = ent->Z = nullptr;
  ent->NumPun = ent->Capacidad = 0;
  return kOk;
}

extern "C" void DeleteEnt(EntRecord* ent) {
  FreeMemEnt(ent);
  std::free(ent);
}

extern "C" int IniVec(VecRecord* vec, double MinX, double MaxX, double MinY, double MaxY,
                      double ResX, double ResY) {
  if (!vec) return kErrBadParameters;
  // The record must come from SetMemVec or be zeroed, since its array pointers are freed here.
  ReleaseArrays(*vec);
  std::strcpy(vec->NomFile, "    ");
  vec->File = nullptr;
  vec->MinX = MinX;
  vec->MaxX = MaxX;
  vec->MinY = MinY;
  vec->MaxY = MaxY;
  vec->ResX = ResX;
  vec->ResY = ResY;
  std::strcpy(vec->SisRef, "RNDEF");
  return kOk;
}
