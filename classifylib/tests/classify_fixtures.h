// Class models and rule tables built by hand for the classifier tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/smprecord.h"

namespace kel::test {

// A record of class models with diagonal covariances: class k has the mean means[k - 1]
// and the same variance on every feature.
inline std::unique_ptr<SmpRecord> Models(const std::vector<std::vector<float>>& means,
                                         const std::vector<double>& variances) {
  auto smp = std::make_unique<SmpRecord>();
  smp->class_count = static_cast<int32_t>(means.size());
  smp->value_count = static_cast<int32_t>(means[0].size());
  smp->sample_count = 10;
  const int n = smp->value_count;
  for (std::size_t c = 0; c < means.size(); ++c) {
    const int k = static_cast<int>(c) + 1;
    double det = 1;
    for (int i = 0; i < n; ++i) {
      smp->class_means[k * KEL_SMP_MAX_VALUES + i] = means[c][static_cast<std::size_t>(i)];
      smp->inv_cov[k * KEL_SMP_MATRIX + i * KEL_SMP_MAX_VALUES + i] =
          static_cast<float>(1.0 / variances[c]);
      det *= variances[c];
    }
    smp->determinants[k] = det;
  }
  return smp;
}

// A rule table: rows of (leading integer, values..., class column).
struct Rules {
  std::unique_ptr<SmpRecord> smp = std::make_unique<SmpRecord>();
  std::vector<int32_t> ids, classes;
  std::vector<float> values;

  Rules(int value_count, int class_count, const std::vector<std::vector<float>>& rows) {
    smp->value_count = value_count;
    smp->class_count = class_count;
    smp->sample_count = static_cast<int32_t>(rows.size());
    for (const auto& row : rows) {
      ids.push_back(static_cast<int32_t>(row.front()));
      values.insert(values.end(), row.begin() + 1, row.end() - 1);
      classes.push_back(static_cast<int32_t>(row.back()));
      const int k = classes.back();
      if (k >= 1 && k <= KEL_SMP_MAX_CLASSES) ++smp->class_sizes[k - 1];
    }
    smp->sample_ids = ids.data();
    smp->sample_values = values.data();
    smp->sample_classes = classes.data();
  }
  const SmpRecord* get() const { return smp.get(); }
};

inline std::size_t FileCount(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

}  // namespace kel::test
