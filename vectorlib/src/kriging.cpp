// Ordinary kriging and co-kriging with exponential covariance models.
#include <algorithm>
#include <cmath>
#include <vector>

#include "grid.h"
#include "kel/errors.h"
#include "kel/surface.h"
#include "neighbours.h"

namespace kel::vec {
namespace {

// Any sample within this distance of a cell centre counts as the cell's own point.
constexpr double kSamePoint = 0.001;  // a distance this small is the point itself

// C(h) = (Sill − Nugget)·exp(−3h / Range).
struct Model {
  double sill, nugget, range;
  // Uses the partial sill (sill − nugget). Example: sill 10, nugget 2, range 300 and h 100 give
  // 8·e^-1 ≈ 2.94. At h = range the value has fallen to about 5% of the partial sill.
  double Between(double h) const { return (sill - nugget) * std::exp(-3.0 * h / range); }
  // Against the sample: the point itself takes the sill.
  double AtSample(double h) const { return h <= kSamePoint ? sill : Between(h); }
};

// Checks each value given, and rejects NaN as well as ±inf.
bool Finite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// A variable's own model, as the dialogs accept it.
bool Valid(const Model& m) { return m.range > 0 && m.nugget >= 0 && m.sill >= m.nugget; }

// Gaussian elimination in natural order without row exchanges, then back substitution;
// false when a pivot vanishes against the matrix's scale (a singular system).
bool Solve(std::vector<double>& a, std::vector<double>& b, std::size_t n) {
  // `a` is n×n in row-major order, and `b` is overwritten with the solution. A pivot counts as
  // zero when it is under 1e-12 of the largest entry's magnitude.
  double scale = 0;
  for (double v : a) scale = std::max(scale, std::fabs(v));
  const double tiny = scale * 1e-12;
  for (std::size_t p = 0; p < n; ++p) {
    const double pivot = a[p * n + p];
    if (!(std::fabs(pivot) > tiny)) return false;
    for (std::size_t r = p + 1; r < n; ++r) {
      const double f = a[r * n + p] / pivot;
      // A zero multiplier leaves the row unchanged, so that row is skipped.
      if (f == 0) continue;
      for (std::size_t c = p; c < n; ++c) a[r * n + c] -= f * a[p * n + c];
      b[r] -= f * b[p];
    }
  }
  for (std::size_t p = n; p-- > 0;) {
    double s = b[p];
    for (std::size_t c = p + 1; c < n; ++c) s -= a[p * n + c] * b[c];
    b[p] = s / a[p * n + p];
    // A non-finite weight, from overflow during substitution, is reported as a singular system.
    if (!std::isfinite(b[p])) return false;
  }
  return true;
}

// Planar distance from point i of the first coordinate set to point j of the second. The two sets
// may be the same arrays.
double Dist(const double* x, const double* y, uint32_t i, const double* x2, const double* y2,
            uint32_t j) {
  const double dx = x[i] - x2[j], dy = y[i] - y2[j];
  return std::sqrt(dx * dx + dy * dy);
}

// Needs at least one vertex. Both callers ensure this through their k checks.
double LowestZ(const VecRecord& vec) {
  double z = vec.Z[0];
  for (uint32_t i = 1; i < vec.NumCoor; ++i) z = std::min(z, vec.Z[i]);
  return z;
}

// The ordinary kriging system of the neighbours: model covariances, the sill on the
// diagonal, a row and column of 1 closing it. Returns the estimate in `value`.
bool OrdinaryEstimate(const VecRecord& vec, const std::vector<Neighbour>& near, const Model& m,
                      std::vector<double>& a, std::vector<double>& b, double& value) {
  // n = k + 1: the k weights plus one Lagrange multiplier. The last row and column enforce that
  // the weights sum to 1 (b[k] = 1), and the corner entry stays 0.
  const std::size_t k = near.size(), n = k + 1;
  a.assign(n * n, 0);
  b.assign(n, 0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      a[i * n + j] = i == j ? m.sill
                            : m.Between(Dist(vec.X, vec.Y, near[i].index, vec.X, vec.Y, near[j].index));
    }
    a[i * n + k] = a[k * n + i] = 1;
    // The right-hand side uses the distance Find measured from the cell centre. Its squared value
    // is stored, hence the sqrt.
    b[i] = m.AtSample(std::sqrt(near[i].d2));
  }
  b[k] = 1;
  if (!Solve(a, b, n)) return false;
  value = 0;
  for (std::size_t i = 0; i < k; ++i) value += b[i] * vec.Z[near[i].index];
  return true;
}

// Returns the error only when the set has entities and every one of them is an area. An empty set
// passes.
int PointsOnly(const VecRecord& vec) {
  return vec.NumEnt > 0 && vec.NumPol == vec.NumEnt ? kErrApplySetDbvForMod : kOk;
}

int Okriging(VecRecord& vec, const char* path, double res, int ext_datos, uint32_t k,
             const Model& m) {
  if (const int code = PointsOnly(vec)) return code;
  // k is limited to the number of vertices; a request above 20 falls to 19. k = 0 is possible only
  // when the request or the vertex count is zero.
  k = std::min(k, vec.NumCoor);
  if (k == 0) return kErrTypeNotAllowed;
  if (k > 20) k = 19;
  if (!Finite({res, m.sill, m.nugget, m.range}) || !Valid(m)) return kErrRange;
  GridGeometry g;
  if (const int code = MakeGeometry(vec, res, ext_datos, g)) return code;
  GridImage image;
  // The output is claimed before any cell is computed, so a bad path fails fast.
  if (const int code = image.Begin(path, 1, "REAL")) return code;
  ProgressReporter progress(vec.HWndProg, &vec.Progreso);
  LargeVector<float> grid = FilledGrid(g, static_cast<float>(LowestZ(vec)));
  const NearestPoints search(vec.X, vec.Y, vec.NumCoor);
  std::vector<Neighbour> near;
  std::vector<double> a, b;
  for (int64_t row = 0; row < g.rows; ++row) {
    // Progress and interruption are checked once per row, not per cell.
    if (!progress.Step(row, g.rows)) return kErrInterrupted;
    const double y = g.CentreY(row);
    for (int64_t c = 0; c < g.columns; ++c) {
      search.Find(g.CentreX(c), y, k, near);
      // The first neighbour's Z is the result when k is 1, since then no system is solved.
      double value = vec.Z[near[0].index];
      if (k > 1 && !OrdinaryEstimate(vec, near, m, a, b, value)) return kErrSingularMatrix;
      // Row 0 is the northern row, because CentreY counts down from MaxY.
      grid[static_cast<std::size_t>(row * g.columns + c)] = static_cast<float>(value);
    }
  }
  if (const int code = image.WriteBand(1, grid.data(), grid.size() * sizeof(float))) return code;
  return image.Finish(g);
}

// The primary and secondary variables' own models and their cross model.
struct CoModels {
  Model primary, secondary, cross;
};

// One co-kriging estimate at (x, y) from the primary neighbours `pa` (k of them) and the
// secondary ones `sb`: weights under Σw = 1 and Σs = 0.
bool CoEstimate(const VecRecord& va, const VecRecord& vb, const std::vector<Neighbour>& pa,
                const std::vector<Neighbour>& sb, const CoModels& m, std::vector<double>& a,
                std::vector<double>& b, float& value) {
  // n = k + s + 2: the primary weights, the secondary weights and two multipliers. Row k + s makes
  // the primary weights sum to 1, and row k + s + 1 makes the secondary weights sum to 0.
  const std::size_t k = pa.size(), s = sb.size(), n = k + s + 2;
  a.assign(n * n, 0);
  b.assign(n, 0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      a[i * n + j] = i == j ? m.primary.sill
                            : m.primary.Between(Dist(va.X, va.Y, pa[i].index, va.X, va.Y, pa[j].index));
    }
    for (std::size_t j = 0; j < s; ++j) {
      const double h = Dist(va.X, va.Y, pa[i].index, vb.X, vb.Y, sb[j].index);
      // The cross-covariance block is written at both [i][k+j] and [k+j][i], so the matrix stays
      // symmetric.
      a[i * n + k + j] = a[(k + j) * n + i] = m.cross.AtSample(h);
    }
    a[i * n + k + s] = a[(k + s) * n + i] = 1;
    b[i] = m.primary.AtSample(std::sqrt(pa[i].d2));
  }
  for (std::size_t i = 0; i < s; ++i) {
    for (std::size_t j = 0; j < s; ++j) {
      a[(k + i) * n + k + j] =
          i == j ? m.secondary.sill
                 : m.secondary.Between(Dist(vb.X, vb.Y, sb[i].index, vb.X, vb.Y, sb[j].index));
    }
    a[(k + i) * n + k + s + 1] = a[(k + s + 1) * n + k + i] = 1;
    b[k + i] = m.cross.AtSample(std::sqrt(sb[i].d2));
  }
  b[k + s] = 1;
  b[k + s + 1] = 0;
  if (!Solve(a, b, n)) return false;
  float sum = 0;
  // The estimate is accumulated in float, from the primary weights times primary Z plus the
  // secondary weights times secondary Z.
  for (std::size_t i = 0; i < k; ++i) sum += static_cast<float>(b[i]) * static_cast<float>(va.Z[pa[i].index]);
  for (std::size_t j = 0; j < s; ++j) sum += static_cast<float>(b[k + j]) * static_cast<float>(vb.Z[sb[j].index]);
  value = sum;
  return true;
}

