// Clustering: k-means on a table, and the optimisation of a record's classes under its
// normal class models.
#include <cmath>
#include <limits>

#include "internal.h"
#include "kel/cluster.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/text.h"

using namespace kel;
using namespace kel::cluster;

namespace {

// One cap serves both loops: k-means passes and OptiCluPer rounds. Reaching it ends the loop with
// the classes of the last pass and is not an error.
constexpr int kMaxRounds = 100;

// Squared Euclidean distance, with each float value widened to double before subtracting. The
// square root is skipped because callers only compare distances, and squaring keeps their order.
double SquaredDistance(const float* x, const double* centre, std::size_t m) {
  double s = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const double d = x[j] - centre[j];
    s += d * d;
  }
  return s;
}

// Farthest-first seeds: the sample nearest the mean of all, then repeatedly the sample
// farthest from its nearest seed; the first in file order on ties.
std::vector<double> Seeds(const SmpTable& t, int k) {
  // With no rows every centre stays at zero. ClusterKmeans then writes a header and no rows.
  const std::size_t n = static_cast<std::size_t>(t.rows), m = static_cast<std::size_t>(t.values);
  std::vector<double> centres(static_cast<std::size_t>(k) * m, 0.0);
  if (n == 0) return centres;
  std::vector<double> mean(m, 0.0);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t j = 0; j < m; ++j) mean[j] += t.data[r * m + j];
  }
  for (double& v : mean) v /= static_cast<double>(n);
  // Strict `<` keeps the earliest row when several are equally near the mean.
  std::size_t first = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < n; ++r) {
    const double d = SquaredDistance(&t.data[r * m], mean.data(), m);
    if (d < best) best = d, first = r;
  }
  // nearest[r] is the squared distance from row r to its closest seed so far. Each new seed only
  // lowers it, so one pass per seed suffices instead of rechecking all seeds.
  std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
  std::size_t chosen = first;
  for (int c = 0; c < k; ++c) {
    for (std::size_t j = 0; j < m; ++j) centres[c * m + j] = t.data[chosen * m + j];
    // Starting at -1 means some row is always chosen, even when every distance is 0 (more classes
    // than distinct samples). Strict `>` then picks the first row in file order. Example, m = 1,
    // rows 0, 1, 10: the mean is 3.67, so seed 1 is row 1. Nearest becomes 1, 0, 81, so seed 2 is
    // row 2 (value 10).
    double farthest = -1;
    for (std::size_t r = 0; r < n; ++r) {
      nearest[r] = std::min(nearest[r], SquaredDistance(&t.data[r * m], &centres[c * m], m));
      if (nearest[r] > farthest) farthest = nearest[r], chosen = r;
    }
  }
  return centres;
}

int ClusterKmeansBody(const char* in_path, const char* out_path, int classes) {
  if (!in_path || !out_path) return kErrFileName;
  // Out-of-range class counts return kErrRange with the count in the error detail.
  if (classes < 1 || classes > 19) {
    SetErrorDetail(FormatC("%d clases; de 1 a 19", classes));
    return kErrRange;
  }
  // The output is checked before anything is read, so a clash writes nothing.
  if (const int code = RefuseInputAsOutput(out_path, {in_path})) return code;
  SmpTable t;
  if (const int code = ReadInputTable(in_path, t)) return code;
  const std::size_t n = static_cast<std::size_t>(t.rows), m = static_cast<std::size_t>(t.values);
  const std::size_t k = static_cast<std::size_t>(classes);
  std::vector<double> centres = Seeds(t, classes);
  // Labels start at -1, so the first pass always counts as a change and the centres are recomputed
  // at least once.
  std::vector<int32_t> label(n, -1);
  for (int round = 0; round < kMaxRounds; ++round) {
    bool changed = false;
    for (std::size_t r = 0; r < n; ++r) {
      // Ties go to the lower class, because a later centre must be strictly nearer to win.
      int32_t best = 0;
      double best_d = SquaredDistance(&t.data[r * m], &centres[0], m);
      for (std::size_t c = 1; c < k; ++c) {
        const double d = SquaredDistance(&t.data[r * m], &centres[c * m], m);
        if (d < best_d) best_d = d, best = static_cast<int32_t>(c);
      }
      if (label[r] != best) label[r] = best, changed = true;
    }
    // The loop stops right after an assignment pass that changed nothing, so the labels written
    // match the centres they came from.
    if (!changed) break;
    std::vector<double> sums(k * m, 0.0);
    std::vector<std::size_t> counts(k, 0);
    for (std::size_t r = 0; r < n; ++r) {
      // Every label is 0..k-1 here, since the first pass assigned every row.
      ++counts[label[r]];
      for (std::size_t j = 0; j < m; ++j) sums[label[r] * m + j] += t.data[r * m + j];
    }
    for (std::size_t c = 0; c < k; ++c) {
      if (counts[c] == 0) continue;  // an empty cluster keeps its centre
      for (std::size_t j = 0; j < m; ++j) centres[c * m + j] = sums[c * m + j] / counts[c];
    }
  }
  // Classes numbered by their first sample in file order.
  std::vector<int32_t> number(k, 0);
  int32_t next = 1;
  for (std::size_t r = 0; r < n; ++r) {
    if (number[label[r]] == 0) number[label[r]] = next++;
  }
  // The header declares the requested number of classes, even when fewer ended up with samples.
  std::string text = TableHeader(t.label, t.sensor, t.delta_text, t.rate_text, t.rows, t.values, classes);
  for (std::size_t r = 0; r < n; ++r) {
    AppendRow(text, t.ids[r], {&t.data[r * m], m}, FormatC("%d", number[label[r]]));
  }
  return WriteTextOutputs({{out_path, text}});
}

