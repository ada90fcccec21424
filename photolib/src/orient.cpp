// Space resection: the collinearity equations of every control point, linearised at the
// current orientation and solved by least squares, a fixed number of times; and the
// orientation report.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kel/files.h"
#include "kel/orient.h"
#include "kel/text.h"

namespace kel {
namespace {

constexpr int kParams = 6;  // X0 Y0 Z0 omega phi kappa
// The report turns radians into degrees with this value of pi.
constexpr double kReportPi = 3.141592;
// A pivot of the equilibrated normal matrix below this makes the step singular.
constexpr double kPivotTolerance = 1e-12;
constexpr double kPi = 3.14159265358979323846;

// Photo coordinates (metres) of a control point seen from the current orientation; false
// when the point is on or behind the camera plane, or its image is not finite.
bool Project(const ExtRecord& e, const PuntoExt& p, double& xc, double& yc) {
  const double dx = p.X - e.X0, dy = p.Y - e.Y0, dz = p.Hrel - e.Z0;
  const auto& r = e.Rot;
  const double u = r[0][0] * dx + r[1][0] * dy + r[2][0] * dz;
  const double v = r[0][1] * dx + r[1][1] * dy + r[2][1] * dz;
  const double w = r[0][2] * dx + r[1][2] * dy + r[2][2] * dz;
  if (!(w > 0)) return false;
  xc = e.Focal * u / w;
  yc = e.Focal * v / w;
  return std::isfinite(xc) && std::isfinite(yc);
}

// xc, yc of the first n control points from the current orientation. 0, or 73 with words
// for the front end saying which points could not be seen: all of them behind the camera
// (control coordinates or heights that do not belong to this photograph, or a photograph
// whose axes are mirrored), or the first one that is.
int ProjectAll(ExtRecord& e, int n) {
  int unseen = 0, first = -1;
  for (int i = 0; i < n; ++i) {
    PuntoExt& p = e.Puntos[i];
    if (Project(e, p, p.xc, p.yc)) continue;
    ++unseen;
    if (first < 0) first = i;
  }
  if (unseen == 0) return kOk;
  if (unseen == n) {
    SetErrorDetail(
        "todos los puntos de apoyo quedan detras de la camara: compruebe sus coordenadas, "
        "la altura de vuelo y la cota de referencia, y que la fotografia no este en espejo");
  } else {
    SetErrorDetail(FormatC("el punto de apoyo %u queda detras de la camara (%d de %d)",
                           e.Puntos[first].Id, unseen, n));
  }
  return kErrRaysDivZero;
}

// Solves N d = b for the 6 corrections by Gauss-Jordan elimination on the normal matrix
// scaled to a unit diagonal (metres and radians differ by orders of magnitude), with the
// largest pivot of each column. 0 or 39.
int SolveNormal(double n[kParams][kParams], double b[kParams], double d[kParams]) {
  double scale[kParams];
  for (int i = 0; i < kParams; ++i) {
    if (!(n[i][i] > 0) || !std::isfinite(n[i][i])) return kErrSingularMatrix;
    scale[i] = 1 / std::sqrt(n[i][i]);
  }
  double a[kParams][kParams + 1];
  for (int i = 0; i < kParams; ++i) {
    for (int j = 0; j < kParams; ++j) a[i][j] = n[i][j] * scale[i] * scale[j];
    a[i][kParams] = b[i] * scale[i];
  }
  for (int col = 0; col < kParams; ++col) {
    int pivot = col;
    for (int r = col + 1; r < kParams; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (!(std::fabs(a[pivot][col]) > kPivotTolerance)) return kErrSingularMatrix;
    if (pivot != col) std::swap(a[pivot], a[col]);
    const double p = a[col][col];
    for (int j = col; j <= kParams; ++j) a[col][j] /= p;
    for (int r = 0; r < kParams; ++r) {
      if (r == col || a[r][col] == 0) continue;
      const double f = a[r][col];
      for (int j = col; j <= kParams; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < kParams; ++i) {
    d[i] = a[i][kParams] * scale[i];
    if (!std::isfinite(d[i])) return kErrSingularMatrix;
  }
  return kOk;
}

// One resection step: linearise at the current orientation, solve, correct.
int Step(ExtRecord& e, int n) {
  RotationMatrix(e.Omega, e.Phi, e.Kappa, e.Rot);
  const auto& r = e.Rot;
  const double f = e.Focal;
  const double sp = std::sin(e.Phi), cp = std::cos(e.Phi);
  const double sk = std::sin(e.Kappa), ck = std::cos(e.Kappa);
  double normal[kParams][kParams] = {};
  double rhs[kParams] = {};
  if (const int code = ProjectAll(e, n)) return code;
  for (int i = 0; i < n; ++i) {
    PuntoExt& p = e.Puntos[i];
    const double x = p.xf, y = p.yf;
    const double den = r[2][0] * x + r[2][1] * y + r[2][2] * f;
    const double fl = f * (p.Hrel - e.Z0) / den;
    if (!std::isfinite(fl) || fl == 0) {
      SetErrorDetail(FormatC("el punto de apoyo %u esta a la altura de la camara", p.Id));
      return kErrRaysDivZero;
    }
    double* ax = p.CoefX;
    double* ay = p.CoefY;
    ax[0] = (r[0][2] * x - r[0][0] * f) / fl;
    ax[1] = (r[1][2] * x - r[1][0] * f) / fl;
    ax[2] = (r[2][2] * x - r[2][0] * f) / fl;
    ax[3] = cp * ((x / f) * (y * ck + x * sk) + f * sk) + y * sp;
    ax[4] = -f * ck - (x / f) * (x * ck - y * sk);
    ax[5] = y;
    ay[0] = (r[0][2] * y - r[0][1] * f) / fl;
    ay[1] = (r[1][2] * y - r[1][1] * f) / fl;
    ay[2] = (r[2][2] * y - r[2][1] * f) / fl;
    ay[3] = cp * ((y / f) * (y * ck + x * sk) + f * ck) - x * sp;
    ay[4] = f * sk - (y / f) * (x * ck - y * sk);
    ay[5] = -x;
    const double lx = p.xf - p.xc, ly = p.yf - p.yc;
    for (int a = 0; a < kParams; ++a) {
      for (int b = 0; b < kParams; ++b) normal[a][b] += ax[a] * ax[b] + ay[a] * ay[b];
      rhs[a] += ax[a] * lx + ay[a] * ly;
    }
  }
  double d[kParams];
  if (const int code = SolveNormal(normal, rhs, d)) return code;
  e.X0 += d[0];
  e.Y0 += d[1];
  e.Z0 += d[2];
  e.Omega += d[3];
  e.Phi += d[4];
  e.Kappa += d[5];
  std::copy(d, d + kParams, e.Correc);
  for (double v : {e.X0, e.Y0, e.Z0, e.Omega, e.Phi, e.Kappa}) {
    if (!std::isfinite(v)) return kErrSingularMatrix;
  }
  return kOk;
}

}  // namespace

int ResectionPoints(const FotRecord& fot) {
  if (!fot.Ext || !fot.Ext->Puntos) return 0;
  return std::min<int>(fot.Ext->NPuntos, kFotMaxResection);
}

void RotationMatrix(double w, double p, double k, double r[3][3]) {
  const double sw = std::sin(w), cw = std::cos(w);
  const double sp = std::sin(p), cp = std::cos(p);
  const double sk = std::sin(k), ck = std::cos(k);
  r[0][0] = ck * cp;
  r[0][1] = -sk * cp;
  r[0][2] = sp;
  r[1][0] = ck * sp * sw + sk * cw;
  r[1][1] = ck * cw - sk * sp * sw;
  r[1][2] = -cp * sw;
  r[2][0] = sk * sw - ck * sp * cw;
  r[2][1] = sk * sp * cw + ck * sw;
  r[2][2] = cp * cw;
}

int ResectionStart(FotRecord& fot) {
  const int n = ResectionPoints(fot);
  if (fot.ExtOk != 1 || n < 3) return kErrShortControlPoints;
  ExtRecord& e = *fot.Ext;
  const PuntoExt* pts = e.Puntos;
  // Scale from the two control points farthest apart on the ground.
  int fa = 0, fb = 0;
  double best = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double d = std::hypot(pts[j].X - pts[i].X, pts[j].Y - pts[i].Y);
      if (d > best) {
        best = d;
        fa = i;
        fb = j;
      }
    }
  }
  const double photo = std::hypot(pts[fb].xf - pts[fa].xf, pts[fb].yf - pts[fa].yf);
  if (!(best > 0) || !(photo > 0) || !std::isfinite(best / photo)) return kErrShortControlPoints;
  e.Escala = best / photo;
  e.PixTer = e.Escala * fot.Resol / 1e6;
  // Kappa: the turn from the photo azimuth of AB to its terrain azimuth, A and B the
  // points with the largest and smallest photo x (the farthest pair when they coincide).
  int a = 0, b = 0;
  for (int i = 1; i < n; ++i) {
    if (pts[i].xf > pts[a].xf) a = i;
    if (pts[i].xf < pts[b].xf) b = i;
  }
  if (!(std::hypot(pts[b].xf - pts[a].xf, pts[b].yf - pts[a].yf) > 0)) {
    a = fa;
    b = fb;
  }
  const double photo_az = std::atan2(pts[b].yf - pts[a].yf, pts[b].xf - pts[a].xf);
  const double terrain_az = std::atan2(pts[b].Y - pts[a].Y, pts[b].X - pts[a].X);
  const double d = terrain_az - photo_az;
  e.Kappa = std::atan2(std::sin(d), std::cos(d));
  if (e.Kappa <= -kPi) e.Kappa += 2 * kPi;
  double xmin = pts[0].X, xmax = pts[0].X, ymin = pts[0].Y, ymax = pts[0].Y;
  for (int i = 1; i < n; ++i) {
    xmin = std::min(xmin, pts[i].X);
    xmax = std::max(xmax, pts[i].X);
    ymin = std::min(ymin, pts[i].Y);
    ymax = std::max(ymax, pts[i].Y);
  }
  e.X0 = (xmin + xmax) / 2;
  e.Y0 = (ymin + ymax) / 2;
  e.Omega = e.Phi = e.Z0 = 0;
  return kOk;
}

int Resect(FotRecord& fot, int iterations) {
  const int n = ResectionPoints(fot);
  if (n < 3) return kErrShortControlPoints;
  ExtRecord& e = *fot.Ext;
  e.Focal = fot.Focal;
  for (int step = 0; step <= iterations; ++step) {
    if (const int code = Step(e, n)) return code;
  }
  // Rotation, computed coordinates and residuals of the orientation the record now holds.
  RotationMatrix(e.Omega, e.Phi, e.Kappa, e.Rot);
  if (const int code = ProjectAll(e, n)) return code;
  double sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    PuntoExt& p = e.Puntos[i];
    p.ErrX = std::fabs(p.xf - p.xc);
    p.ErrY = std::fabs(p.yf - p.yc);
    sx += p.ErrX * p.ErrX;
    sy += p.ErrY * p.ErrY;
  }
  e.EmcExt = std::sqrt(sy / n + sx / n);
  return kOk;
}

std::string FormatExtReport(const FotRecord& fot) {
  const ExtRecord& e = *fot.Ext;
  const double deg = 180.0 / kReportPi;
  std::string out;
  out += FormatC("Escala Media=%12.3f \n", e.Escala);
  out += "Punto principal, coordenadas imagen:\n";
  out += FormatC("ppx=%12.3f ppy=%12.3f \n", fot.PPx, fot.PPy);
  out += "Orientacion interna (en pixels)\n";
  out += FormatC("Raiz del error medio cuadratico: %12.3f\n",
                 fot.Marcas4 == 1 ? fot.EmcAfin : fot.EmcGiro);
  out += "Parametros de Orientacion Externa (sexagesimales):\n";
  out += FormatC("om=%12.3f fi=%12.3f k=%12.3f \n", e.Omega * deg, e.Phi * deg, e.Kappa * deg);
  // The camera's elevation in terrain units: the flight level less the camera's depth.
  out += FormatC("X0=%12.3f Y0=%12.3f Z0=%12.3f \n", e.X0, e.Y0,
                 fot.CotaRef + fot.AltVuelo - e.Z0);
  out += "Resolucion:\n";
  out += FormatC("Fotograma(mm): %10.6f  Terreno(m): %10.6f \n", fot.Resol / 1000, e.PixTer);
  out += "Errorx Errory en Fotograma(mm) y en Terreno(m):\n";
  const int n = ResectionPoints(fot);
  for (int i = 0; i < n; ++i) {
    const PuntoExt& p = e.Puntos[i];
    out += FormatC("%-6u   %10.8f  %10.8f %10.8f  %10.8f \n", p.Id, p.ErrX * 1000, p.ErrY * 1000,
                   p.ErrX * e.Escala, p.ErrY * e.Escala);
  }
  out += "Raiz del error medio cuadratico en Terreno(m):\n";
  out += FormatC("%10.8f\n", e.EmcExt * e.Escala);
  return out;
}

}  // namespace kel

using namespace kel;

extern "C" int OriFotExt(FotRecord* fot, int32_t strip, int32_t photo, const char* fly_path,
                         int32_t iterations) {
  return Guarded([&] {
    if (const int code = CargaFot(fot, strip, photo, fly_path)) return code;
    if (const int code = ResectionStart(*fot)) return code;
    return Resect(*fot, std::max(iterations, 0));
  });
}

extern "C" int FileExt(FotRecord* fot, const char* report_path) {
  return Guarded([&] {
    if (!fot || !fot->Ext) return int{kErrBadParameters};
    if (!report_path) return int{kErrOpenFile};
    if (std::string_view(report_path).size() > KEL_PATH_MAX) return int{kErrFileName};
    return WriteFileAtomically(report_path, FormatExtReport(*fot), kErrOpenFile, kErrCloseFile);
  });
}
