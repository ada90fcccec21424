// Interior orientation: from the measured fiducial marks of a scanned photograph to photo
// coordinates centred on the principal point, and the radial lens distortion correction.
//
// Two orientations are computed: a rotation about the fiducial centre (always), and, when
// the calibration gives all four marks, an affine transformation onto the calibrated
// marks; the one with the smaller root-mean-square residual stays in use.
//
// Photo axes. Photo coordinates have x to the right, along the columns, and y upwards,
// against the rows: the axes in which a camera's calibration gives its fiducial marks and
// principal point, seen from the emulsion side of an ordinary positive scan. Image
// positions count rows downwards, so wherever a measured image position meets the photo
// axes its row is turned round: the measured marks are put in quadrant order by column and
// by height in the picture (quadrant 0 is the upper left mark, 1 the lower left, 2 the
// lower right, 3 the upper right, as the calibrated marks are by their x and y), and the
// rotation orientation maps rows downwards to y upwards. The affine orientation needs no
// such care: fitted onto the calibrated marks, it takes its axes from them. With these axes
// and the collinearity equations of the resection, a vertical photograph whose y axis
// points north, scanned with the north at the top, has omega, phi and kappa near 0.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "kel/fit.h"
#include "kel/photo.h"

namespace kel {
namespace {

// Reorders four marks by quadrant about the midpoints of their ranges of x and of height
// h (h = y for photo axes, h = -y for image rows): 0 (x < mx, h > mh), 1 (x < mx,
// h < mh), 2 (x > mx, h < mh), 3 (x > mx, h > mh). False unless every quadrant holds
// exactly one mark (a mark on a midpoint belongs to none).
bool OrderByQuadrant(double* xs, double* ys, double up) {
  double hs[kFotMarks];
  for (int i = 0; i < kFotMarks; ++i) hs[i] = up * ys[i];
  const auto [xmin, xmax] = std::minmax_element(xs, xs + kFotMarks);
  const auto [hmin, hmax] = std::minmax_element(hs, hs + kFotMarks);
  const double mx = (*xmin + *xmax) / 2, mh = (*hmin + *hmax) / 2;
  double ox[kFotMarks], oy[kFotMarks];
  bool taken[kFotMarks] = {false, false, false, false};
  for (int i = 0; i < kFotMarks; ++i) {
    const double x = xs[i], h = hs[i];
    int q = -1;
    if (x < mx && h > mh) q = 0;
    else if (x < mx && h < mh) q = 1;
    else if (x > mx && h < mh) q = 2;
    else if (x > mx && h > mh) q = 3;
    if (q < 0 || taken[q]) return false;
    taken[q] = true;
    ox[q] = x;
    oy[q] = ys[i];
  }
  std::copy(ox, ox + kFotMarks, xs);
  std::copy(oy, oy + kFotMarks, ys);
  return true;
}

// Measured marks (image rows) are ordered by their height in the picture, calibrated
// marks (photo axes) by their y.
constexpr double kImageUp = -1, kPhotoUp = 1;

// The rotation orientation about the fiducial centre (cx, cy): x' and y' are centred on
// the fiducial centre, as the calibrated marks are, so that the principal-point offset
// is taken away once, by the photo-coordinate correction, in both orientations. The
// turn t is measured on the marks with their rows turned upwards (u = col, v = -row):
// x' = cos t (u - cu) - sin t (v - cv), y' = sin t (u - cu) + cos t (v - cv).
void RotationOrientation(FotRecord& f, double cx, double cy) {
  const double* x = f.MarcaX;
  const double* y = f.MarcaY;
  const double t1 = std::atan((x[0] - x[1]) / (y[1] - y[0]));
  const double t2 = std::atan((x[3] - x[2]) / (y[2] - y[3]));
  const double t = (t1 + t2) / 2;
  const double c = std::cos(t), s = std::sin(t);
  // In image columns and rows: x' = c (col - cx) + s (row - cy),
  // y' = s (col - cx) - c (row - cy), and back col = cx + c x' + s y',
  // row = cy + s x' - c y'.
  f.OriA[0] = -c * cx - s * cy;
  f.OriA[1] = c;
  f.OriA[2] = s;
  f.OriB[0] = -s * cx + c * cy;
  f.OriB[1] = s;
  f.OriB[2] = -c;
  f.OriInvA[0] = cx;
  f.OriInvA[1] = c;
  f.OriInvA[2] = s;
  f.OriInvB[0] = cy;
  f.OriInvB[1] = s;
  f.OriInvB[2] = -c;
  double xp[kFotMarks], yp[kFotMarks];
  for (int i = 0; i < kFotMarks; ++i) {
    xp[i] = f.OriA[0] + f.OriA[1] * x[i] + f.OriA[2] * y[i];
    yp[i] = f.OriB[0] + f.OriB[1] * x[i] + f.OriB[2] * y[i];
  }
  const double hx = (xp[2] + xp[3] - xp[0] - xp[1]) / 4;
  const double hy = (yp[0] + yp[3] - yp[1] - yp[2]) / 4;
  const double ideal_x[kFotMarks] = {-hx, -hx, hx, hx};
  const double ideal_y[kFotMarks] = {hy, -hy, -hy, hy};
  double sum = 0;
  for (int i = 0; i < kFotMarks; ++i) {
    sum += (xp[i] - ideal_x[i]) * (xp[i] - ideal_x[i]) + (yp[i] - ideal_y[i]) * (yp[i] - ideal_y[i]);
  }
  f.EmcGiro = std::sqrt(sum / 4.0);
}

struct FitDeleter {
  void operator()(FitRecord* f) const { FreeMemFit(f); }
};

// The least-squares affine transformation of the measured marks onto the calibrated ones
// and its exact inverse: 0 or 39.
int AffineOrientation(FotRecord& f) {
  std::unique_ptr<FitRecord, FitDeleter> fit(SetMemFit());
  if (!fit) return kErrBufferMemory;
  fit->Id = static_cast<uint32_t*>(std::calloc(kFotMarks, sizeof(uint32_t)));
  double** arrays[] = {&fit->XFin, &fit->YFin, &fit->XIni, &fit->YIni, &fit->ResX, &fit->ResY};
  for (double** a : arrays) *a = static_cast<double*>(std::calloc(kFotMarks, sizeof(double)));
  for (double** a : arrays) {
    if (!*a || !fit->Id) return kErrBufferMemory;
  }
  fit->NumPun = kFotMarks;
  fit->Grado = 1;
  for (int i = 0; i < kFotMarks; ++i) {
    fit->Id[i] = static_cast<uint32_t>(i + 1);
    fit->XFin[i] = f.MarcaX[i];
    fit->YFin[i] = f.MarcaY[i];
    fit->XIni[i] = f.MarcaCalX[i];
    fit->YIni[i] = f.MarcaCalY[i];
  }
  if (const int code = CalcFit(fit.get())) return code;
  for (int k = 0; k < 3; ++k) {
    f.OriA[k] = fit->CoefA[k] / kFitScale[k];
    f.OriB[k] = fit->CoefB[k] / kFitScale[k];
  }
  f.EmcAfin = fit->Emc;
  const double a0 = f.OriA[0], a1 = f.OriA[1], a2 = f.OriA[2];
  const double b0 = f.OriB[0], b1 = f.OriB[1], b2 = f.OriB[2];
  const double det = a1 * b2 - a2 * b1;
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return kErrSingularMatrix;
  f.OriInvA[0] = (a2 * b0 - b2 * a0) / det;
  f.OriInvA[1] = b2 / det;
  f.OriInvA[2] = -a2 / det;
  f.OriInvB[0] = (b1 * a0 - a1 * b0) / det;
  f.OriInvB[1] = -b1 / det;
  f.OriInvB[2] = a1 / det;
  return kOk;
}

// The principal-point offset of the calibration, pixels.
double OffsetX(const FotRecord& f) { return f.PPxmm * 1000.0 / f.Resol; }
double OffsetY(const FotRecord& f) { return f.PPymm * 1000.0 / f.Resol; }

// Photo coordinates that already carry the lens distortion, moved by the principal point
// offset and taken through the inverse affine to image column and row.
int ImageFromDistorted(const FotRecord& f, double x, double y, double& col, double& row) {
  x += OffsetX(f);
  y += OffsetY(f);
  col = f.OriInvA[0] + f.OriInvA[1] * x + f.OriInvA[2] * y;
  row = f.OriInvB[0] + f.OriInvB[1] * x + f.OriInvB[2] * y;
  return std::isfinite(col) && std::isfinite(row) ? kOk : kErrRaysDivZero;
}

}  // namespace

int InteriorOrientation(FotRecord& f) {
  if (!OrderByQuadrant(f.MarcaX, f.MarcaY, kImageUp)) return kErrFiducialMarks;
  if (f.Marcas4 == 1 && !OrderByQuadrant(f.MarcaCalX, f.MarcaCalY, kPhotoUp)) {
    return kErrFiducialMarks;
  }
  // Fiducial centre: the crossing of the diagonals 0-2 and 1-3 (never parallel with one
  // mark per quadrant).
  const double* x = f.MarcaX;
  const double* y = f.MarcaY;
  const double d1x = x[2] - x[0], d1y = y[2] - y[0];
  const double d2x = x[3] - x[1], d2y = y[3] - y[1];
  const double cross = d1x * d2y - d1y * d2x;
  const double s = ((x[1] - x[0]) * d2y - (y[1] - y[0]) * d2x) / cross;
  const double cx = x[0] + s * d1x, cy = y[0] + s * d1y;
  // The principal point in image pixels: the calibrated offset is upwards in y, and rows
  // grow downwards.
  f.PPx = cx;
  f.PPy = cy;
  if (f.Calibrada == 1) {
    f.PPx += OffsetX(f);
    f.PPy -= OffsetY(f);
  }
  RotationOrientation(f, cx, cy);
  f.EmcAfin = 0;
  if (f.Marcas4 == 1) {
    if (const int code = AffineOrientation(f)) return code;
    if (f.EmcGiro < f.EmcAfin) {
      f.Marcas4 = 0;
      RotationOrientation(f, cx, cy);
    }
  }
  return kOk;
}

double RadialDistortion(const FotRecord& f, double r) {
  double dr = 0;
  double power = r;  // r^(2i - 1)
  for (int i = 0; i < kFotCoefficients; ++i) {
    dr += f.K[i] * std::pow(10.0, f.E[i]) * power;
    power *= r * r;
  }
  return dr;
}

int ImageToPhoto(const FotRecord& f, double col, double row, double& x, double& y) {
  x = f.OriA[0] + f.OriA[1] * col + f.OriA[2] * row - OffsetX(f);
  y = f.OriB[0] + f.OriB[1] * col + f.OriB[2] * row - OffsetY(f);
  const double r = std::hypot(x, y) / 1000.0;
  // At the principal point there is nothing to correct.
  if (r == 0) return kOk;
  const double scale = (r - RadialDistortion(f, r)) / r;
  x *= scale;
  y *= scale;
  return kOk;
}

int PhotoToImage(const FotRecord& f, double x, double y, double& col, double& row) {
  const double r = std::hypot(x, y) / 1000.0;
  if (r > 0) {
    const double rest = r - RadialDistortion(f, r);
    if (!(rest > 0)) return kErrRaysDivZero;
    x *= r / rest;
    y *= r / rest;
  }
  return ImageFromDistorted(f, x, y, col, row);
}

int PhotoToImageExact(const FotRecord& f, double x, double y, double& col, double& row) {
  const double rc = std::hypot(x, y) / 1000.0;
  if (rc > 0) {
    // Solve r - dr(r) = rc for the distorted radius r.
    double r = rc;
    for (int i = 0; i < 100; ++i) {
      double slope = 1, power = 1;  // d/dr of r - dr(r)
      for (int k = 0; k < kFotCoefficients; ++k) {
        slope -= f.K[k] * std::pow(10.0, f.E[k]) * (2 * k + 1) * power;
        power *= r * r;
      }
      const double step = (r - RadialDistortion(f, r) - rc) / slope;
      r -= step;
      if (!std::isfinite(r)) return kErrRaysDivZero;
      if (std::fabs(step) <= 1e-15 * r) break;
    }
    if (!(r > 0)) return kErrRaysDivZero;
    x *= r / rc;
    y *= r / rc;
  }
  return ImageFromDistorted(f, x, y, col, row);
}

}  // namespace kel
