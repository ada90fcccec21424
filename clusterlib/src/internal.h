// What the clusterlib sources share: class models, the table writer and output checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kel/smpfile.h"
#include "kel/smprecord.h"

namespace kel::cluster {

// One class's normal model, in double precision.
struct ClassModel {
  double weight = 0;         // sum of the memberships
  std::vector<double> mean;  // M
  std::vector<double> cov;   // M x M, row by row
  std::vector<double> inv;   // M x M
  double det = 0;
};

// Fits the model of the rows weighted by `weights` (one per row; 0 leaves a row out).
// 0, or 39 when the class is singular.
int FitModel(std::span<const float> data, int m, std::span<const double> weights, ClassModel& model);

// -D^2 / 2 - ln(det) / 2 of x under the model: the log of the class density up to a
// constant shared by every class.
double LogDensity(const ClassModel& model, const float* x);

// Copies the models of classes 1..K into the record's statistics arrays.
void StoreModels(SmpRecord& smp, const std::vector<ClassModel>& models, int kind);

// The counts every clusterlib table must respect: 67 for K > 20, 58 for M > 20.
int CheckTableLimits(int32_t classes, int32_t values);

// Reads an input table for the path operations (16, 52, and the limits above).
int ReadInputTable(const char* path, SmpTable& table);

// 16 when `output` names the same file as one of `inputs` (or the same path).
int RefuseInputAsOutput(std::string_view output, std::initializer_list<std::string_view> inputs);

// Number text that reads back as the same float (or double), shortest form, C locale.
std::string NumberText(float value);
std::string NumberText(double value);

// The three header lines of a written table.
std::string TableHeader(std::string_view label, std::string_view sensor, std::string_view delta,
                        std::string_view rate, int64_t rows, int values, int classes);
// One row: the number, the values and the class column (already as text).
void AppendRow(std::string& text, int32_t id, std::span<const float> values, std::string_view cls);

// Writes every (path, content) as one all-or-nothing set: 16 when a file cannot be made,
// 70 when it cannot be written whole, 66 on a cancel.
int WriteTextOutputs(const std::vector<std::pair<std::string, std::string>>& outputs);

}  // namespace kel::cluster

namespace kel::cluster {

// FUZ files: one row per sample, "%5u " (row number from 1), "%7.3lf " per class, then
// " %3d \n" (the class). The reader takes one row per non-blank line, in the table's
// order, and needs exactly `rows` rows of `classes` + 2 tokens; memberships are finite
// and not negative. 16, or 52 for anything else; `memberships` (rows x classes) is
// replaced only on success.
int ReadFuz(std::string_view path, int32_t rows, int32_t classes, std::vector<double>& memberships);
std::string FuzText(std::span<const double> memberships, int32_t classes, std::span<const int32_t> chosen);

}  // namespace kel::cluster