// Models of classes 1..K fitted to crisp classes; a class whose fit fails keeps `previous`.
void Refit(const SmpRecord& smp, const std::vector<int32_t>& classes, std::vector<ClassModel>& models) {
  // Each class is refitted with 1/0 weights from the crisp classes. When FitModel fails it leaves
  // `fitted` unused, so models[k] keeps its previous model.
  const std::size_t n = classes.size();
  const std::span<const float> data(smp.sample_values, n * static_cast<std::size_t>(smp.value_count));
  std::vector<double> w(n);
  for (int k = 1; k <= smp.class_count; ++k) {
    for (std::size_t r = 0; r < n; ++r) w[r] = classes[r] == k ? 1.0 : 0.0;
    ClassModel fitted;
    if (FitModel(data, smp.value_count, w, fitted) == kOk) models[k] = std::move(fitted);
  }
}

// The record's statistics as models (double copies of the stored floats).
std::vector<ClassModel> ModelsOf(const SmpRecord& smp) {
  // Index 0 is left empty so models[k] is class k. The record stores rows with stride
  // KEL_SMP_MAX_VALUES and classes with stride KEL_SMP_MATRIX, while the model packs M x M.
  const std::size_t m = static_cast<std::size_t>(smp.value_count);
  std::vector<ClassModel> models(static_cast<std::size_t>(smp.class_count) + 1);
  for (int k = 1; k <= smp.class_count; ++k) {
    ClassModel& model = models[k];
    model.weight = smp.class_weights[k];
    model.det = smp.determinants[k];
    model.mean.resize(m);
    model.cov.resize(m * m);
    model.inv.resize(m * m);
    for (std::size_t i = 0; i < m; ++i) {
      model.mean[i] = smp.class_means[k * KEL_SMP_MAX_VALUES + i];
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t at = k * KEL_SMP_MATRIX + i * KEL_SMP_MAX_VALUES + j;
        model.cov[i * m + j] = smp.covariance[at];
        model.inv[i * m + j] = smp.inv_cov[at];
      }
    }
  }
  return models;
}

