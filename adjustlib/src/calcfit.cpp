// The least-squares fit of both directions and the evaluation of stored polynomials.
//
// Map coordinates are large (millions of metres) and a cubic's normal equations on them
// lose every digit, so the solve works on coordinates centred on their mean and scaled
// to about [-1, 1], by QR with column pivoting; the polynomial is then expanded exactly
// back to the raw coordinates and stored with the term scales that every evaluator uses.
#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <span>

#include "kel/errors.h"
#include "kel/fit.h"

namespace kel {
namespace {

// Exponents (i, j) of u^i v^j for each term, in the stored order.
constexpr std::array<std::array<int, 2>, kFitMaxTerms> kExponents = {
    {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}}};

// A pivot this small against the largest one makes the system singular.
constexpr double kRankTolerance = 1e-12;

int TermIndex(int i, int j) {
  for (int k = 0; k < kFitMaxTerms; ++k) {
    if (kExponents[k][0] == i && kExponents[k][1] == j) return k;
  }
  return -1;
}

void Terms(double u, double v, int m, double* out) {
  double pu[4] = {1, u, u * u, u * u * u};
  double pv[4] = {1, v, v * v, v * v * v};
  for (int k = 0; k < m; ++k) out[k] = pu[kExponents[k][0]] * pv[kExponents[k][1]];
}

// Centre and half-range of a coordinate (1 when all values are equal: the rank test
// then finds the missing direction).
void Normalisation(std::span<const double> values, double& centre, double& scale) {
  double sum = 0;
  for (double x : values) sum += x;
  centre = sum / static_cast<double>(values.size());
  scale = 0;
  for (double x : values) scale = std::max(scale, std::fabs(x - centre));
  if (!(scale > 0)) scale = 1;
}

// Coefficients in u, v of sum over k of c_k s^i t^j, s = (u - cu) / su, t = (v - cv) / sv.
void ExpandToRaw(const double* c, int m, double cu, double su, double cv, double sv,
                 double* raw) {
  static constexpr double kBinomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  std::fill(raw, raw + m, 0.0);
  for (int k = 0; k < m; ++k) {
    const int i = kExponents[k][0], j = kExponents[k][1];
    const double factor = c[k] / (std::pow(su, i) * std::pow(sv, j));
    for (int a = 0; a <= i; ++a) {
      for (int b = 0; b <= j; ++b) {
        const double term = kBinomial[i][a] * std::pow(-cu, i - a) * kBinomial[j][b] *
                            std::pow(-cv, j - b);
        raw[TermIndex(a, b)] += factor * term;
      }
    }
  }
}

// Fits two values (x, y) as polynomials of degree `degree` in (u, v) over n points and
// stores the scaled coefficients: 0 or 39.
int FitDirection(int n, int degree, const double* u, const double* v, const double* x,
                 const double* y, double* coef_x, double* coef_y) {
  const int m = FitTermCount(degree);
  double cu, su, cv, sv;
  Normalisation({u, static_cast<std::size_t>(n)}, cu, su);
  Normalisation({v, static_cast<std::size_t>(n)}, cv, sv);
  Eigen::MatrixXd A(n, m);
  Eigen::MatrixXd B(n, 2);
  double row[kFitMaxTerms];
  for (int p = 0; p < n; ++p) {
    Terms((u[p] - cu) / su, (v[p] - cv) / sv, m, row);
    for (int k = 0; k < m; ++k) A(p, k) = row[k];
    B(p, 0) = x[p];
    B(p, 1) = y[p];
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(A);
  qr.setThreshold(kRankTolerance);
  if (qr.rank() < m) return kErrSingularMatrix;
  const Eigen::MatrixXd c = qr.solve(B);
  double cx[kFitMaxTerms], cy[kFitMaxTerms], raw[kFitMaxTerms];
  for (int k = 0; k < m; ++k) {
    cx[k] = c(k, 0);
    cy[k] = c(k, 1);
  }
  std::fill(coef_x, coef_x + kFitCoefSlots, 0.0);
  std::fill(coef_y, coef_y + kFitCoefSlots, 0.0);
  ExpandToRaw(cx, m, cu, su, cv, sv, raw);
  for (int k = 0; k < m; ++k) coef_x[k] = raw[k] * kFitScale[k];
  ExpandToRaw(cy, m, cu, su, cv, sv, raw);
  for (int k = 0; k < m; ++k) coef_y[k] = raw[k] * kFitScale[k];
  for (int k = 0; k < m; ++k) {
    if (!std::isfinite(coef_x[k]) || !std::isfinite(coef_y[k])) return kErrSingularMatrix;
  }
  return kOk;
}

}  // namespace

int FitTermCount(int degree) {
  switch (degree) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 10;
    default: return 0;
  }
}

double EvalFit(const double* coef, int degree, double u, double v) {
  const int m = FitTermCount(degree);
  double t[kFitMaxTerms];
  Terms(u, v, m, t);
  double value = 0;
  for (int k = 0; k < m; ++k) value += coef[k] / kFitScale[k] * t[k];
  return value;
}

}  // namespace kel

using namespace kel;

namespace {

int Fit(FitRecord* fit) {
  const int m = FitTermCount(fit->Grado);
  if (m == 0) return kErrPolynomDegree;
  if (fit->NumPun < m) return kErrShortControlPoints;
  if (!fit->XFin || !fit->YFin || !fit->XIni || !fit->YIni || !fit->ResX || !fit->ResY) {
    return kErrControlPointsMemory;
  }
  const int n = fit->NumPun;
  if (const int code = FitDirection(n, fit->Grado, fit->XFin, fit->YFin, fit->XIni, fit->YIni,
                                    fit->CoefA, fit->CoefB)) {
    return code;
  }
  // Residuals as a user of the stored coefficients sees them.
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    fit->ResX[i] = fit->XIni[i] - EvalFit(fit->CoefA, fit->Grado, fit->XFin[i], fit->YFin[i]);
    fit->ResY[i] = fit->YIni[i] - EvalFit(fit->CoefB, fit->Grado, fit->XFin[i], fit->YFin[i]);
    sum += fit->ResX[i] * fit->ResX[i] + fit->ResY[i] * fit->ResY[i];
  }
  fit->Emc = std::sqrt(sum / n);
  if (!std::isfinite(fit->Emc)) return kErrOverflow;
  return FitDirection(n, fit->Grado, fit->XIni, fit->YIni, fit->XFin, fit->YFin, fit->CoefC,
                      fit->CoefD);
}

}  // namespace

extern "C" int CalcFit(FitRecord* fit) {
  if (!fit) return kErrControlPointsMemory;
  return Guarded([&] { return Fit(fit); });
}
