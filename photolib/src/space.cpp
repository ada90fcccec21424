// Collinearity transforms of an oriented photograph, and lines and planes in space.
#include <cmath>

#include "kel/space.h"

using namespace kel;

namespace {

// Largest difference in any one coordinate for which SetPla3 takes its two points as one; a NaN
// coordinate also fails that test.
constexpr double kSamePoint = 1e-6;

// Both transforms need the exterior record, and TerToFot divides by the resolution, so a zero or
// negative resolution is refused here.
bool Oriented(const FotRecord* fot) { return fot && fot->Ext && fot->Resol > 0; }

}  // namespace

extern "C" int TerToFot(FotRecord* fot, double X, double Y, double Z, double* col, double* row) {
  return Guarded([&] {
    if (!Oriented(fot) || !col || !row) return int{kErrBadParameters};
    const ExtRecord& e = *fot->Ext;
    const auto& r = e.Rot;
    const double dx = X - e.X0, dy = Y - e.Y0;
    // Depth below the camera, measured as a control point's Hrel is: flight height plus reference
    // height less Z. For example, 4500 + 650.5 - 810.25 = 4340.25, less the resected Z0.
    const double dz = (fot->AltVuelo + fot->CotaRef - Z) - e.Z0;
    const double w = r[0][2] * dx + r[1][2] * dy + r[2][2] * dz;
    if (w == 0 || !std::isfinite(w)) {
      SetErrorDetail("el punto del terreno esta en el plano de la camara");
      return int{kErrRaysDivZero};
    }
    const double x = fot->Focal * (r[0][0] * dx + r[1][0] * dy + r[2][0] * dz) / w;
    const double y = fot->Focal * (r[0][1] * dx + r[1][1] * dy + r[2][1] * dz) / w;
    // Resol is in micrometres, so 25 gives 40000 pixels per metre of photo coordinate.
    const double to_pixels = 1e6 / fot->Resol;
    return PhotoToImage(*fot, x * to_pixels, y * to_pixels, *col, *row);
  });
}

extern "C" int FotToTer(FotRecord* fot, double col, double row, double* X, double* Y, double Z) {
  return Guarded([&] {
    if (!Oriented(fot) || !X || !Y) return int{kErrBadParameters};
    const ExtRecord& e = *fot->Ext;
    const auto& r = e.Rot;
    double x = 0, y = 0;
    if (const int code = ImageToPhoto(*fot, col, row, x, y)) return code;
    x *= fot->Resol / 1e6;
    y *= fot->Resol / 1e6;
    const double f = fot->Focal;
    const double dz = (fot->AltVuelo + fot->CotaRef - Z) - e.Z0;
    // Vertical component of the ray Rot (x, y, f). The ray is stretched by dz over it so that it
    // reaches the requested height.
    const double den = r[2][0] * x + r[2][1] * y + r[2][2] * f;
    if (den == 0 || !std::isfinite(den)) {
      SetErrorDetail("la visual es paralela al plano horizontal");
      return int{kErrRaysDivZero};
    }
    *X = dz * (r[0][0] * x + r[0][1] * y + r[0][2] * f) / den + e.X0;
    *Y = dz * (r[1][0] * x + r[1][1] * y + r[1][2] * f) / den + e.Y0;
    return std::isfinite(*X) && std::isfinite(*Y) ? int{kOk} : int{kErrRaysDivZero};
  });
}

extern "C" int SetRec3(const double p[3], const double q[3], Recta3* line) {
  return Guarded([&] {
    if (!p || !q || !line) return int{kErrBadParameters};
    // Only exactly equal points are refused. The direction is q minus p and is not normalised.
    if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return int{kErrRaysParallel};
    *line = {p[0], p[1], p[2], q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    return int{kOk};
  });
}

extern "C" int SetPla3(const double p1[3], const double d1[3], const double p2[3],
                       const double d2[3], Plano3* plane) {
  return Guarded([&] {
    if (!p1 || !d1 || !p2 || !d2 || !plane) return int{kErrBadParameters};
    for (int i = 0; i < 3; ++i) {
      if (!(std::fabs(p1[i] - p2[i]) <= kSamePoint)) return int{kErrRaysParallel};
    }
    const double cx = d1[1] * d2[2] - d1[2] * d2[1];
    const double cy = d1[2] * d2[0] - d1[0] * d2[2];
    const double cz = d1[0] * d2[1] - d1[1] * d2[0];
    // Parallel directions give a zero cross product and so no plane.
    if (cx == 0 && cy == 0 && cz == 0) return int{kErrRayPlane};
    // The normal is the cross product scaled by minus the first direction's x, or simply
    // negated when that x is 0.
    const double s = d1[0] != 0 ? -d1[0] : -1.0;
    plane->A = s * cx;
    plane->B = s * cy;
    plane->C = s * cz;
    // D puts the midpoint of p1 and p2 on the plane, so A x + B y + C z + D = 0 there.
    plane->D = -(plane->A * (p1[0] + p2[0]) / 2 + plane->B * (p1[1] + p2[1]) / 2 +
                 plane->C * (p1[2] + p2[2]) / 2);
    return int{kOk};
  });
}
