// Conformal 3-D transforms of DBV files and the plane fit with its report.
#include "kel/helmert.h"

#include <cmath>
#include <memory>
#include <string>

#include "kel/edit.h"
#include "kel/files.h"
#include "kel/text.h"
#include "kel/vector.h"

namespace kel::vec {
namespace {

// The angle unit of these transforms and reports; stored angles depend on it.
constexpr double kPi = 3.141582;
// Degree/radian factors built from kPi. Every angle stored or reported here is in the unit they
// define.
constexpr double kToRad = kPi / 180.0;
constexpr double kToDeg = 180.0 / kPi;

// Brings an angle into [-180, 180]. For example, 540 gives fmod 180 and stays 180. -190 is left as
// -190 by fmod, then becomes 170. fmod keeps the sign of its input, so both corrections are
// needed.
double Reduce(double angle) {
  // Whole turns removed at once: a loop of subtractions never ends on huge angles.
  angle = std::fmod(angle, 360.0);
  if (angle > 180) angle -= 360;
  if (angle < -180) angle += 360;
  return angle;
}

using VecPtr = std::unique_ptr<VecRecord, void (*)(VecRecord*)>;
// Records are freed by DeleteVec when the pointer leaves scope, including on every early return.
VecPtr NewVec() { return VecPtr(SetMemVec(), DeleteVec); }

// Loads `inpath`, copies it whole into `out` so that entities and attributes carry over, replaces
// each vertex's X, Y and Z, recomputes the XY box and saves to `outpath`. `direct` applies the
// rotation transposed after the translation (X0, Y0, Z0); the inverse form subtracts the
// translation first and then applies Rot itself.
int Transform(HelmRecord& rec, const char* inpath, const char* outpath, int32_t modo_z,
              bool direct) {
  if (modo_z != 0 && modo_z != 1) return kErrRange;
  if (!std::isfinite(rec.Omega) || !std::isfinite(rec.Fi) || !std::isfinite(rec.Kappa)) {
    return kErrRange;
  }
  VecPtr in = NewVec(), out = NewVec();
  if (!in || !out) return kErrBufferMemory;
  if (const int code = CargaVec(in.get(), inpath)) return code;
  if (const int code = CopyVecToVec(in.get(), out.get())) return code;
  // This stores the reduced angles back into the caller's record and sets Escala to 1. Its result
  // is not needed because finiteness was checked above.
  SetRotation(rec);
  const auto& r = rec.Rot;
  // The box starts from sentinels, so with no vertices these sentinels are what gets stored in
  // MinX..MaxY.
  double min_x = 999999999.0, min_y = 999999999.0, max_x = -999999999.0, max_y = -999999999.0;
  for (uint32_t k = 0; k < in->NumCoor; ++k) {
    const double x = in->X[k], y = in->Y[k], z = in->Z[k];
    double X, Y, Z;
    if (direct) {
      X = rec.X0 + r[0][0] * x + r[1][0] * y + r[2][0] * z;
      Y = rec.Y0 + r[0][1] * x + r[1][1] * y + r[2][1] * z;
      Z = rec.Z0 + r[0][2] * x + r[1][2] * y + r[2][2] * z;
      // Mode 1 discards the rotated height and only shifts z by Z0. The inverse branch below
      // subtracts Z0 instead.
      if (modo_z == 1) Z = z + rec.Z0;
    } else {
      const double dx = x - rec.X0, dy = y - rec.Y0, dz = z - rec.Z0;
      X = r[0][0] * dx + r[0][1] * dy + r[0][2] * dz;
      Y = r[1][0] * dx + r[1][1] * dy + r[1][2] * dz;
      Z = r[2][0] * dx + r[2][1] * dy + r[2][2] * dz;
      if (modo_z == 1) Z = z - rec.Z0;
    }
    out->X[k] = X;
    out->Y[k] = Y;
    out->Z[k] = Z;
    min_x = std::fmin(min_x, X);
    max_x = std::fmax(max_x, X);
    min_y = std::fmin(min_y, Y);
    max_y = std::fmax(max_y, Y);
  }
  out->MinX = min_x;
  out->MaxX = max_x;
  out->MinY = min_y;
  out->MaxY = max_y;
  // Only X and Y feed the box; the record keeps no Z range here.
  return GrabaVec(out.get(), outpath);
}

// Fits a plane to all vertices of the DBV, fills `rec` with its results and writes a fixed-format
// text summary with entity counts, centroid, extremes, plane coefficients, RMSE and angles.
int Report(const char* dbvpath, const char* txtpath, PlanoRecord& rec) {
  if (!txtpath) return kErrOpenFile;
  // The report file exists (empty) from the start, whatever the load gives.
  File report = OpenForWriting(txtpath, "wb");
  if (!report) return kErrOpenFile;
  VecPtr vec = NewVec();
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  // FitPlane divides by the vertex count, so an empty file must stop here.
  if (vec->NumCoor == 0) return kErrRange;
  FitPlane(vec->X, vec->Y, vec->Z, vec->NumCoor, rec);
  std::string text;
  text += FormatC("Numero de entidades: %ld \n", static_cast<long>(vec->NumEnt));
  text += FormatC("Numero de areas: %ld \n", static_cast<long>(vec->NumPol));
  text += FormatC("Numero de lineas: %ld \n", static_cast<long>(vec->NumLin));
  text += FormatC("Numero de puntos: %ld \n", static_cast<long>(vec->NumPun));
  text += FormatC("Total de coordenadas: %ld \n\n", static_cast<long>(vec->NumCoor));
  text += "Coordenadas del centro de gravedad: \n";
  text += FormatC("xg=%12.3lf yg=%12.3lf zg=%12.3lf\n\n", rec.Xg, rec.Yg, rec.Zg);
  text += "Valores extremos: \n";
  text += FormatC("xmin=%12.3lf   ymin=%12.3lf   zmin=%12.3lf\n", rec.MinX, rec.MinY, rec.MinZ);
  text += FormatC("xmax=%12.3lf   ymax=%12.3lf   zmax=%12.3lf\n\n\n", rec.MaxX, rec.MaxY, rec.MaxZ);
  text += "Ecuacion del plano ajustado: Ax+By+Cz+D=0 \n";
  text += FormatC("A=%12.3lf B=%12.3lf \n", rec.A, rec.B);
  text += FormatC("C=%12.3lf D=%12.3lf \n", rec.C, rec.D);
  text += FormatC("Raiz del error medio cuadratico del plano ajustado(RMSE)=%12.3lf \n", rec.Rmse);
  text += "Giros del Sist. de Ref. con X e Y sobre el plano: \n";
  text += FormatC("omega=%12.3lf fi=%12.3lf kappa=%12.3lf\n", rec.Omega, rec.Fi, rec.Kappa);
  text += FormatC("angxy=%12.3lf angxz=%12.3lf angyz=%12.3lf\n", rec.AngXY, rec.AngXZ, rec.AngYZ);
  text += FormatC(" Dist.del origen a la traza=%12.3lf \n", rec.DistTraza);
  if (!WriteFully(report.get(), text.data(), text.size())) return kErrWriteFile;
  // The file is recorded as written only after the text is complete and the close has succeeded.
  if (!CloseChecked(report)) return kErrCloseFile;
  NoteWritten(txtpath);
  return kOk;
}

// Fits a plane, then applies the inverse transform about the centroid with the plane's angles, so
// the output's Z measures height above or below the fitted plane. semiespacio 0 adds 180 to Fi to
// turn the plane over, which selects the opposite side as positive Z.
int LevelPlane(const char* inpath, const char* outpath, int32_t semiespacio) {
  if (semiespacio != 0 && semiespacio != 1) return kErrRange;
  PlanoRecord plane{};
  {
    VecPtr vec = NewVec();
    if (!vec) return kErrBufferMemory;
    if (const int code = CargaVec(vec.get(), inpath)) return code;
    if (vec->NumCoor == 0) return kErrRange;
    FitPlane(vec->X, vec->Y, vec->Z, vec->NumCoor, plane);
  }
  HelmRecord helm{};
  helm.X0 = plane.Xg;
  helm.Y0 = plane.Yg;
  helm.Z0 = plane.Zg;
  helm.Omega = plane.Omega;
  helm.Fi = plane.Fi + (semiespacio == 0 ? 180.0 : 0.0);
  helm.Kappa = plane.Kappa;
  return Transform(helm, inpath, outpath, 0, false);
}

}  // namespace

// Reduces the three angles in place, then builds an omega-phi-kappa rotation in row-major Rot. The
// result is false only for a non-finite angle, and nothing is changed in that case.
bool SetRotation(HelmRecord& rec) {
  if (!std::isfinite(rec.Omega) || !std::isfinite(rec.Fi) || !std::isfinite(rec.Kappa)) {
    return false;
  }
  rec.Omega = Reduce(rec.Omega);
  rec.Fi = Reduce(rec.Fi);
  rec.Kappa = Reduce(rec.Kappa);
  const double w = rec.Omega * kToRad, f = rec.Fi * kToRad, k = rec.Kappa * kToRad;
  const double cw = std::cos(w), sw = std::sin(w), cf = std::cos(f), sf = std::sin(f);
  const double ck = std::cos(k), sk = std::sin(k);
  auto& r = rec.Rot;
  r[0][0] = cf * ck;
  r[0][1] = cw * sk + sw * sf * ck;
  r[0][2] = sw * sk - cw * sf * ck;
  r[1][0] = -cf * sk;
  r[1][1] = cw * ck - sw * sf * sk;
  r[1][2] = sw * ck + cw * sf * sk;
  r[2][0] = sf;
  r[2][1] = -sw * cf;
  r[2][2] = cw * cf;
  // The transforms are conformal without scale; Escala is fixed at 1.
  rec.Escala = 1;
  return true;
}

// Least-squares fit of z = A·x + B·y + D, giving C = -1, using vertical residuals. `n` must be
// nonzero. Example: (0,0,1), (2,0,5), (0,2,1), (2,2,5) give centroid (1,1,3), sxx = syy = 4, sxy =
// 0, sxz = 8, syz = 0, hence A = 2, B = 0, D = 3 - 2 = 1 and RMSE 0.
void FitPlane(const double* x, const double* y, const double* z, uint32_t n, PlanoRecord& rec) {
  rec.MinX = rec.MinY = rec.MinZ = 999999999.999;
  rec.MaxX = rec.MaxY = rec.MaxZ = -999999999.999;
  double sx = 0, sy = 0, sz = 0;
  for (uint32_t k = 0; k < n; ++k) {
    rec.MinX = std::fmin(rec.MinX, x[k]);
    rec.MaxX = std::fmax(rec.MaxX, x[k]);
    rec.MinY = std::fmin(rec.MinY, y[k]);
    rec.MaxY = std::fmax(rec.MaxY, y[k]);
    rec.MinZ = std::fmin(rec.MinZ, z[k]);
    rec.MaxZ = std::fmax(rec.MaxZ, z[k]);
    sx += x[k];
    sy += y[k];
    sz += z[k];
  }
  rec.Xg = sx / n;
  rec.Yg = sy / n;
  rec.Zg = sz / n;
  // Normal equations on coordinates centred on the centroid: raw sums of squares at map
  // magnitudes lose every digit of the slope. Centred, the sums of x and y vanish.
  double sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const double dx = x[k] - rec.Xg, dy = y[k] - rec.Yg, dz = z[k] - rec.Zg;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    sxz += dx * dz;
    syz += dy * dz;
  }
  // Cramer's rule on (sxx sxy 0 | sxz), (sxy syy 0 | syz), (0 0 n | 0); a determinant
  // below 1e-7 in size is replaced by 1e-7 (collinear or repeated positions).
  double det = n * (sxx * syy - sxy * sxy);
  if (std::fabs(det) < 1e-7) det = 1e-7;
  const double a = n * (sxz * syy - sxy * syz) / det;
  const double b = n * (sxx * syz - sxz * sxy) / det;
  rec.A = a;
  rec.B = b;
  rec.C = -1;
  // With C = -1 the plane passes through the centroid: D is chosen so that Zg = A·Xg + B·Yg + D.
  rec.D = rec.Zg - a * rec.Xg - b * rec.Yg;
  double ss = 0;
  for (uint32_t k = 0; k < n; ++k) {
    // The residuals are measured on the centred coordinates, which keeps the same precision as the
    // sums above.
    const double e = (z[k] - rec.Zg) - (a * (x[k] - rec.Xg) + b * (y[k] - rec.Yg));
    ss += e * e;
  }
  rec.Rmse = std::sqrt(ss / n);
  // The angles that level the plane: the inverse transform with them turns the normal
  // (A, B, -1) onto the Z axis.
  const double norm = std::sqrt(1 + a * a + b * b);
  rec.Omega = std::atan(b) * kToDeg;
  rec.Fi = -std::asin(a / norm) * kToDeg;
  rec.Kappa = 0;
  // Each of these is computed from A, B, D and the normal's length, norm. The three angles are
  // acos of each component of (A, B, C) over norm, in the kToDeg unit.
  rec.DistTraza = -rec.D / std::sqrt(1 + a * a);
  rec.AngXY = std::acos(rec.C / norm) * kToDeg;
  rec.AngXZ = std::acos(rec.B / norm) * kToDeg;
  rec.AngYZ = std::acos(rec.A / norm) * kToDeg;
}

}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