// Assigns every sample to its class of largest posterior (the higher class on ties) and
// fills the posteriors; true when a class changed.
bool Assign(const SmpRecord& smp, const std::vector<ClassModel>& models, std::vector<int32_t>& classes,
            std::vector<double>& posteriors) {
  const std::size_t n = classes.size(), m = static_cast<std::size_t>(smp.value_count);
  const int k_count = smp.class_count;
  std::vector<double> logs(static_cast<std::size_t>(k_count));
  bool changed = false;
  for (std::size_t r = 0; r < n; ++r) {
    const float* x = smp.sample_values + r * m;
    // The scan starts from class 1 and uses `>=`, so on equal logs the highest class wins.
    int best = 1;
    for (int k = 1; k <= k_count; ++k) {
      logs[k - 1] = LogDensity(models[k], x);
      if (logs[k - 1] >= logs[best - 1]) best = k;
    }
    // The posteriors are normalised against the largest log, so each exponent is at most 0 and
    // cannot overflow. Example with logs -2 and -2 + ln 3: class 2 wins, the exponentials are 1/3
    // and 1, and the posteriors are 0.25 and 0.75.
    double sum = 0;
    for (int k = 0; k < k_count; ++k) sum += std::exp(logs[k] - logs[best - 1]);
    for (int k = 0; k < k_count; ++k) posteriors[r * k_count + k] = std::exp(logs[k] - logs[best - 1]) / sum;
    if (classes[r] != best) classes[r] = best, changed = true;
  }
  return changed;
}

// Writes the record's own ids and values with the given classes; the header takes its counts from
// the record.
std::string RecordTable(const SmpRecord& smp, const std::vector<int32_t>& classes) {
  const std::size_t m = static_cast<std::size_t>(smp.value_count);
  std::string text = TableHeader(smp.label, smp.sensor, smp.delta_text, smp.tasa_text, smp.sample_count,
                                 smp.value_count, smp.class_count);
  for (std::size_t r = 0; r < classes.size(); ++r) {
    AppendRow(text, smp.sample_ids[r], {smp.sample_values + r * m, m}, FormatC("%d", classes[r]));
  }
  return text;
}

int OptiCluPerBody(SmpRecord* smp, const char* fuz_path, const char* out_path) {
  // The checks run in a fixed order: a record without a usable table gives 69 before null paths
  // give 15, and those come before missing statistics give 35.
  if (!smp || !smp->loaded || smp->class_count < 1 || smp->value_count < 1) {
    SetErrorDetail("no hay tabla de muestras con clases y valores");
    return kErrRange;
  }
  if (!fuz_path || !out_path) return kErrFileName;
  if (!smp->stats_done) return kErrStatsNotCalculated;
  // The record's source path may be empty; RefuseInputAsOutput skips empty inputs.
  const std::string_view source = FieldText(smp->path, sizeof smp->path);
  // The FUZ output must differ from the source table and from the table output. The table output
  // must differ from the source.
  if (const int code = RefuseInputAsOutput(fuz_path, {source, out_path})) return code;
  if (const int code = RefuseInputAsOutput(out_path, {source})) return code;
  ProgressReporter progress(smp->progress_wnd, &smp->progress);
  const std::size_t n = static_cast<std::size_t>(smp->sample_count);
  // The classes and models are working copies and nothing is stored back, so the record stays
  // unchanged.
  std::vector<int32_t> classes(smp->sample_classes, smp->sample_classes + n);
  std::vector<double> posteriors(n * static_cast<std::size_t>(smp->class_count));
  std::vector<ClassModel> models = ModelsOf(*smp);
  // Classes from the record's models, then models from the classes, until the classes
  // stand; the posteriors written are those of the models the classes last came from.
  Assign(*smp, models, classes, posteriors);
  for (int round = 1; round < kMaxRounds; ++round) {
    // A cancel returns 66 before anything is written.
    if (!progress.Step(round, kMaxRounds)) return kErrInterrupted;
    Refit(*smp, classes, models);
    // The loop stops on the first round with no change, so the posteriors written belong to the
    // models these classes came from.
    if (!Assign(*smp, models, classes, posteriors)) break;
  }
  // Reports 100 of 100 whether the loop converged or hit the cap.
  if (!progress.Step(kMaxRounds, kMaxRounds)) return kErrInterrupted;
  // Both files are written as one set; a failure on either leaves the set uncommitted.
  return WriteTextOutputs({{fuz_path, FuzText(posteriors, smp->class_count, classes)},
                           {out_path, RecordTable(*smp, classes)}});
}

}  // namespace

extern "C" int ClusterKmeans(const char* in_path, const char* out_path, int classes) {
  return Guarded([&] { return ClusterKmeansBody(in_path, out_path, classes); });
}

extern "C" int OptiCluPer(SmpRecord* smp, const char* fuz_path, const char* out_path) {
  return Guarded([&] { return OptiCluPerBody(smp, fuz_path, out_path); });
}
