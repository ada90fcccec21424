// Delaunay triangulation of uniform random points: the library's divide and conquer
// against CGAL's Delaunay_triangulation_2 on the same single-precision points, in the same
// run (processor time; the median of seven back-to-back pairs). Each measurement runs in a
// child process so that its memory peak is its own.
// CGAL's time covers only building its triangulation; the library's covers sorting,
// dropping coincident points, the divide and conquer and listing the triangles.
//
// It then times CargaVec on point files of 100 000 and 1 000 000 points: loading is linear
// when the second takes about ten times the first.
//
//   bench_delaunay [N ...]      (default 10000 100000 1000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kel/triangulate.h"
#include "kel/vector.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

std::vector<kel::TriPoint> Points(std::size_t n) {
  std::mt19937_64 rng(1987);
  std::vector<kel::TriPoint> pts(n);
  for (auto& p : pts) {
    // UTM-like coordinates, rounded to single precision as the triangulation takes them.
    p.x = static_cast<float>(380000 + 30000 * (static_cast<double>(rng() >> 11) * 0x1p-53));
    p.y = static_cast<float>(4449280 + 30000 * (static_cast<double>(rng() >> 11) * 0x1p-53));
    p.z = 0;
  }
  return pts;
}

struct Result {
  double seconds = 0;
  std::size_t triangles = 0;
  long peak_kb = 0;
};

// Runs `work` in a child; returns its time, triangle count and peak resident memory.
template <typename Work>
Result InChild(Work work) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Result r = work();
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Result r;
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::exit(1);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.peak_kb = usage.ru_maxrss;
  return r;
}

// Processor time of this process: the machine may be busy with other work, and the two
// peers are compared on the time each spends computing.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Result Kel(std::size_t n) {
  return InChild([n] {
    const auto pts = Points(n);
    kel::TriNetwork net;
    const double t0 = Now();
    if (kel::Triangulate(pts, net, true, false) != 0) std::exit(1);
    return Result{Now() - t0, net.triangles.size(), 0};
  });
}

Result Cgal(std::size_t n) {
  return InChild([n] {
    const auto pts = Points(n);
    std::vector<Kernel::Point_2> input;
    input.reserve(n);
    for (const auto& p : pts) input.emplace_back(p.x, p.y);
    const double t0 = Now();
    Delaunay dt(input.begin(), input.end());
    const double t1 = Now();
    return Result{t1 - t0, dt.number_of_faces(), 0};
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  std::printf("%10s %10s %10s %7s %12s %12s %10s %10s\n", "points", "kel s", "cgal s", "ratio",
              "kel tri", "cgal tri", "kel MB", "cgal MB");
  for (std::size_t n : sizes) {
    // Seven pairs of runs, each pair back to back so that both sides of a pair meet the
    // same load on a shared machine; the ratio is the median of the pairs' ratios, the
    // times the medians of each side.
    std::vector<Result> k, c;
    std::vector<double> ratios;
    for (int run = 0; run < 7; ++run) {
      k.push_back(Kel(n));
      c.push_back(Cgal(n));
      ratios.push_back(k.back().seconds / c.back().seconds);
    }
    auto median = [](std::vector<Result> v) {
      std::sort(v.begin(), v.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
      return v[v.size() / 2];
    };
    std::sort(ratios.begin(), ratios.end());
    const Result km = median(k), cm = median(c);
    std::printf("%10zu %10.4f %10.4f %7.2f %12zu %12zu %10.1f %10.1f\n", n, km.seconds, cm.seconds,
                ratios[ratios.size() / 2], km.triangles, cm.triangles, km.peak_kb / 1024.0,
                cm.peak_kb / 1024.0);
  }
  char dir[] = "/tmp/bench_dbv.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::printf("\n%10s %10s %10s\n", "points", "MB", "CargaVec s");
  for (std::size_t n : {std::size_t{100000}, std::size_t{1000000}}) {
    const std::string path = std::string(dir) + "/P.DBV";
    const auto pts = Points(n);
    VecRecord* vec = SetMemVec();
    IniVec(vec, 380000, 410000, 4449280, 4479280, 30, 30);
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "RNDEF\n380000 410000\n4449280 4479280\n30 30\n");
    for (std::size_t i = 0; i < n; ++i) {
      std::fprintf(f, "%zu 1\n%12.3f %12.3f %7.3f\n", i + 1, pts[i].x, pts[i].y, 100.0);
    }
    std::fprintf(f, "0 0\n");
    const double mb = std::ftell(f) / 1048576.0;
    std::fclose(f);
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
      const double t0 = Now();
      if (CargaVec(vec, path.c_str()) != 0) return 1;
      times.push_back(Now() - t0);
    }
    std::sort(times.begin(), times.end());
    std::printf("%10zu %10.1f %10.4f\n", n, mb, times[2]);
    DeleteVec(vec);
    std::remove(path.c_str());
  }
  rmdir(dir);
  return 0;
}