// Forward transform of a DBV file under the record's parameters. The record's angles come back
// reduced to [-180, 180].
extern "C" int TradVecHelm(HelmRecord* rec, const char* inpath, const char* outpath,
                           int32_t ModoZ) {
  if (!rec) return kErrBadParameters;
  return Guarded([&] { return Transform(*rec, inpath, outpath, ModoZ, true); });
}

// Inverse of TradVecHelm for the same record and ModoZ.
extern "C" int TraiVecHelm(HelmRecord* rec, const char* inpath, const char* outpath,
                           int32_t ModoZ) {
  if (!rec) return kErrBadParameters;
  return Guarded([&] { return Transform(*rec, inpath, outpath, ModoZ, false); });
}

// Plane report for a DBV file, which also returns the fitted values in *rec.
extern "C" int FileInfoPlaFit(const char* dbvpath, const char* txtpath, PlanoRecord* rec) {
  if (!rec) return kErrBadParameters;
  return Guarded([&] { return Report(dbvpath, txtpath, *rec); });
}

// Writes a copy of the file levelled on its own fitted plane. Semiespacio selects which side
// becomes positive Z.
extern "C" int SetPlaRef(const char* inpath, const char* outpath, int32_t Semiespacio) {
  return Guarded([&] { return LevelPlane(inpath, outpath, Semiespacio); });
}
