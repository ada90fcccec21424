// Slope, aspect, shading and radii of curvature of a band taken as heights.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/filters.h"
#include "kel/stream.h"
#include "window.h"

namespace kel {
namespace {

constexpr int kTerrainBands = 6;
constexpr const char* kBandNames[kTerrainBands] = {"PEND(grad)", "ORI(grad)", "SOMB",
                                                   "RCh",        "RCv",       "RC"};
// Radii are 1 / curvature, with curvatures below this (flat, convex) giving 1000.
constexpr double kSmallestCurvature = 0.001;

constexpr double kDegrees = 180.0 / kTerrainPi;

// The 3 x 3 window of one pixel: z1 z2 z3 on the northern row, z5 the pixel.
struct Window3 {
  double z1, z2, z3, z4, z5, z6, z7, z8, z9;
};

// Sobel gradients: gx rises to the east, gy to the south.
struct Gradient {
  double gx, gy;
};

Gradient Sobel(const Window3& w, double cell_x, double cell_y) {
  return {(-w.z1 + w.z3 - 2 * w.z4 + 2 * w.z6 - w.z7 + w.z9) / (8 * cell_x),
          (-w.z1 - 2 * w.z2 - w.z3 + w.z7 + 2 * w.z8 + w.z9) / (8 * cell_y)};
}

double SlopeDegrees(const Gradient& g) {
  return std::atan(std::sqrt(g.gx * g.gx + g.gy * g.gy)) * kDegrees;
}

// The direction of steepest rise, from east towards south (clockwise on the map): the
// four quadrants a, π - a, π + a, 2π - a of a = atan(|gy| / |gx|), so that east gives 0,
// south 90, west 180 and north 270. Flat ground gives 0.
double AspectDegrees(const Gradient& g) {
  if (g.gx == 0 && g.gy == 0) return 0;
  const double a = std::atan(std::fabs(g.gy) / std::fabs(g.gx));
  if (!(a == a)) return 0;
  double r;
  if (g.gy >= 0) {
    r = g.gx >= 0 ? a : kTerrainPi - a;
  } else {
    r = g.gx < 0 ? kTerrainPi + a : 2 * kTerrainPi - a;
  }
  return std::clamp(r * kDegrees, 0.0, 360.0);
}

// The gradient's component towards the south-east, limited to 0..1.
const double kShadeEast = std::sin(kTerrainPi / 4);
const double kShadeSouth = std::cos(kTerrainPi / 4);

double Shading(const Gradient& g) {
  const double v = g.gx * kShadeEast + g.gy * kShadeSouth;
  if (!(v == v)) return 0;
  return std::clamp(v, 0.0, 1.0);
}

// Plan, profile and total curvature of the quadratic surface through the window, from
// its first derivatives p (east) and q (north) and second derivatives r, s, t.
std::array<double, 3> Curvatures(const Window3& w, double cell_x, double cell_y) {
  const double r = (w.z4 + w.z6 - 2 * w.z5) / (cell_x * cell_x);
  const double t = (w.z2 + w.z8 - 2 * w.z5) / (cell_y * cell_y);
  const double s = (w.z3 - w.z1 + w.z7 - w.z9) / (4 * cell_x * cell_y);
  const double p = (w.z6 - w.z4) / (2 * cell_x);
  const double q = (w.z2 - w.z8) / (2 * cell_y);
  const double total = r + t;
  const double pq = p * p + q * q;
  if (pq == 0) return {0, 0, total};  // flat: no direction to curve along
  const double plan = -(q * q * r - 2 * s * p * q + p * p * t) / (pq * std::sqrt(1 + pq));
  const double profile = -(p * p * r + 2 * s * p * q + q * q * t) / (pq * std::pow(1 + pq, 1.5));
  return {plan, profile, total};
}

double Radius(double curvature) {
  if (!(curvature == curvature)) return 1.0 / kSmallestCurvature;
  return 1.0 / std::max(curvature, kSmallestCurvature);
}

}  // namespace

int TerrainBands(ImgRecord& img, int band, const char* path, std::span<const int> which) {
  if (!img.cab || !img.loaded) return kErrImgNotLoaded;
  if (band < 1 || band > img.cab->band_count) return kErrRange;
  std::string description;
  for (int b : which) {
    if (b < 1 || b > kTerrainBands) return kErrRange;
    if (!description.empty()) description += "/";
    description += kBandNames[b - 1];
  }
  if (which.empty()) return kErrRange;
  DerivedImage out;
  if (const int code = out.Prepare(img, path, static_cast<int>(which.size()), PixelType::kReal,
                                   description)) {
    return code;
  }
  const double cell_x = img.cab->cell_x, cell_y = img.cab->cell_y;
  std::vector<double> gx, gy;
  std::vector<float> radii;
  OutputFiles& owner = out.files();
  const int code = StreamWindow(
      img, band, 3, out.bands(),
      [&](const WindowRows& w, OutChunk& o) {
        const auto columns = static_cast<std::size_t>(w.columns);
        gx.resize(columns);
        gy.resize(columns);
        radii.resize(3 * columns);
        int64_t radii_row = -1;
        for (int64_t y = 0; y < w.rows; ++y) {
          const float* north = w.Row(y, 0);
          const float* middle = w.Row(y, 1);
          const float* south = w.Row(y, 2);
          // The gradients of the whole row first (the loops the compiler vectorises).
          for (std::size_t x = 0; x < columns; ++x) {
            const Gradient g = Sobel({north[x], north[x + 1], north[x + 2], middle[x], middle[x + 1],
                                      middle[x + 2], south[x], south[x + 1], south[x + 2]},
                                     cell_x, cell_y);
            gx[x] = g.gx;
            gy[x] = g.gy;
          }
          const std::size_t base = static_cast<std::size_t>(y) * columns;
          for (std::size_t slot = 0; slot < which.size(); ++slot) {
            float* values = o.Data<float>(slot) + base;
            const int kind = which[slot];
            if (kind == 1) {
              for (std::size_t x = 0; x < columns; ++x) values[x] = static_cast<float>(SlopeDegrees({gx[x], gy[x]}));
            } else if (kind == 2) {
              for (std::size_t x = 0; x < columns; ++x) values[x] = static_cast<float>(AspectDegrees({gx[x], gy[x]}));
            } else if (kind == 3) {
              for (std::size_t x = 0; x < columns; ++x) values[x] = static_cast<float>(Shading({gx[x], gy[x]}));
            } else {
              // The three radii of a pixel come from one surface fit: computed once per row.
              if (radii_row != y) {
                for (std::size_t x = 0; x < columns; ++x) {
                  const Window3 z{north[x],  north[x + 1],  north[x + 2],  middle[x], middle[x + 1],
                                  middle[x + 2], south[x], south[x + 1], south[x + 2]};
                  const std::array<double, 3> k = Curvatures(z, cell_x, cell_y);
                  for (std::size_t r = 0; r < 3; ++r) radii[r * columns + x] = static_cast<float>(Radius(k[r]));
                }
                radii_row = y;
              }
              const float* r = radii.data() + static_cast<std::size_t>(kind - 4) * columns;
              std::copy(r, r + columns, values);
            }
          }
        }
        return kOk;
      },
      owner);
  if (code) return code;
  if (const int c = out.WriteHeader(owner)) return c;
  return owner.Commit();
}

}  // namespace kel

using namespace kel;

static int FPendOriBody(ImgRecord* img, int band, const char* path) {
  if (!img) return kErrImgNotLoaded;
  static constexpr int kAll[] = {1, 2, 3, 4, 5, 6};
  return TerrainBands(*img, band, path, kAll);
}

extern "C" int FPendOri(ImgRecord* img, int band, const char* path) {
  return Guarded([&] { return FPendOriBody(img, band, path); });
}