// Unlike Okriging, a k above the primary vertex count is an error here, not clamped. The cross
// model is checked only for a positive range.
int Ckriging(VecRecord& va, VecRecord& vb, const char* path, double res, int ext_datos,
             uint32_t k, const CoModels& m) {
  if (PointsOnly(va) || PointsOnly(vb)) return kErrApplySetDbvForMod;
  if (k == 0 || k > va.NumCoor) return kErrTypeNotAllowed;
  if (k > 20) k = 19;
  if (!Finite({res, m.primary.sill, m.primary.nugget, m.primary.range, m.secondary.sill,
               m.secondary.nugget, m.secondary.range, m.cross.sill, m.cross.nugget,
               m.cross.range}) ||
      !Valid(m.primary) || !Valid(m.secondary) || !(m.cross.range > 0)) {
    return kErrRange;
  }
  GridGeometry g;
  if (const int code = MakeGeometry(va, res, ext_datos, g)) return code;
  GridImage image;
  if (const int code = image.Begin(path, 1, "REAL")) return code;
  ProgressReporter progress(va.HWndProg, &va.Progreso);
  LargeVector<float> grid = FilledGrid(g, static_cast<float>(LowestZ(va)));
  const NearestPoints search_a(va.X, va.Y, va.NumCoor);
  const NearestPoints search_b(vb.X, vb.Y, vb.NumCoor);
  std::vector<Neighbour> near_a, near_b;
  std::vector<double> a, b;
  for (int64_t row = 0; row < g.rows; ++row) {
    if (!progress.Step(row, g.rows)) return kErrInterrupted;
    const double y = g.CentreY(row);
    for (int64_t c = 0; c < g.columns; ++c) {
      const double x = g.CentreX(c);
      const std::size_t cell = static_cast<std::size_t>(row * g.columns + c);
      // One extra primary is requested so that its distance can bound the secondary search.
      search_a.Find(x, y, k + 1, near_a);
      // With k = 1 the nearest primary value is used directly, with no secondary points.
      if (k == 1) {
        grid[cell] = static_cast<float>(va.Z[near_a[0].index]);
        continue;
      }
      // Secondary points closer than the next primary one (all of them when there is
      // none); more than 20 are cut to the nearest 19.
      const bool bounded = near_a.size() > k;
      const double limit = bounded ? near_a[k].d2 : 0;
      near_a.resize(std::min<std::size_t>(near_a.size(), k));
      // Asking for 21 is enough to tell whether more than 20 secondary points lie inside the
      // limit.
      search_b.Find(x, y, 21, near_b);
      std::size_t m_count = 0;
      while (m_count < near_b.size() && (!bounded || near_b[m_count].d2 < limit)) ++m_count;
      if (m_count > 20) m_count = 19;
      near_b.resize(m_count);
      // With no secondary point inside the limit, the cell falls back to ordinary kriging on the
      // primary neighbours alone.
      if (m_count == 0) {
        double value = 0;
        if (!OrdinaryEstimate(va, near_a, m.primary, a, b, value)) return kErrSingularMatrix;
        grid[cell] = static_cast<float>(value);
        continue;
      }
      float value = 0;
      if (!CoEstimate(va, vb, near_a, near_b, m, a, b, value)) return kErrSingularMatrix;
      grid[cell] = value;
    }
  }
  if (const int code = image.WriteBand(1, grid.data(), grid.size() * sizeof(float))) return code;
  return image.Finish(g);
}

}  // namespace
}  // namespace kel::vec

using namespace kel;

// Ordinary kriging of *vec into a one-band REAL image at `path`. A null record is a range error.
extern "C" int SetRawOkriging(VecRecord* vec, const char* path, double Res, int ExtDatos,
                              uint32_t k, double Sill, double Nugget, double Range) {
  return Guarded([&]() -> int {
    if (!vec) return kErrRange;
    return vec::Okriging(*vec, path, Res, ExtDatos, k, {Sill, Nugget, Range});
  });
}

// Co-kriging of vecA, the primary whose Z is estimated and whose geometry is used, helped by vecB.
// A null record is a range error.
extern "C" int SetRawCkriging(VecRecord* vecA, VecRecord* vecB, const char* path, double Res,
                              int ExtDatos, uint32_t k, double Sill1, double Sill2,
                              double Sill12, double Nugget1, double Nugget2, double Nugget12,
                              double Range1, double Range2, double Range12) {
  return Guarded([&]() -> int {
    if (!vecA || !vecB) return kErrRange;
    const vec::CoModels models{{Sill1, Nugget1, Range1}, {Sill2, Nugget2, Range2},
                               {Sill12, Nugget12, Range12}};
    return vec::Ckriging(*vecA, *vecB, path, Res, ExtDatos, k, models);
  });
}
