// Synthetic photographs for the tests: a camera with calibrated fiducial marks, a
// principal-point offset and radial distortion, scanned as an ordinary positive with a
// small rotation, and a known exterior orientation. Image positions are computed here
// independently of the library (the distortion undone by Newton's steps), and the flight
// file is written with enough digits that nothing is lost to rounding.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kel/text.h"

namespace kel::test {

struct Camera {
  double focal_mm = 152.5;
  double resol = 20.0;         // micrometres per pixel
  double half_mm = 106.0;      // fiducial marks at (+-half, +-half) mm
  double pp_x_mm = 0.012, pp_y_mm = -0.018;
  double k[4] = {1.5, 2.0, 0.0, 0.0};
  double e[4] = {-3.0, -5.0, -11.0, -16.0};
  double scan_angle = 0.004;   // radians
  double scan_cx = 5800.25, scan_cy = 5750.5;  // image position of the fiducial centre
  bool mirrored = false;  // scanned from the wrong side: rows along y, the picture mirrored
};

struct Truth {
  double X0 = 500000, Y0 = 4400000, elevation = 6200;  // camera position
  double omega = 0.012, phi = -0.018, kappa = 1.1;
};

struct GroundPoint {
  unsigned id;
  double X, Y, Z;
};

inline constexpr double kAltVuelo = 5000;  // flight height above the reference elevation
inline constexpr double kCotaRef = 1000;

struct Pixel {
  double col, row;
};

inline double Distortion(const Camera& c, double r) {
  double dr = 0;
  for (int i = 0; i < 4; ++i) dr += c.k[i] * std::pow(10.0, c.e[i]) * std::pow(r, 2 * i + 1);
  return dr;
}

// Camera-frame pixels (centred on the fiducial centre, x right and y up as the calibration
// gives them) to the image, scanned as an ordinary positive: the frame turned by the scan
// angle, rows growing downwards.
inline Pixel Scan(const Camera& c, double x, double y) {
  const double ct = std::cos(c.scan_angle), st = std::sin(c.scan_angle);
  if (c.mirrored) return {c.scan_cx + ct * x + st * y, c.scan_cy - st * x + ct * y};
  return {c.scan_cx + ct * x + st * y, c.scan_cy + st * x - ct * y};
}

// The image position where a terrain point appears.
inline Pixel ImageOf(const Camera& c, const Truth& t, double X, double Y, double Z) {
  const double w = t.omega, p = t.phi, k = t.kappa;
  const double r[3][3] = {
      {std::cos(k) * std::cos(p), -std::sin(k) * std::cos(p), std::sin(p)},
      {std::cos(k) * std::sin(p) * std::sin(w) + std::sin(k) * std::cos(w),
       std::cos(k) * std::cos(w) - std::sin(k) * std::sin(p) * std::sin(w),
       -std::cos(p) * std::sin(w)},
      {std::sin(k) * std::sin(w) - std::cos(k) * std::sin(p) * std::cos(w),
       std::sin(k) * std::sin(p) * std::cos(w) + std::cos(k) * std::sin(w),
       std::cos(p) * std::cos(w)}};
  const double dx = X - t.X0, dy = Y - t.Y0;
  const double dz = (kAltVuelo + kCotaRef - Z) - (kAltVuelo + kCotaRef - t.elevation);
  const double u = r[0][0] * dx + r[1][0] * dy + r[2][0] * dz;
  const double v = r[0][1] * dx + r[1][1] * dy + r[2][1] * dz;
  const double ww = r[0][2] * dx + r[1][2] * dy + r[2][2] * dz;
  const double f = c.focal_mm / 1000;
  double x = f * u / ww * 1e6 / c.resol, y = f * v / ww * 1e6 / c.resol;  // corrected pixels
  const double rc = std::hypot(x, y) / 1000;
  if (rc > 0) {
    double rd = rc;
    for (int i = 0; i < 60; ++i) {
      const double h = 1e-9;
      const double g = rd - Distortion(c, rd) - rc;
      const double slope = 1 - (Distortion(c, rd + h) - Distortion(c, rd - h)) / (2 * h);
      rd -= g / slope;
    }
    x *= rd / rc;
    y *= rd / rc;
  }
  x += c.pp_x_mm * 1000 / c.resol;
  y += c.pp_y_mm * 1000 / c.resol;
  return Scan(c, x, y);
}

// A flight file of one strip with one photograph per view, every number written in full.
struct View {
  Truth truth;
  std::vector<GroundPoint> points;
  std::string image = "FOTO1.IMX", model = "MDT.IMX";
};

inline std::string FlyText(const Camera& c, const std::vector<View>& views) {
  std::string t = FormatC(
      "Altura_vuelo(m) : %.3f\nCota_ref(m) : %.3f\nFocal(mm) : %.6f\nResolucion(micras) : %.6f\n"
      "Sis_Ref/Externa : UTM30N\nTipo_coord/Externa : planas\nUnidad/Externa : metro\n\n"
      "Calibracion : 1\nMarcas_fiduciarias(mm) : 4\n",
      kAltVuelo, kCotaRef, c.focal_mm, c.resol);
  const double h = c.half_mm;
  const double cal[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int i = 0; i < 4; ++i) t += FormatC("%d %.6f %.6f\n", i + 1, cal[i][0], cal[i][1]);
  t += FormatC("Coordenadas_del_PP(mm) : %.6f %.6f\n", c.pp_x_mm, c.pp_y_mm);
  t += "Coeficientes_distorsion_radial : 4\nFormula_Correccion_SUM{Ki*10^ei*[r^(2*i-1)]}\n";
  for (int i = 0; i < 4; ++i) t += FormatC("K%d/e%d %.6f %.3f\n", i + 1, i + 1, c.k[i], c.e[i]);
  t += FormatC("\nNPasadas : 1\nNPasada/Num_fotogramas\n1 %zu\n\n", views.size());
  for (std::size_t v = 0; v < views.size(); ++v) {
    t += FormatC("Pasada/Fotograma : 1 %zu\n%s\n%s\nMarcas_fiduciarias\n", v + 1,
                 views[v].image.c_str(), views[v].model.c_str());
    for (int i = 0; i < 4; ++i) {
      const Pixel m = Scan(c, cal[i][0] * 1000 / c.resol, cal[i][1] * 1000 / c.resol);
      t += FormatC("%d %.9f %.9f\n", i + 1, m.col, m.row);
    }
    t += FormatC("Externa/NPuntos : %zu\n", views[v].points.size());
    for (const auto& p : views[v].points) {
      const Pixel px = ImageOf(c, views[v].truth, p.X, p.Y, p.Z);
      t += FormatC("%u %.9f %.9f %.6f %.6f %.6f\n", p.id, px.col, px.row, p.X, p.Y, p.Z);
    }
    t += FormatC("Relativa/Pasada_Fotograma : 1 %zu\nRelativa/NPuntos : 0\n\n",
                 v + 2 > views.size() ? std::size_t{1} : v + 2);
  }
  return t;
}

// Control points spread over the ground below a camera, on rolling terrain.
inline std::vector<GroundPoint> Spread(const Truth& t, int per_side, double half_width) {
  std::vector<GroundPoint> out;
  unsigned id = 101;
  for (int i = 0; i < per_side; ++i) {
    for (int j = 0; j < per_side; ++j) {
      const double u = -1 + 2.0 * i / (per_side - 1), v = -1 + 2.0 * j / (per_side - 1);
      const double X = t.X0 + half_width * u + 37 * v, Y = t.Y0 + half_width * v - 23 * u;
      const double Z = 700 + 300 * std::sin(1.3 * u + 0.4) * std::cos(0.9 * v);
      out.push_back({id++, std::round(X), std::round(Y), std::round(Z)});
    }
  }
  return out;
}

}  // namespace kel::test
