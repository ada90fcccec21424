// Oblique stereographic on the sphere of radius R0 about the centre (f0, l0), with scale
// cos^2(lbp / 2) at the centre; only the hemisphere around the centre is drawn.
#include <cmath>

#include "../geodesy.h"

namespace kel::geo {
namespace {

double ScaledDiameter(const RefRecord& r) {
  const double c = std::cos(r.lbp * kDegToRad / 2.0);
  return 2.0 * r.R0 * c * c;
}

}  // namespace

int StereForward(RefRecord& r) {
  r.Lon = r.Lon - r.l0;
  ChekLonlat(&r);
  const double k = ScaledDiameter(r);
  const double phi0 = r.f0 * kDegToRad, phi = r.Lat * kDegToRad, lambda = r.Lon * kDegToRad;
  const double s0 = std::sin(phi0), c0 = std::cos(phi0);
  const double s = std::sin(phi), c = std::cos(phi);
  // cos z, and sin z split along the azimuth: (sin z sin Az, sin z cos Az).
  const double cos_z = s0 * s + c0 * c * std::cos(lambda);
  const double east = c * std::sin(lambda);
  const double north = c0 * s - s0 * c * std::cos(lambda);
  if (!(std::fabs(cos_z) <= 1.0 + kDomainSlack)) return kErrCalcSysRef;
  // More than 90 degrees from the centre (the rounded pi leaves the horizon itself a hair
  // below zero).
  if (cos_z < -kDomainSlack) return kErrCalcSysRef;
  // rho = k tan(z / 2) with tan(z / 2) = sin z / (1 + cos z): exact also near the centre.
  const double scale = k / (1.0 + cos_z);
  r.Xpla = scale * east + r.X0;
  r.Ypla = scale * north + r.Y0;
  return kOk;
}

int StereInverse(RefRecord& r) {
  const double k = ScaledDiameter(r);
  if (!(k > 0)) return kErrCalcSysRef;
  const double x = r.Xpla - r.X0, y = r.Ypla - r.Y0;
  const double rho = std::sqrt(x * x + y * y);
  const double c = 2.0 * std::atan(rho / k);
  const double sin_c = std::sin(c), cos_c = std::cos(c);
  const double sin_az = rho > 0 ? x / rho : 0.0, cos_az = rho > 0 ? y / rho : 1.0;
  const double phi0 = r.f0 * kDegToRad;
  const double s0 = std::sin(phi0), c0 = std::cos(phi0);
  const double up = s0 * cos_c + c0 * sin_c * cos_az;
  if (!(std::fabs(up) <= 1.0 + kDomainSlack)) return kErrCalcSysRef;
  const double east = sin_az * sin_c;
  const double north = c0 * cos_c - s0 * sin_c * cos_az;
  // asin(up) written through its horizontal part, exact also next to a pole.
  const double phi = std::atan2(up, std::sqrt(east * east + north * north));
  const double lambda = std::atan2(east, north);
  r.Lat = phi * kRadToDeg;
  r.Lon = lambda * kRadToDeg + r.l0;
  ChekLonlat(&r);
  return kOk;
}

}  // namespace kel::geo
