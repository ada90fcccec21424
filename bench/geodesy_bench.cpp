// Geographic to UTM and back for 1 000 000 points: the library's conversions against
// PROJ's proj_trans_generic on the same points, in the same run. PROJ receives radians
// converted beforehand, so it is timed on its projection work alone.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "kel/refsys.h"

namespace {

constexpr std::size_t kPoints = 1000000;

struct Points {
  std::vector<double> lon, lat;  // degrees, zone 30 north (6 W .. 0, 36 N .. 44 N)
};

const Points& TestPoints() {
  static const Points points = [] {
    Points p;
    std::mt19937_64 rng(1987);
    std::uniform_real_distribution<double> lon(-6.0, 0.0), lat(36.0, 44.0);
    p.lon.resize(kPoints);
    p.lat.resize(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
      p.lon[i] = lon(rng);
      p.lat[i] = lat(rng);
    }
    return p;
  }();
  return points;
}

struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};

void BM_Kel_UtmRoundTrip(benchmark::State& state) {
  const Points& p = TestPoints();
  std::unique_ptr<RefRecord, RefDeleter> ref(SetMemRef());
  char name[] = "UTM30N";
  if (CargaRef(ref.get(), name) != kOk) std::abort();
  double sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPoints; ++i) {
      ref->Lon = p.lon[i];
      ref->Lat = p.lat[i];
      GeoToPla(ref.get());
      PlaToGeo(ref.get());
      sum += ref->Lat;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_Kel_UtmRoundTrip)->Unit(benchmark::kMillisecond);

void BM_Proj_UtmRoundTrip(benchmark::State& state) {
  const Points& p = TestPoints();
  PJ_CONTEXT* ctx = proj_context_create();
  // The built-in zone's ellipsoid (International 1924 with its tabled axes).
  PJ* pj = proj_create(ctx, "+proj=utm +zone=30 +a=6378388 +b=6356911.95");
  if (!pj) std::abort();
  std::vector<double> x(kPoints), y(kPoints);
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < kPoints; ++i) {
      x[i] = proj_torad(p.lon[i]);
      y[i] = proj_torad(p.lat[i]);
    }
    state.ResumeTiming();
    proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double),
                       kPoints, nullptr, 0, 0, nullptr, 0, 0);
    proj_trans_generic(pj, PJ_INV, x.data(), sizeof(double), kPoints, y.data(), sizeof(double),
                       kPoints, nullptr, 0, 0, nullptr, 0, 0);
    sum += y[kPoints / 2];
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
  proj_destroy(pj);
  proj_context_destroy(ctx);
}
BENCHMARK(BM_Proj_UtmRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
