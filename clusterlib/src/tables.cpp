// Tables derived from a table: principal components of the values, and the class
// interval table of the box classifier.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "internal.h"
#include "kel/cluster.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/text.h"

using namespace kel;
using namespace kel::cluster;

namespace {

// Checks the component count against the fixed limit before reading and against the table's values
// after. It builds the mean and the covariance (divisor n) in doubles, orders the eigenvectors by
// decreasing eigenvalue, fixes each one's sign, then projects every row onto the first
// `components` vectors.
int ComPrinSmpBody(const char* in_path, const char* out_path, int components) {
  if (!in_path || !out_path) return kErrFileName;
  if (components < 1 || components > KEL_SMP_MAX_VALUES) {
    SetErrorDetail(FormatC("%d componentes; de 1 a %d", components, KEL_SMP_MAX_VALUES));
    return kErrRange;
  }
  // The input and output must differ, checked before anything is read.
  if (const int code = RefuseInputAsOutput(out_path, {in_path})) return code;
  SmpTable t;
  if (const int code = ReadInputTable(in_path, t)) return code;
  if (components > t.values) {
    SetErrorDetail(FormatC("%d componentes de %d valores por muestra", components, t.values));
    return kErrRange;
  }
  const std::size_t n = static_cast<std::size_t>(t.rows), m = static_cast<std::size_t>(t.values);
  Eigen::VectorXd mean = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(m));
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t j = 0; j < m; ++j) mean[j] += t.data[r * m + j];
  }
  // With no rows the mean stays zero and nothing is divided by zero.
  if (n) mean /= static_cast<double>(n);
  Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(mean.size(), mean.size());
  Eigen::VectorXd d(mean.size());
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t j = 0; j < m; ++j) d[j] = t.data[r * m + j] - mean[j];
    // rankUpdate adds d d^T to the lower triangle only. The next statement mirrors it into the
    // full matrix.
    cov.selfadjointView<Eigen::Lower>().rankUpdate(d);
  }
  cov = cov.selfadjointView<Eigen::Lower>();
  // The divisor is n, not n - 1: four points of unit spread give a variance of 1.
  if (n) cov /= static_cast<double>(n);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(cov);
  if (solver.info() != Eigen::Success) return kErrSingularMatrix;
  // Decreasing eigenvalue; equal ones keep the solver's order.
  std::vector<Eigen::Index> order(m);
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps the solver's order among equal eigenvalues, which std::sort would not
  // promise.
  std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) {
    return solver.eigenvalues()[a] > solver.eigenvalues()[b];
  });
  Eigen::MatrixXd basis(mean.size(), components);
  for (int c = 0; c < components; ++c) {
    Eigen::VectorXd v = solver.eigenvectors().col(order[c]);
    Eigen::Index largest = 0;
    for (Eigen::Index j = 1; j < v.size(); ++j) {
      // Strict > picks the first of equal largest magnitudes. For (1, -1)/sqrt 2 that is the first
      // entry, so the vector keeps that sign.
      if (std::fabs(v[j]) > std::fabs(v[largest])) largest = j;
    }
    // Making the largest entry positive makes the output independent of the sign the solver chose.
    if (v[largest] < 0) v = -v;
    basis.col(c) = v;
  }
  // The header gives `components` as the number of values and keeps the input's class count.
  std::string text = TableHeader(t.label, t.sensor, t.delta_text, t.rate_text, t.rows, components, t.classes);
  std::vector<float> row(static_cast<std::size_t>(components));
  for (std::size_t r = 0; r < n; ++r) {
    for (int c = 0; c < components; ++c) {
      double s = 0;
      // The projection uses the raw values, not values minus the mean, so a row of zeros always
      // maps to 0.
      for (std::size_t j = 0; j < m; ++j) s += t.data[r * m + j] * basis(static_cast<Eigen::Index>(j), c);
      row[c] = static_cast<float>(s);
    }
    // The id and the class cell are copied as read.
    AppendRow(text, t.ids[r], row, NumberText(t.class_column[r]));
  }
  return WriteTextOutputs({{out_path, text}});
}

int SmpToSmpinterBody(SmpRecord* smp, const char* out_path) {
  if (!smp || !smp->loaded) {
    SetErrorDetail("no hay tabla de muestras cargada");
    return kErrRange;
  }
  if (!out_path) return kErrFileName;
  if (const int code = RefuseInputAsOutput(out_path, {FieldText(smp->path, sizeof smp->path)})) return code;
  const int k_count = smp->class_count, m = smp->value_count;
  const std::size_t n = static_cast<std::size_t>(smp->sample_count);
  // Low starts at 1 and high at 0, so a class with no rows writes the inverted box 1, 0.
  std::vector<float> low(static_cast<std::size_t>(k_count) * m, 1.0f), high(low.size(), 0.0f);
  std::vector<bool> seen(static_cast<std::size_t>(k_count), false);
  for (std::size_t r = 0; r < n; ++r) {
    const int c = smp->sample_classes[r];
    // Rows whose class is outside 1..K take no part in any box.
    if (c < 1 || c > k_count) continue;
    const std::size_t at = static_cast<std::size_t>(c - 1) * m;
    for (int j = 0; j < m; ++j) {
      const float v = smp->sample_values[r * m + j];
      // A class's first row sets both bounds, whatever their starting values.
      if (!seen[c - 1] || v < low[at + j]) low[at + j] = v;
      if (!seen[c - 1] || v > high[at + j]) high[at + j] = v;
    }
    seen[c - 1] = true;
  }
  // One output row per class and value: K*M rows of 2 values (low, high), with K classes.
  std::string text = TableHeader(smp->label, smp->sensor, smp->delta_text, smp->tasa_text,
                                 static_cast<int64_t>(k_count) * m, 2, k_count);
  for (int k = 1; k <= k_count; ++k) {
    for (int j = 0; j < m; ++j) {
      const std::size_t at = static_cast<std::size_t>(k - 1) * m + j;
      const float bounds[2] = {low[at], high[at]};
      // The row id is the value number (1..M) and the class cell is k, so each class's M rows come
      // together.
      AppendRow(text, j + 1, bounds, FormatC("%d", k));
    }
  }
  return WriteTextOutputs({{out_path, text}});
}

}  // namespace

extern "C" int ComPrinSmp(const char* in_path, const char* out_path, int components) {
  return Guarded([&] { return ComPrinSmpBody(in_path, out_path, components); });
}

extern "C" int SmpToSmpinter(SmpRecord* smp, const char* out_path) {
  return Guarded([&] { return SmpToSmpinterBody(smp, out_path); });
}
