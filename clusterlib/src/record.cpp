// The sample record: allocation, loading a table, the class statistics and the CLU file.
#include <cstdlib>
#include <cstring>
#include <new>

#include "internal.h"
#include "kel/cluster.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/text.h"

using namespace kel;
using namespace kel::cluster;

namespace {

// Frees the three row arrays and zeroes the whole record, keeping only progress_wnd, so the record
// reads as not loaded, holds no stale pointers, and a window the caller set survives reloads and
// failed loads.
void ReleaseRows(SmpRecord& smp) {
  std::free(smp.sample_ids);
  std::free(smp.sample_values);
  std::free(smp.sample_classes);
  const KelWnd wnd = smp.progress_wnd;
  std::memset(&smp, 0, sizeof smp);  // counts, statistics and words cleared together
  smp.progress_wnd = wnd;
}

// A zero count gives nullptr rather than calloc(0), so callers check for allocation failure only
// when they asked for a nonzero count. Any memory returned is zero-filled.
template <class T>
T* AllocateArray(std::size_t count) {
  if (count == 0) return nullptr;
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Empties the record, reads and checks the table, and converts every class cell to an integer
// before allocating anything. It then copies the text fields, rows and counts and sets loaded
// last, so a record is never marked loaded while half filled.
int LoadSmpBody(SmpRecord* smp, const char* path) {
  if (!smp) return kErrRange;
  // The release comes before the path check, so even a call with a null path empties a previously
  // loaded record.
  ReleaseRows(*smp);
  if (!path) return kErrFileName;
  SmpTable table;
  if (const int code = ReadSmpTable(path, table)) return code;
  // A negative K is refused here. K = 0 loads, and the statistics refuse it later.
  if (table.classes < 0) {
    SetErrorDetail("tabla de muestras: numero de clases negativo");
    return kErrReadFileData;
  }
  // The tests show the limits: 21 classes gives kErrTooManyClasses and 21 values gives
  // kErrCharacteristicsNumber.
  if (const int code = CheckTableLimits(table.classes, table.values)) return code;
  const std::size_t n = static_cast<std::size_t>(table.rows);
  std::vector<int32_t> classes(n);
  // Each row's class cell must be an integer. The first bad row is reported numbered from 1, and
  // nothing has been allocated yet.
  for (std::size_t r = 0; r < n; ++r) {
    if (!SmpClassNumber(table.class_column[r], classes[r])) {
      SetErrorDetail(FormatC("tabla de muestras, fila %zu: la clase no es un entero", r + 1));
      return kErrReadFileData;
    }
  }
  // CopyPath returns nonzero on failure, while CopyField returns true on success, hence the mixed
  // negations. Every one of these failures is reported as kErrFileName.
  if (CopyPath(smp->path, path) || !CopyField(smp->label, sizeof smp->label, table.label) ||
      !CopyField(smp->sensor, sizeof smp->sensor, table.sensor) ||
      !CopyField(smp->delta_text, sizeof smp->delta_text, table.delta_text) ||
      !CopyField(smp->tasa_text, sizeof smp->tasa_text, table.rate_text)) {
    ReleaseRows(*smp);
    return kErrFileName;
  }
  // Rows times values floats, for example 8 rows of 2 values is 16. A table with 0 values loads
  // with a null sample_values.
  const std::size_t values = n * static_cast<std::size_t>(table.values);
  smp->sample_ids = AllocateArray<int32_t>(n);
  smp->sample_values = AllocateArray<float>(values);
  smp->sample_classes = AllocateArray<int32_t>(n);
  // Only arrays asked for with a nonzero count can have failed, since AllocateArray returns
  // nullptr for zero.
  if ((n && (!smp->sample_ids || !smp->sample_classes)) || (values && !smp->sample_values)) {
    ReleaseRows(*smp);
    return kErrSmpMemory;
  }
  if (n) {
    std::memcpy(smp->sample_ids, table.ids.data(), n * sizeof(int32_t));
    std::memcpy(smp->sample_classes, classes.data(), n * sizeof(int32_t));
  }
  if (values) std::memcpy(smp->sample_values, table.data.data(), values * sizeof(float));
  smp->sample_count = table.rows;
  smp->value_count = table.values;
  smp->class_count = table.classes;
  smp->Delta = table.delta;
  smp->Tasa = table.rate;
  // Classes outside 1..K stay in sample_classes but are counted in no class_sizes entry. For
  // example, K = 2 with classes 1, 2, 2, 3, -1 gives sizes 1 and 2.
  for (int32_t c : classes) {
    if (c >= 1 && c <= table.classes) ++smp->class_sizes[c - 1];
  }
  smp->loaded = 1;
  return kOk;
}

// 0 when the record holds a table whose classes and values statistics can be made of.
int CheckForStatistics(const SmpRecord* smp) {
  if (!smp || !smp->loaded) {
    SetErrorDetail("no hay tabla de muestras cargada");
    return kErrRange;
  }
  // A table with K = 0 loads, but no statistics can be made of it.
  if (smp->class_count < 1) {
    SetErrorDetail("la tabla no tiene clases");
    return kErrRange;
  }
  if (smp->value_count < 1) {
    SetErrorDetail("la tabla no tiene valores por muestra");
    return kErrCharacteristicsNumber;
  }
  return kOk;
}

// Fits classes 1..K with the memberships of `weights` (rows x K), all or none.
int FitAll(SmpRecord& smp, const std::vector<double>& weights, int kind) {
  const std::size_t n = static_cast<std::size_t>(smp.sample_count);
  const int k_count = smp.class_count;
  // The view covers all n x M values row by row, M = value_count.
  const std::span<const float> data(smp.sample_values, n * static_cast<std::size_t>(smp.value_count));
  // Slot 0 is unused, so models[k] lines up with the per-class arrays indexed 1..K, such as
  // determinants[k].
  std::vector<ClassModel> models(static_cast<std::size_t>(k_count) + 1);
  std::vector<double> w(n);
  for (int k = 1; k <= k_count; ++k) {
    // The weights are row-major n x K: row r of class k is at r*K + k-1. For example, K = 2, row
    // 3, class 2 is at index 7.
    for (std::size_t r = 0; r < n; ++r) w[r] = weights[r * k_count + (k - 1)];
    // The first singular class stops the fit before StoreModels, so no partial set of models is
    // stored.
    if (FitModel(data, smp.value_count, w, models[k]) != kOk) {
      SetErrorDetail(FormatC("la clase %d es singular (pocas muestras o valores dependientes)", k));
      return kErrSingularMatrix;
    }
  }
  // kind is 1 for crisp classes and 2 for FUZ memberships. The tests read these values back as
  // stats_done.
  StoreModels(smp, models, kind);
  return kOk;
}

int CalcStatSmpBody(SmpRecord* smp) {
  if (const int code = CheckForStatistics(smp)) return code;
  // Cleared before any fitting that can fail, so a failed computation never leaves earlier
  // statistics marked as done.
  smp->stats_done = 0;
  const std::size_t n = static_cast<std::size_t>(smp->sample_count);
  const int k_count = smp->class_count;
  std::vector<double> weights(n * static_cast<std::size_t>(k_count), 0.0);
  for (std::size_t r = 0; r < n; ++r) {
    const int c = smp->sample_classes[r];
    // Loading keeps rows outside 1..K, but crisp statistics refuse the whole table if any row has
    // one.
    if (c < 1 || c > k_count) {
      SetErrorDetail(FormatC("fila %zu: clase %d fuera de 1..%d", r + 1, c, k_count));
      return kErrRange;
    }
    // A crisp membership gives the row weight 1 in its own class and 0 in every other.
    weights[r * k_count + (c - 1)] = 1.0;
  }
  return FitAll(*smp, weights, 1);
}

int CalcStatFuzBody(SmpRecord* smp, const char* fuz_path) {
  if (const int code = CheckForStatistics(smp)) return code;
  if (!fuz_path) return kErrFileName;
  smp->stats_done = 0;
  std::vector<double> weights;
  // ReadFuz must match the table's row and class counts. The tests show mismatched rows or
  // classes, a missing or negative membership, and a non-number all give kErrReadFileData, and a
  // missing file gives kErrOpenFile.
  if (const int code = ReadFuz(fuz_path, smp->sample_count, smp->class_count, weights)) return code;
  return FitAll(*smp, weights, 2);
}

int FileCluBody(SmpRecord* smp, const char* clu_path) {
  if (!smp || !smp->loaded) return kErrRange;
  if (!clu_path) return kErrFileName;
  // Writing needs fitted models of either kind.
  if (!smp->stats_done) return kErrStatsNotCalculated;
  // The output may not be the loaded table's own file.
  if (const int code = RefuseInputAsOutput(clu_path, {FieldText(smp->path, sizeof smp->path)})) return code;
  const int m = smp->value_count;
  // The second line is K, M and the kind of statistics.
  std::string text = FormatC("CLU %s %s\n%d %d %d\n", smp->label, smp->sensor, smp->class_count, m,
                             smp->stats_done);
  for (int k = 1; k <= smp->class_count; ++k) {
    text += FormatC("CLASE %d %d %.6f %.9e\nMEDIA", k, smp->class_sizes[k - 1], smp->class_weights[k],
                    smp->determinants[k]);
    // Each class's means start at k * KEL_SMP_MAX_VALUES. Only the first M are written.
    for (int j = 0; j < m; ++j) text += FormatC(" %.9g", smp->class_means[k * KEL_SMP_MAX_VALUES + j]);
    for (const auto& [title, matrix] : {std::pair{"\nCOVARIANZA\n", smp->covariance},
                                        std::pair{"INVERSA\n", smp->inv_cov}}) {
      text += title;
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
          // Each class's matrix is a KEL_SMP_MATRIX block with rows of stride KEL_SMP_MAX_VALUES.
          // Only the top-left M x M is written.
          text += FormatC(" %15.8e", matrix[k * KEL_SMP_MATRIX + i * KEL_SMP_MAX_VALUES + j]);
        }
        text += '\n';
      }
    }
  }
  return WriteTextOutputs({{clu_path, text}});
}

}  // namespace

