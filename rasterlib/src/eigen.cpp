// The eigen analysis of the covariance matrix by cyclic Jacobi rotations.
//
// The method, its single precision and its order of operations are kept as they are:
// the order of the components and the sign of each eigenvector are what stored reports
// and users see. This file is compiled without contracted floating-point operations so
// that every machine rounds the same way.
#include <cmath>
#include <vector>

#include "kel/errors.h"
#include "kel/transform.h"

namespace kel {
namespace {

constexpr int kMaxSweeps = 50;

inline void Rotate(float* m, int n, int i, int j, int k, int l, float s, float tau) {
  const float g = m[i * n + j];
  const float h = m[k * n + l];
  m[i * n + j] = g - s * (h + g * tau);
  m[k * n + l] = h + s * (g - h * tau);
}

}  // namespace

int JacobiEigen(int n, float* a, float* d, float* v) {
  if (n <= 0) return kOk;
  std::vector<float> b(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n), 0.0f);
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) v[p * n + q] = p == q ? 1.0f : 0.0f;
    b[p] = d[p] = a[p * n + p];
    if (!std::isfinite(d[p])) return kErrStatsNotCalculated;
  }
  bool converged = false;
  for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
    float sum = 0.0f;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) sum += std::fabs(a[p * n + q]);
    }
    if (!std::isfinite(sum)) return kErrStatsNotCalculated;
    if (sum == 0.0f) {
      converged = true;
      break;
    }
    const float threshold = sweep < 4 ? 0.2f * sum / static_cast<float>(n * n) : 0.0f;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        float& apq = a[p * n + q];
        const float g = 100.0f * std::fabs(apq);
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          apq = 0.0f;
        } else if (std::fabs(apq) > threshold) {
          float h = d[q] - d[p];
          float t;
          if (std::fabs(h) + g == std::fabs(h)) {
            t = apq / h;
          } else {
            const float theta = 0.5f * h / apq;
            // sgn(0) = +1: two identical bands still rotate.
            t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
            if (theta < 0.0f) t = -t;
          }
          const float c = 1.0f / std::sqrt(1.0f + t * t);
          const float s = t * c;
          const float tau = s / (1.0f + c);
          h = t * apq;
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          apq = 0.0f;
          for (int j = 0; j < p; ++j) Rotate(a, n, j, p, j, q, s, tau);
          for (int j = p + 1; j < q; ++j) Rotate(a, n, p, j, j, q, s, tau);
          for (int j = q + 1; j < n; ++j) Rotate(a, n, p, j, q, j, s, tau);
          for (int j = 0; j < n; ++j) Rotate(v, n, j, p, j, q, s, tau);
        }
      }
    }
    for (int p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0f;
    }
  }
  if (!converged) return kErrStatsNotCalculated;
  // Straight selection, largest first; the columns move with their values.
  for (int i = 0; i < n - 1; ++i) {
    int k = i;
    float largest = d[i];
    for (int j = i + 1; j < n; ++j) {
      if (d[j] >= largest) largest = d[k = j];
    }
    if (k != i) {
      d[k] = d[i];
      d[i] = largest;
      for (int j = 0; j < n; ++j) std::swap(v[j * n + i], v[j * n + k]);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(d[i])) return kErrStatsNotCalculated;
  }
  return kOk;
}

int EigenAnalysis(ImgRecord& img) {
  if (!img.cab || !img.loaded) return kErrImgNotLoaded;
  if (img.stats_done != 1) return kErrStatsNotCalculated;
  const int n = img.cab->band_count;
  std::vector<float> a(static_cast<std::size_t>(n * n)), d(static_cast<std::size_t>(n)),
      v(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a[i * n + j] = img.covariance[(i + 1) * kBandSlots + j + 1];
  }
  if (const int code = JacobiEigen(n, a.data(), d.data(), v.data())) return code;
  for (int i = 0; i < n; ++i) {
    img.eigenvalues[i + 1] = d[i];
    for (int j = 0; j < n; ++j) img.eigenvectors[(i + 1) * kBandSlots + j + 1] = v[i * n + j];
  }
  img.pca_done = 1;
  return kOk;
}

}  // namespace kel
