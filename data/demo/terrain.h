// Deterministic building blocks of the demo scene: hash noise, fractal terrain, shading.
#pragma once

#include <cstdint>
#include <vector>

namespace kel::demo {

// A uniform value in [0, 1) from integer coordinates and a seed (the same on every machine).
double Hash01(int64_t x, int64_t y, uint64_t seed);

// Smooth fractal noise in about [-1, 1] at a point measured in pixels.
double FractalNoise(double x, double y, int octaves, double base_period, uint64_t seed);

struct Terrain {
  int size = 0;
  std::vector<float> elevation;  // metres, row-major from the north edge
  std::vector<float> slope;      // degrees
  std::vector<float> shade;      // cosine of the sun's incidence angle, 0..1
};

// Elevations 0..2000 m: mountains to the north-west, a plain to the south-east, a river.
Terrain MakeTerrain(int size, double cell, uint64_t seed);

}  // namespace kel::demo
