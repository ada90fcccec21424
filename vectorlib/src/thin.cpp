// Thinning of scattered points before triangulation: a sweep over the points sorted by X
// that keeps a point only when it lies in the extent and the Z window, is not too close
// to a point already kept and is not a spike against its neighbours.
#include <cmath>
#include <memory>
#include <new>

#include "dbvread.h"
#include "kel/triangulate.h"
#include "textout.h"

using namespace kel;

namespace {

struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};

int ThinPoints(const char* inpath, const char* outpath, int32_t DistMin, int32_t PendMax,
               int32_t ZMin, int32_t ZMax, uint32_t* NumTotal, uint32_t* NumSel, KelWnd hWnd) {
  // DistMin is in tenths of the unit, and never below half a unit: closer points would
  // make the triangulation fail.
  const double d = DistMin <= 5 ? 0.5 : DistMin / 10.0;
  const double slope_max = PendMax < 0 ? 0 : PendMax > 10000 ? 10000 : PendMax;
  std::unique_ptr<VecRecord, VecDeleter> vec(SetMemVec());
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), inpath)) return code;
  const double width = vec->MaxX - vec->MinX;
  if (width / 10 < d) return kErrRange;
  const uint32_t n = vec->NumCoor;
  if (n < 4) return kErrShortControlPoints;

  // Block size: about the points of a strip ten minimum distances wide.
  const double blocks_estimate = d * 10 * n / width;
  std::size_t block = blocks_estimate >= n ? n : static_cast<std::size_t>(blocks_estimate);
  if (block < 100) block = 100;
  if (n < block || n < 1000) block = n / 2;

  std::vector<TriPoint> sorted;
  std::vector<TriPoint> kept;
  try {
    std::vector<TriPoint> points(n);
    for (uint32_t i = 0; i < n; ++i) {
      points[i] = {static_cast<float>(vec->X[i]), static_cast<float>(vec->Y[i]),
                   static_cast<float>(vec->Z[i])};
    }
    const std::vector<uint32_t> order = SortByXY(points);
    sorted.resize(n);
    for (uint32_t i = 0; i < n; ++i) sorted[i] = points[order[i]];
    kept.reserve(n);
  } catch (const std::bad_alloc&) {
    return kErrBufferMemory;
  }

  const std::size_t full_blocks = n / block;
  ProgressReporter progress(hWnd);
  std::size_t previous_start = 0;  // where the previous block's kept points begin
  for (std::size_t b = 0; b <= full_blocks; ++b) {
    if (!progress.Percent(static_cast<int>(b * 100 / (full_blocks + 1)))) return kErrInterrupted;
    const std::size_t begin = b * block;
    const std::size_t end = b < full_blocks ? begin + block : n;
    const std::size_t window = b < full_blocks ? previous_start : kept.size() / 100;
    const std::size_t this_start = kept.size();
    for (std::size_t i = begin; i < end; ++i) {
      const TriPoint& p = sorted[i];
      if (p.x < vec->MinX || p.x > vec->MaxX || p.y < vec->MinY || p.y > vec->MaxY ||
          p.z < ZMin || p.z > ZMax) {
        continue;
      }
      bool keep = true;
      int steep = 0;
      for (std::size_t k = window; k < kept.size(); ++k) {
        const double dx = static_cast<double>(p.x) - kept[k].x;
        const double dy = static_cast<double>(p.y) - kept[k].y;
        const double dist = std::sqrt(dx * dx + dy * dy);
        if (dist < d) {
          keep = false;
          break;
        }
        const double dz = static_cast<double>(p.z) - kept[k].z;
        if (std::fabs(dz) * 100 / dist > slope_max) ++steep;
      }
      if (keep && steep < 3) kept.push_back(p);
    }
    previous_start = this_start;
  }

  vec::TextOutput out;
  if (const int code = out.Open(outpath ? outpath : "")) return code;
  out.Printf("  %s\n", vec::DbvRefWord(vec->SisRef, sizeof vec->SisRef).c_str());
  out.Printf(" %12.3lf %12.3lf\n", vec->MinX, vec->MaxX);
  out.Printf(" %12.3lf %12.3lf\n", vec->MinY, vec->MaxY);
  out.Printf(" %12.3lf %12.3lf\n", vec->ResX, vec->ResY);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out.Printf(" %d  1\n", static_cast<int>(i + 1));
    out.Printf(" %12.3lf %12.3lf %12.3lf\n", static_cast<double>(kept[i].x),
               static_cast<double>(kept[i].y), static_cast<double>(kept[i].z));
  }
  out.Printf(" 0 0\n");
  if (const int code = out.Commit()) return code;
  if (NumTotal) *NumTotal = n;
  if (NumSel) *NumSel = static_cast<uint32_t>(kept.size());
  return kOk;
}

}  // namespace

extern "C" int SetDbvforTri(const char* inpath, const char* outpath, int32_t DistMin,
                            int32_t PendMax, int32_t ZMin, int32_t ZMax, uint32_t* NumTotal,
                            uint32_t* NumSel, KelWnd hWnd) {
  return Guarded([&] {
    return ThinPoints(inpath, outpath, DistMin, PendMax, ZMin, ZMax, NumTotal, NumSel, hWnd);
  });
}
