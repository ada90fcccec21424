/*
 * Generates a synthetic square elevation model from hashed lattice noise. Hash01 gives repeatable
 * values at integer points, ValueNoise interpolates them smoothly, and FractalNoise sums octaves
 * of it. MakeTerrain combines a north-west trend, ridges and hills, carves a river valley and a
 * reservoir, and clamps heights to [0, 2000]. A second pass derives slope in degrees and a hill
 * shade for a fixed sun from central differences of the finished heights. The same size, cell and
 * seed always give the same terrain.
 */
#include "terrain.h"

#include <algorithm>
#include <cmath>

namespace kel::demo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSunAzimuth = 135.0;   // degrees from north: a morning sun
constexpr double kSunElevation = 40.0;  // degrees above the horizon

// An integer mixer: equal inputs give equal outputs, and nearby inputs give unrelated ones.
uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The weight is 0 at 0 and 1 at 1, with zero slope at both ends, so the noise shows no creases
// along the lattice lines.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Bilinear interpolation of the hashed values at the four surrounding lattice points, with
// smoothed weights, mapped from [0, 1) to [-1, 1). At an integer point it returns 2a - 1.
double ValueNoise(double x, double y, uint64_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  const double tx = Smooth(x - fx), ty = Smooth(y - fy);
  const double a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
  const double c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
  return 2 * ((a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty) - 1;
}

}  // namespace

// x is mixed with the seed first and y is mixed in afterwards. The top 53 bits of the result are
// scaled into [0, 1). Negative coordinates wrap when cast to uint64_t and still hash repeatably.
double Hash01(int64_t x, int64_t y, uint64_t seed) {
  const uint64_t h = SplitMix(SplitMix(static_cast<uint64_t>(x) ^ (seed * 0x632BE59BD9B4E019ULL)) ^
                              static_cast<uint64_t>(y));
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Each octave halves both amplitude and period and uses its own seed offset. Dividing by the
// summed amplitudes keeps the result in [-1, 1); for example, three octaves divide by 1 + 0.5 +
// 0.25 = 1.75.
double FractalNoise(double x, double y, int octaves, double base_period, uint64_t seed) {
  double sum = 0, amplitude = 1, norm = 0, period = base_period;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * ValueNoise(x / period, y / period, seed + static_cast<uint64_t>(o) * 7919);
    norm += amplitude;
    amplitude *= 0.5;
    period *= 0.5;
  }
  return sum / norm;
}

Terrain MakeTerrain(int size, double cell, uint64_t seed) {
  Terrain t;
  t.size = size;
  const auto n = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  t.elevation.resize(n);
  t.slope.resize(n);
  t.shade.resize(n);
  const double s = size;
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      // Relief rises towards the north-west corner.
      const double trend = std::clamp(1.2 - 0.7 * (c / s + r / s), 0.0, 1.0);
      // 1 - |noise| peaks where the noise crosses zero, giving sharp crests. Squaring the trend
      // confines them mostly to the north-west.
      const double ridges = 1 - std::fabs(FractalNoise(c, r, 6, s / 3.0, seed));
      const double hills = FractalNoise(c, r, 7, s / 2.5, seed + 101);
      double z = 420 + 1500 * trend * trend * ridges + 170 * hills;
      // A river meanders from the north-east to the south-west and cuts its valley.
      const double river_x = s * 0.55 + s * 0.12 * std::sin(r / s * 2 * kPi * 1.3) +
                             s * 0.05 * FractalNoise(0, r, 3, s / 4, seed + 7) - (r - s / 2) * 0.35;
      const double d = std::fabs(c - river_x);
      // The valley is a Gaussian trough 120 m deep with a width parameter of 25 cells.
      z -= 120 * std::exp(-d * d / (2 * 25.0 * 25.0));
      if (d < 2.5) z = std::min(z, 290.0);  // the river's own channel
      // A reservoir on the plain, with an irregular shore.
      const double lake = std::hypot(c - s * 0.22, (r - s * 0.86) * 1.4) / (s * 0.075);
      if (lake < 1 + 0.3 * FractalNoise(c, r, 4, 30, seed + 9)) z = std::min(z, 285.0);
      t.elevation[static_cast<std::size_t>(r) * size + c] = static_cast<float>(std::clamp(z, 0.0, 2000.0));
    }
  }
  const double az = kSunAzimuth * kPi / 180, zen = (90 - kSunElevation) * kPi / 180;
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      // Clamping repeats the edge cells, so slopes on the border use the nearest available
      // neighbours.
      auto at = [&](int rr, int cc) {
        rr = std::clamp(rr, 0, size - 1);
        cc = std::clamp(cc, 0, size - 1);
        return static_cast<double>(t.elevation[static_cast<std::size_t>(rr) * size + cc]);
      };
      const double dzdx = (at(r, c + 1) - at(r, c - 1)) / (2 * cell);   // east
      // Rows run from the north, so the northward difference is the row above minus the row below.
      const double dzdy = (at(r - 1, c) - at(r + 1, c)) / (2 * cell);   // north
      const double slope = std::atan(std::hypot(dzdx, dzdy));
      const double aspect = std::atan2(-dzdx, -dzdy);  // direction the slope faces, from north
      // The cosine of the angle between the surface normal and the sun. Flat ground gets cos(50°)
      // ≈ 0.64, and slopes facing away from the sun go negative and are stored as 0.
      const double shade = std::cos(zen) * std::cos(slope) +
                           std::sin(zen) * std::sin(slope) * std::cos(az - aspect);
      const std::size_t i = static_cast<std::size_t>(r) * size + c;
      t.slope[i] = static_cast<float>(slope * 180 / kPi);
      t.shade[i] = static_cast<float>(std::max(0.0, shade));
    }
  }
  return t;
}

}  // namespace kel::demo
