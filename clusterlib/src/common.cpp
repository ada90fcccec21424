/*
 * Shared helpers: fitting and evaluating one class's normal model in double precision, copying
 * models into the record's float arrays, checking input limits and input/output clashes, and
 * building table text. FitModel produces the mean, covariance, Cholesky determinant and inverse
 * that LogDensity reads; StoreModels narrows them into the record and sets stats_done. Tables are
 * built with TableHeader, then one AppendRow per row. WriteTextOutputs writes every output through
 * one OutputFiles set and commits only after each file has been written and closed.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "internal.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::cluster {

int FitModel(std::span<const float> data, int m, std::span<const double> weights, ClassModel& model) {
  const std::size_t n = weights.size(), mm = static_cast<std::size_t>(m);
  ClassModel out;
  out.mean.assign(mm, 0.0);
  out.cov.assign(mm * mm, 0.0);
  for (std::size_t r = 0; r < n; ++r) {
    const double w = weights[r];
    // A zero-weight row is skipped entirely, so its values never enter the sums, even when they
    // are not finite.
    if (w == 0) continue;
    out.weight += w;
    for (std::size_t i = 0; i < mm; ++i) out.mean[i] += w * data[r * mm + i];
  }
  // The negated test also catches a NaN weight. Example: with M = 2 the class needs a total weight
  // of at least 3.
  if (!(out.weight >= m + 1.0) || !std::isfinite(out.weight)) return kErrSingularMatrix;
  for (double& v : out.mean) v /= out.weight;
  std::vector<double> d(mm);
  for (std::size_t r = 0; r < n; ++r) {
    const double w = weights[r];
    if (w == 0) continue;
    for (std::size_t i = 0; i < mm; ++i) d[i] = data[r * mm + i] - out.mean[i];
    for (std::size_t i = 0; i < mm; ++i) {
      // Only the lower triangle is accumulated; the divide loop below mirrors it.
      for (std::size_t j = 0; j <= i; ++j) out.cov[i * mm + j] += w * d[i] * d[j];
    }
  }
  double scale = 0;
  for (std::size_t i = 0; i < mm; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      out.cov[i * mm + j] /= out.weight;
      out.cov[j * mm + i] = out.cov[i * mm + j];
      if (!std::isfinite(out.cov[i * mm + j])) return kErrSingularMatrix;
    }
    // scale is the largest diagonal element, the reference for the relative pivot threshold.
    scale = std::max(scale, out.cov[i * mm + i]);
  }
  // Cholesky: cov = L L^T, L lower triangular.
  std::vector<double> l(mm * mm, 0.0);
  out.det = 1;
  for (std::size_t j = 0; j < mm; ++j) {
    double pivot = out.cov[j * mm + j];
    for (std::size_t k = 0; k < j; ++k) pivot -= l[j * mm + k] * l[j * mm + k];
    // Example: with scale 100 every pivot must exceed 1e-10. When scale is 0 any pivot at or below
    // 0 fails. The negated form also rejects a NaN pivot.
    if (!(pivot > 1e-12 * scale) || !std::isfinite(pivot)) return kErrSingularMatrix;
    const double ljj = std::sqrt(pivot);
    l[j * mm + j] = ljj;
    // Each pivot is L_jj squared, so the product is det(L)^2, the covariance's determinant.
    out.det *= pivot;
    for (std::size_t i = j + 1; i < mm; ++i) {
      double s = out.cov[i * mm + j];
      for (std::size_t k = 0; k < j; ++k) s -= l[i * mm + k] * l[j * mm + k];
      l[i * mm + j] = s / ljj;
    }
  }
  // The product can still underflow to 0 or overflow even though every pivot passed.
  if (!(out.det > 0) || !std::isfinite(out.det)) return kErrSingularMatrix;
  // inv = L^-T L^-1: first L^-1 (lower triangular) by forward substitution.
  std::vector<double> li(mm * mm, 0.0);
  // Builds column c of L^-1; its diagonal entry is 1 / L_cc, and the entries above it stay 0.
  for (std::size_t c = 0; c < mm; ++c) {
    for (std::size_t i = c; i < mm; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (std::size_t k = c; k < i; ++k) s -= l[i * mm + k] * li[k * mm + c];
      li[i * mm + c] = s / l[i * mm + i];
    }
  }
  out.inv.assign(mm * mm, 0.0);
  for (std::size_t i = 0; i < mm; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double s = 0;
      // Because L^-1 is lower triangular, the terms with k < i vanish, so the sum starts at k = i.
      for (std::size_t k = i; k < mm; ++k) s += li[k * mm + i] * li[k * mm + j];
      // 3.4e38 is about the largest float, so every element survives StoreModels' narrowing to
      // float.
      if (!std::isfinite(s) || std::fabs(s) > 3.4e38) return kErrSingularMatrix;
      out.inv[i * mm + j] = out.inv[j * mm + i] = s;
    }
  }
  // `model` is replaced only here, so every failure path leaves the caller's model as it was.
  model = std::move(out);
  return kOk;
}

// The quadratic form is computed row by row without symmetry shortcuts. det must be positive,
// which holds for FitModel output.
double LogDensity(const ClassModel& model, const float* x) {
  const std::size_t mm = model.mean.size();
  double d2 = 0;
  for (std::size_t i = 0; i < mm; ++i) {
    const double di = x[i] - model.mean[i];
    double row = 0;
    for (std::size_t j = 0; j < mm; ++j) row += model.inv[i * mm + j] * (x[j] - model.mean[j]);
    d2 += di * row;
  }
  return -0.5 * d2 - 0.5 * std::log(model.det);
}

void StoreModels(SmpRecord& smp, const std::vector<ClassModel>& models, int kind) {
  const std::size_t mm = static_cast<std::size_t>(smp.value_count);
  // Starts at class 1 because slot 0 of the models is empty.
  for (std::size_t k = 1; k < models.size(); ++k) {
    const ClassModel& model = models[k];
    for (std::size_t i = 0; i < mm; ++i) {
      smp.class_means[k * KEL_SMP_MAX_VALUES + i] = static_cast<float>(model.mean[i]);
      for (std::size_t j = 0; j < mm; ++j) {
        const std::size_t at = k * KEL_SMP_MATRIX + i * KEL_SMP_MAX_VALUES + j;
        smp.covariance[at] = static_cast<float>(model.cov[i * mm + j]);
        smp.inv_cov[at] = static_cast<float>(model.inv[i * mm + j]);
      }
    }
    smp.determinants[k] = model.det;
    smp.class_weights[k] = model.weight;
  }
  smp.stats_done = kind;
}

// Only the upper bounds are checked; callers check the lower ones, as ReadInputTable does for M <
// 1.
int CheckTableLimits(int32_t classes, int32_t values) {
  if (classes > KEL_SMP_MAX_CLASSES) {
    SetErrorDetail(FormatC("%d clases; como mucho %d", classes, KEL_SMP_MAX_CLASSES));
    return kErrTooManyClasses;
  }
  if (values > KEL_SMP_MAX_VALUES) {
    SetErrorDetail(FormatC("%d valores por muestra; como mucho %d", values, KEL_SMP_MAX_VALUES));
    return kErrCharacteristicsNumber;
  }
  return kOk;
}

int ReadInputTable(const char* path, SmpTable& table) {
  if (!path) return kErrFileName;
  if (const int code = ReadSmpTable(path, table)) return code;
  if (const int code = CheckTableLimits(table.classes, table.values)) return code;
  if (table.values < 1) {
    SetErrorDetail("la tabla no tiene valores por muestra");
    return kErrCharacteristicsNumber;
  }
  return kOk;
}

int RefuseInputAsOutput(std::string_view output, std::initializer_list<std::string_view> inputs) {
  for (std::string_view input : inputs) {
    // Empty inputs, such as a record with no source path, are skipped. Either a matching path text
    // or SameFile counts as a clash, and the first clash returns 16.
    if (input.empty()) continue;
    if (NativePath(output) == NativePath(input) || SameFile(output, input)) {
      SetErrorDetail("la salida " + std::string(output) + " es un archivo de entrada");
      return kErrOpenFile;
    }
  }
  return kOk;
}

namespace {
// Plain decimals, shortest round trip; exponent form only where a decimal would be longer
// than a token a table reader takes.
template <class T>
std::string Shortest(T value) {
  // Fixed notation is tried first. A failure or a result over 40 characters falls back to the
  // shortest general form, so the smallest denormal float prints as 1e-45 instead of a
  // 47-character decimal.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr - buffer > 40) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  return std::string(buffer, result.ptr);
}
}  // namespace

// Comparing with 0 maps -0 to +0, so "-0" is never written.
std::string NumberText(float value) { return Shortest(value == 0 ? 0.0f : value); }
std::string NumberText(double value) { return Shortest(value == 0 ? 0.0 : value); }

std::string TableHeader(std::string_view label, std::string_view sensor, std::string_view delta,
                        std::string_view rate, int64_t rows, int values, int classes) {
  return FormatC("%.*s %.*s\n%4.*s %5.*s\n%5lld %4d %4d\n", static_cast<int>(label.size()), label.data(),
                 static_cast<int>(sensor.size()), sensor.data(), static_cast<int>(delta.size()),
                 delta.data(), static_cast<int>(rate.size()), rate.data(),
                 static_cast<long long>(rows), values, classes);
}

void AppendRow(std::string& text, int32_t id, std::span<const float> values, std::string_view cls) {
  text += FormatC("%6d", id);
  // Each value is right-aligned in at least 12 characters; a longer one widens its column but
  // keeps the separating space.
  for (float v : values) text += FormatC(" %12s", NumberText(v).c_str());
  text += FormatC(" %4.*s\n", static_cast<int>(cls.size()), cls.data());
}

int WriteTextOutputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
  OutputFiles files;
  for (const auto& [path, content] : outputs) {
    // Any failure returns before Commit, so the set is never committed.
    File file = files.Create(path);
    if (!file) {
      SetErrorDetail("no se puede crear \"" + path + "\"");
      return kErrOpenFile;
    }
    if (std::fwrite(content.data(), 1, content.size(), file.get()) != content.size() ||
        !CloseChecked(file)) {
      SetErrorDetail("no se puede escribir \"" + path + "\"");
      return kErrWriteFile;
    }
  }
  return files.Commit();
}

}  // namespace kel::cluster
