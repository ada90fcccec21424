/*
 * Tests drive the library through its C entry points, each inside a temporary directory: table
 * loading, crisp and fuzzy class statistics, k-means, OptiCluPer, principal components, class
 * boxes and CLU output. Table builds SMP text, and Loaded writes and loads it into a record owned
 * by Smp, whose deleter calls FreeMemSmp. Mean and Inv read the record's flat arrays with the
 * library's strides. Case tables run each case under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kel/cluster.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/text.h"
#include "kel/smpfile.h"
#include "testsupport.h"

namespace kel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct SmpDeleter {
  // The record is freed even when an ASSERT leaves the test early.
  void operator()(SmpRecord* smp) const { FreeMemSmp(smp); }
};
using Smp = std::unique_ptr<SmpRecord, SmpDeleter>;

// A table of rows "value... class" numbered from 1, with K classes and M values.
std::string Table(int classes, int values, const std::vector<std::vector<double>>& rows) {
  // The header is label and sensor, then delta and rate, then rows, values and K. The tests read
  // these back as MODA, TM, Delta 5 and Tasa 20. The last element of each row is its class.
  std::string text = "MODA TM\n   5 20.00\n" + std::to_string(rows.size()) + " " + std::to_string(values) +
                     " " + std::to_string(classes) + "\n";
  int id = 0;
  for (const auto& row : rows) {
    // Ids run from 1 in row order.
    text += std::to_string(++id);
    // %g keeps values like 1.5 and 1e-4 exact enough for the tests.
    for (double v : row) text += " " + FormatC("%g", v);
    text += "\n";
  }
  return text;
}

Smp Loaded(const TempDir& dir, const std::string& text, const char* name = "IN.SMP") {
  WriteFile(dir / name, text);
  Smp smp(IniSmp());
  // EXPECT rather than ASSERT, since the helper returns a value; a failed load is reported and the
  // test goes on.
  EXPECT_EQ(LoadSmp(smp.get(), (dir / name).c_str()), kOk);
  return smp;
}

// The same strides as FileCluBody: KEL_SMP_MAX_VALUES per class for means, KEL_SMP_MATRIX per
// class for matrices.
float Mean(const SmpRecord& s, int k, int j) { return s.class_means[k * KEL_SMP_MAX_VALUES + j]; }
float Inv(const SmpRecord& s, int k, int i, int j) {
  return s.inv_cov[k * KEL_SMP_MATRIX + i * KEL_SMP_MAX_VALUES + j];
}

TEST(ClassStatistics, SquareCornersGiveUnitCovariance) {
  TempDir dir;
  // Class 2 is the square's corners; class 1 a scaled copy, so indices are not mixed up.
  Smp smp = Loaded(dir, Table(2, 2, {{0, 0, 2}, {2, 0, 2}, {0, 2, 2}, {2, 2, 2},
                                     {10, 10, 1}, {14, 10, 1}, {10, 14, 1}, {14, 14, 1}}));
  ASSERT_EQ(CalcStatSmp(smp.get()), kOk);
  EXPECT_EQ(smp->stats_done, 1);
  EXPECT_EQ(smp->class_sizes[0], 4);
  EXPECT_EQ(smp->class_sizes[1], 4);
  EXPECT_FLOAT_EQ(Mean(*smp, 2, 0), 1);
  EXPECT_FLOAT_EQ(Mean(*smp, 2, 1), 1);
  EXPECT_FLOAT_EQ(Mean(*smp, 1, 0), 12);
  EXPECT_DOUBLE_EQ(smp->determinants[2], 1);
  EXPECT_DOUBLE_EQ(smp->determinants[1], 16);  // covariance 4 I
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      EXPECT_FLOAT_EQ(Inv(*smp, 2, i, j), i == j ? 1 : 0);
      EXPECT_FLOAT_EQ(Inv(*smp, 1, i, j), i == j ? 0.25f : 0);
    }
  }
}

TEST(ClassStatistics, CorrelatedClassInverseAndDeterminant) {
  TempDir dir;
  // Covariance [[2, 1], [1, 1]] (divisor n): det 1, inverse [[1, -1], [-1, 2]].
  Smp smp = Loaded(dir, Table(1, 2, {{1, 1, 1}, {-1, -1, 1}, {1, 0, 1}, {-1, 0, 1}}));
  ASSERT_EQ(CalcStatSmp(smp.get()), kOk);
  // About mean (0, 0): var x = 4/4 = 1, var y = 2/4 = 0.5, cov xy = 2/4 = 0.5. The determinant is
  // 0.5 - 0.25 = 0.25 and the inverse is 4 * [[0.5, -0.5], [-0.5, 1]] = [[2, -2], [-2, 4]].
  EXPECT_NEAR(smp->determinants[1], 0.5 * 1 - 0.25, 1e-12);  // [[1, .5], [.5, .5]]
  EXPECT_NEAR(Inv(*smp, 1, 0, 0), 2, 1e-6);
  EXPECT_NEAR(Inv(*smp, 1, 0, 1), -2, 1e-6);
  EXPECT_NEAR(Inv(*smp, 1, 1, 1), 4, 1e-6);
}

TEST(ClassStatistics, CrispMembershipsGiveTheSameStatistics) {
  TempDir dir;
  const std::string text = Table(2, 2, {{0, 0, 1}, {3, 1, 2}, {2, 0, 1}, {0, 3, 1}, {5, 4, 2},
                                        {9, 2, 2}, {1, 1, 1}, {6, 7, 2}});
  Smp crisp = Loaded(dir, text);
  Smp fuzzy = Loaded(dir, text);
  ASSERT_EQ(CalcStatSmp(crisp.get()), kOk);
  // The class column of the FUZ rows is not read; CR LF and blank lines are accepted.
  WriteFile(dir / "M.fuz",
            "    1   1.000   0.000   2 \r\n    2   0.000   1.000   1 \n\n    3   1.000   0.000   1 \n"
            "    4   1.000   0.000   1 \n    5   0   1   2\n    6 0 1 2\n    7 1 0 1\n    8 0 1 2\n");
  ASSERT_EQ(CalcStatFuz(fuzzy.get(), (dir / "M.fuz").c_str()), kOk);
  EXPECT_EQ(fuzzy->stats_done, 2);
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    // Exact equality: one-hot memberships feed FitAll the same weights as the crisp classes.
    EXPECT_EQ(crisp->determinants[k], fuzzy->determinants[k]);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Mean(*crisp, k, i), Mean(*fuzzy, k, i));
      for (int j = 0; j < 2; ++j) EXPECT_EQ(Inv(*crisp, k, i, j), Inv(*fuzzy, k, i, j));
    }
  }
}

TEST(ClassStatistics, FuzFilesThatDoNotFitTheTable) {
  TempDir dir;
  Smp smp = Loaded(dir, Table(2, 1, {{0, 1}, {1, 1}, {5, 2}, {6, 2}}));
  struct Case {
    const char* what;
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"fewer rows", "1 1 0 1\n2 1 0 1\n3 0 1 2\n", kErrReadFileData},
      {"more rows", "1 1 0 1\n2 1 0 1\n3 0 1 2\n4 0 1 2\n5 0 1 2\n", kErrReadFileData},
      {"three classes", "1 1 0 0 1\n2 1 0 0 1\n3 0 1 0 2\n4 0 1 0 2\n", kErrReadFileData},
      {"a membership missing", "1 1 0 1\n2 1 1\n3 0 1 2\n4 0 1 2\n", kErrReadFileData},
      {"negative membership", "1 1 0 1\n2 1 -0.5 1\n3 0 1 2\n4 0 1 2\n", kErrReadFileData},
      {"not a number", "1 1 0 1\n2 1 x 1\n3 0 1 2\n4 0 1 2\n", kErrReadFileData},
      {"no file", nullptr, kErrOpenFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "T.fuz";
    // The file is removed before each case, so "no file" cannot find the previous case's file.
    RemoveFile(path);
    if (c.text) WriteFile(path, c.text);
    EXPECT_EQ(CalcStatFuz(smp.get(), path.c_str()), c.code);
    // Every refused FUZ leaves no statistics marked done.
    EXPECT_EQ(smp->stats_done, 0);
  }
}

TEST(ClassStatistics, RefusedTablesAndClasses) {
  TempDir dir;
  std::vector<std::vector<double>> wide_row(1, std::vector<double>(22, 1.0));
  struct Case {
    const char* what;
    std::string text;
    int load, stats;
  };
  const Case cases[] = {
      {"collinear class", Table(1, 2, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}), kOk, kErrSingularMatrix},
      {"fewer members than M + 1", Table(2, 2, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {5, 5, 2}, {6, 5, 2}}),
       kOk, kErrSingularMatrix},
      {"constant value", Table(1, 1, {{4, 1}, {4, 1}, {4, 1}}), kOk, kErrSingularMatrix},
      {"tiny beside the scale", Table(1, 2, {{0, 0, 1}, {1e6, 0, 1}, {0, 1e-4, 1}, {1e6, 1e-4, 1}}), kOk,
       kErrSingularMatrix},
      {"class beyond K", Table(1, 1, {{0, 1}, {1, 1}, {2, 1}, {7, 2}}), kOk, kErrRange},
      {"class 0", Table(1, 1, {{0, 1}, {1, 1}, {2, 1}, {7, 0}}), kOk, kErrRange},
      {"no classes", Table(0, 1, {{0, 1}}), kOk, kErrRange},
      {"no values", Table(1, 0, {{1}, {1}}), kOk, kErrCharacteristicsNumber},
      {"21 classes", Table(21, 1, {{0, 1}}), kErrTooManyClasses, kErrRange},
      {"21 values", Table(1, 21, {}), kErrCharacteristicsNumber, kErrRange},
      {"class not an integer", Table(1, 1, {{0, 1.5}}), kErrReadFileData, kErrRange},
      {"negative K", Table(-1, 1, {{0, 1}}), kErrReadFileData, kErrRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "R.SMP", c.text);
    Smp smp(IniSmp());
    EXPECT_EQ(LoadSmp(smp.get(), (dir / "R.SMP").c_str()), c.load);
    EXPECT_EQ(CalcStatSmp(smp.get()), c.stats);
    EXPECT_EQ(smp->stats_done, 0);
  }
}

TEST(SmpRecordLoad, ClassesOutsideKAreCountedNowhereAndReloadReplaces) {
  TempDir dir;
  // K = 2 with classes 1, 2, 2, 3, -1: sizes 1 and 2, nothing counted for 3, yet the 3 stays in
  // sample_classes.
  Smp smp = Loaded(dir, Table(2, 1, {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, -1}}));
  EXPECT_EQ(smp->sample_count, 5);
  EXPECT_EQ(smp->class_sizes[0], 1);
  EXPECT_EQ(smp->class_sizes[1], 2);
  EXPECT_EQ(smp->class_sizes[2], 0);
  EXPECT_EQ(smp->sample_classes[3], 3);
  EXPECT_STREQ(smp->label, "MODA");
  EXPECT_STREQ(smp->sensor, "TM");
  EXPECT_EQ(smp->Delta, 5);
  EXPECT_FLOAT_EQ(smp->Tasa, 20);
  // A second load releases the first table (the leak checker sees it) and replaces it.
  WriteFile(dir / "B.SMP", Table(1, 3, {{7, 8, 9, 1}}));
  ASSERT_EQ(LoadSmp(smp.get(), (dir / "B.SMP").c_str()), kOk);
  EXPECT_EQ(smp->sample_count, 1);
  EXPECT_EQ(smp->value_count, 3);
  // Zero because the reload cleared the whole record before counting one row of class 1.
  EXPECT_EQ(smp->class_sizes[1], 0);
  EXPECT_EQ(smp->sample_values[2], 9);
  // A failed load leaves the record empty, not holding the previous table.
  EXPECT_EQ(LoadSmp(smp.get(), (dir / "NONE.SMP").c_str()), kErrOpenFile);
  EXPECT_EQ(smp->loaded, 0);
  EXPECT_EQ(smp->sample_values, nullptr);
  // The emptied record no longer counts as loaded.
  EXPECT_EQ(CalcStatSmp(smp.get()), kErrRange);
  EXPECT_EQ(FreeMemSmp(nullptr), kOk);
}

TEST(ClusterKmeans, SeparatesTwoGroupsWhateverTheirOrder) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<double> values;
    int classes;
    std::vector<int> expected;
  };
  // Classes are numbered in the order their groups first appear among the rows: in the interleaved
  // case 101 comes first and gets class 1.
  const Case cases[] = {
      {"low values first", {0, 1, 2, 100, 101, 102}, 2, {1, 1, 1, 2, 2, 2}},
      {"high values first, interleaved", {101, 0, 102, 1, 100, 2}, 2, {1, 2, 1, 2, 1, 2}},
      {"three groups", {0, 50, 1, 100, 51, 101}, 3, {1, 2, 1, 3, 2, 3}},
      {"one class", {0, 1, 100}, 1, {1, 1, 1}},
      {"more classes than distinct samples", {5, 5, 5}, 3, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<double>> rows;
    for (double v : c.values) rows.push_back({v, 1});
    WriteFile(dir / "K.SMP", Table(1, 1, rows));
    ASSERT_EQ(ClusterKmeans((dir / "K.SMP").c_str(), (dir / "KOUT.SMP").c_str(), c.classes), kOk);
    SmpTable out;
    ASSERT_EQ(ReadSmpTable(dir / "KOUT.SMP", out), kOk);
    EXPECT_EQ(out.classes, c.classes);
    EXPECT_EQ(out.label, "MODA");
    EXPECT_EQ(out.rate_text, "20.00");
    std::vector<int> got;
    for (double cls : out.class_column) got.push_back(static_cast<int>(cls));
    EXPECT_EQ(got, c.expected);
    // The values are written back unchanged; only the class column changes.
    for (std::size_t r = 0; r < c.values.size(); ++r) EXPECT_EQ(out.data[r], c.values[r]);
  }
  EXPECT_EQ(ReadFile(dir / "KOUT.SMP"),
            "MODA TM\n   5 20.00\n    3    1    3\n     1            5    1\n     2            5    1\n"
            "     3            5    1\n");
}

TEST(ClusterKmeans, RefusedArguments) {
  TempDir dir;
  WriteFile(dir / "K.SMP", Table(1, 1, {{0, 1}, {1, 1}}));
  const std::string in = dir / "K.SMP", out = dir / "O.SMP";
  // Both 0 and 20 classes are refused.
  EXPECT_EQ(ClusterKmeans(in.c_str(), out.c_str(), 0), kErrRange);
  EXPECT_EQ(ClusterKmeans(in.c_str(), out.c_str(), 20), kErrRange);
  // Writing over the input is refused as kErrOpenFile, and the input is left intact.
  EXPECT_EQ(ClusterKmeans(in.c_str(), in.c_str(), 2), kErrOpenFile);
  EXPECT_EQ(ClusterKmeans((dir / "NO.SMP").c_str(), out.c_str(), 2), kErrOpenFile);
  EXPECT_EQ(ClusterKmeans(in.c_str(), nullptr, 2), kErrFileName);
  // No refused call creates the output.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadFile(in), Table(1, 1, {{0, 1}, {1, 1}}));
}

TEST(OptiCluPer, MovesAMislabelledSampleAndWritesItsPosteriors) {
  TempDir dir;
  // Two groups in two values; sample 5 sits in group 2 but is labelled 1.
  Smp smp = Loaded(dir, Table(2, 2, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1.5, 1}, {20.5, 20.5, 1},
                                     {20, 20, 2}, {21, 20, 2}, {20, 21.5, 2}, {21, 21, 2}, {19.5, 20.5, 2}}));
  ASSERT_EQ(CalcStatSmp(smp.get()), kOk);
  test::RecordingSink sink;
  smp->progress_wnd = sink.wnd();
  const std::string fuz = dir / "OPT.fuz", out = dir / "OPT.SMP";
  ASSERT_EQ(OptiCluPer(smp.get(), fuz.c_str(), out.c_str()), kOk);
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  SmpTable t;
  ASSERT_EQ(ReadSmpTable(out, t), kOk);
  // Sample 5, (20.5, 20.5) labelled 1, ends in class 2 in the written table.
  EXPECT_EQ(t.class_column, (std::vector<double>{1, 1, 1, 1, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(smp->sample_classes[4], 1);  // the record is left as it was
  // The FUZ file: posteriors adding up to 1, read back as memberships.
  const std::string text = ReadFile(fuz);
  // Each FUZ row is id, one posterior per class, then the class assigned.
  EXPECT_EQ(text.substr(0, 26), "    1   1.000   0.000    1");
  EXPECT_NE(text.find("\n    5   0.000   1.000    2 \n"), std::string::npos);
  Smp again = Loaded(dir, ReadFile(out), "OPT2.SMP");
  // The FUZ file is accepted as memberships by CalcStatFuz on the written table.
  EXPECT_EQ(CalcStatFuz(again.get(), fuz.c_str()), kOk);
  // Without statistics, or writing over its own table, nothing is written.
  Smp bare = Loaded(dir, Table(1, 1, {{0, 1}, {1, 1}}), "BARE.SMP");
  EXPECT_EQ(OptiCluPer(bare.get(), (dir / "X.fuz").c_str(), (dir / "X.SMP").c_str()), kErrStatsNotCalculated);
  // Both the table's own file and an output equal to the FUZ path are refused, and no FUZ file is
  // left.
  EXPECT_EQ(OptiCluPer(smp.get(), (dir / "X.fuz").c_str(), (dir / "IN.SMP").c_str()), kErrOpenFile);
  EXPECT_EQ(OptiCluPer(smp.get(), out.c_str(), out.c_str()), kErrOpenFile);
  EXPECT_FALSE(std::filesystem::exists(dir / "X.fuz"));
}

TEST(OptiCluPer, CancelWritesNothing) {
  TempDir dir;
  Smp smp = Loaded(dir, Table(2, 1, {{0, 1}, {1, 1}, {2, 1}, {10, 2}, {11, 2}, {13, 2}}));
  ASSERT_EQ(CalcStatSmp(smp.get()), kOk);
  test::RecordingSink sink;
  // The sink stops at the first progress report.
  sink.stop_at_progress = 0;
  smp->progress_wnd = sink.wnd();
  EXPECT_EQ(OptiCluPer(smp.get(), (dir / "C.fuz").c_str(), (dir / "C.SMP").c_str()), kErrInterrupted);
  EXPECT_FALSE(std::filesystem::exists(dir / "C.SMP"));
  // The end message is still sent when cancelled.
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
}

TEST(ComPrinSmp, ComponentsByDecreasingVarianceWithTheirSignFixed) {
  TempDir dir;
  // Values along (-1, -1) with a small spread across: the first component is (x + y)/sqrt 2,
  // whichever sign the solver gives; the second (x - y)/sqrt 2 up to its sign rule.
  WriteFile(dir / "P.SMP", Table(3, 2, {{0, 0, 1}, {-3, -3, 2}, {-6, -6, 3}, {-1, -2, 1}, {-2, -1, 2}}));
  ASSERT_EQ(ComPrinSmp((dir / "P.SMP").c_str(), (dir / "PC.SMP").c_str(), 2), kOk);
  SmpTable t;
  ASSERT_EQ(ReadSmpTable(dir / "PC.SMP", t), kOk);
  EXPECT_EQ(t.values, 2);
  EXPECT_EQ(t.classes, 3);
  EXPECT_EQ(t.class_column, (std::vector<double>{1, 2, 3, 1, 2}));
  const double s = std::sqrt(0.5);
  // Rows lie along (1, 1), so the first component is (x + y)s: (-3, -3) gives -6s. Row (0, 0)
  // gives 0 because the projection is not centred.
  const double first[] = {0, -6 * s, -12 * s, -3 * s, -3 * s};
  for (int r = 0; r < 5; ++r) EXPECT_NEAR(t.data[r * 2], first[r], 1e-5) << r;
  // The second eigenvector is +-(1, -1)/sqrt 2: the first of the equal largest elements
  // is made positive.
  EXPECT_NEAR(t.data[3 * 2 + 1], s * (-1 + 2), 1e-5);
  ASSERT_EQ(ComPrinSmp((dir / "P.SMP").c_str(), (dir / "PC1.SMP").c_str(), 1), kOk);
  // Three components of two values is refused and writes no file.
  EXPECT_EQ(ComPrinSmp((dir / "P.SMP").c_str(), (dir / "PC3.SMP").c_str(), 3), kErrRange);
  EXPECT_EQ(ComPrinSmp((dir / "P.SMP").c_str(), (dir / "PC0.SMP").c_str(), 0), kErrRange);
  EXPECT_FALSE(std::filesystem::exists(dir / "PC3.SMP"));
}

TEST(SmpToSmpinter, ClassBoxesWithAnEmptyClassContainingNothing) {
  TempDir dir;
  // Class 1 rows give box x 4..6 and y 8..10.25. Class 2 has one row, so low equals high. Class 3
  // is empty, and the row of class 7 is ignored.
  Smp smp = Loaded(dir, Table(3, 2, {{4, 10.25, 1}, {6, 8, 1}, {5, 9, 1}, {0.0006, -3, 2}, {9, 9, 7}}));
  ASSERT_EQ(SmpToSmpinter(smp.get(), (dir / "BOX.SMP").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "BOX.SMP"),
            "MODA TM\n   5 20.00\n    6    2    3\n"
            "     1            4            6    1\n"
            "     2            8        10.25    1\n"
            "     1       0.0006       0.0006    2\n"
            "     2           -3           -3    2\n"
            "     1            1            0    3\n"
            "     2            1            0    3\n");
  EXPECT_EQ(SmpToSmpinter(smp.get(), (dir / "IN.SMP").c_str()), kErrOpenFile);
}

TEST(FileClu, WritesEveryClassModel) {
  TempDir dir;
  Smp smp = Loaded(dir, Table(1, 2, {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}, {2, 2, 1}}));
  // Without statistics nothing can be written.
  EXPECT_EQ(FileClu(smp.get(), (dir / "S.CLU").c_str()), kErrStatsNotCalculated);
  ASSERT_EQ(CalcStatSmp(smp.get()), kOk);
  ASSERT_EQ(FileClu(smp.get(), (dir / "S.CLU").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "S.CLU"),
            "CLU MODA TM\n1 2 1\nCLASE 1 4 4.000000 1.000000000e+00\nMEDIA 1 1\nCOVARIANZA\n"
            "  1.00000000e+00  0.00000000e+00\n  0.00000000e+00  1.00000000e+00\nINVERSA\n"
            "  1.00000000e+00  0.00000000e+00\n  0.00000000e+00  1.00000000e+00\n");
}

}  // namespace
}  // namespace kel