extern "C" SmpRecord* IniSmp(void) {
  // A zero-filled record: not loaded, no statistics, null arrays. nullptr if allocation fails.
  SmpRecord* smp = static_cast<SmpRecord*>(std::calloc(1, sizeof(SmpRecord)));
  return smp;
}

extern "C" int LoadSmp(SmpRecord* smp, const char* path) {
  return Guarded([&] {
    const int code = LoadSmpBody(smp, path);
    // Releasing on any error code leaves the record empty after every failed load, whichever path
    // LoadSmpBody returned from.
    if (code && smp) ReleaseRows(*smp);
    return code;
  });
}

extern "C" int CalcStatSmp(SmpRecord* smp) {
  return Guarded([&] { return CalcStatSmpBody(smp); });
}

extern "C" int CalcStatFuz(SmpRecord* smp, const char* fuz_path) {
  return Guarded([&] { return CalcStatFuzBody(smp, fuz_path); });
}

extern "C" int FreeMemSmp(SmpRecord* smp) {
  // A null record is accepted and reported as success.
  if (!smp) return kOk;
  ReleaseRows(*smp);
  std::free(smp);
  return kOk;
}

extern "C" int FileClu(SmpRecord* smp, const char* clu_path) {
  return Guarded([&] { return FileCluBody(smp, clu_path); });
}
