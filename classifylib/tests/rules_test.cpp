/*
 * Tests rule-based pixel operations driven by tables built with the Rules fixture: comparisons,
 * intervals, boxes, AND/OR, linear combinations, weighted indices, calibration and reflectance.
 * Each vector function is checked on hand-worked numbers, then each image function must write
 * bands equal to its vector function on every pixel and reload with the right band count and data
 * type. Malformed tables and types must be refused without creating any file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "classify_fixtures.h"
#include "kel/classify.h"
#include "kel/errors.h"
#include "kel/text.h"

namespace kel {
namespace {

using test::FileCount;
using test::FloatAt;
using test::Load;
using test::MakeImage;
using test::ReadFile;
using test::RecordingSink;
using test::Rules;
using test::TempDir;

TEST(Rules, VectorCases) {
  // Rule tables: rows of (leading integer, values..., class column).
  const Rules greater(1, 3, {{1, 100, 1}}), less(1, 3, {{1, 100, 2}}), equal(1, 3, {{1, 100, 3}});
  // Interval row (band, low, high): both ends are inclusive, as 50 and 60 give 1 and 60.5 gives 0.
  const Rules interval(2, 1, {{1, 50, 60, 0}});
  // Box rows are (band, low, high, class). Class 2 has two rows for band 1, so either interval
  // passes that band and {92,25} is class 2; {27,28} lies in classes 2 and 3 and goes to class 2;
  // {5,25} passes class 1 on band 1 only and gets 0.
  const Rules boxes(2, 3, {{1, 0, 10, 1}, {2, 0, 10, 1}, {1, 20, 30, 2}, {2, 20, 30, 2},
                           {1, 25, 40, 3}, {2, 25, 40, 3}, {1, 90, 95, 2}});
  struct Case {
    const char* what;
    const SmpRecord* smp;
    int (*rule)(const SmpRecord*, const float*, int32_t*);
    float v;
    int32_t expected;
  } cases[] = {
      {"100 > 100", greater.get(), ClasCompareVec, 100, 0},
      {"100 < 100", less.get(), ClasCompareVec, 100, 0},
      {"100 = 100", equal.get(), ClasCompareVec, 100, 1},
      {"101 > 100", greater.get(), ClasCompareVec, 101, 1},
      {"50 in [50, 60]", interval.get(), ClasIntervalVec, 50, 1},
      {"60 in [50, 60]", interval.get(), ClasIntervalVec, 60, 1},
      {"60.5 in [50, 60]", interval.get(), ClasIntervalVec, 60.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t out = -1;
    ASSERT_EQ(c.rule(c.smp, &c.v, &out), kOk);
    EXPECT_EQ(out, c.expected);
  }
  struct BoxCase {
    float x[2];
    int32_t cls;
  } box_cases[] = {{{27, 28}, 2}, {{35, 35}, 3}, {{5, 5}, 1}, {{92, 25}, 2}, {{50, 50}, 0}, {{5, 25}, 0}};
  for (const auto& c : box_cases) {
    int32_t cls = -1;
    ASSERT_EQ(ClasParaleVec(boxes.get(), c.x, 2, &cls), kOk);
    EXPECT_EQ(cls, c.cls) << c.x[0] << " " << c.x[1];
  }
  // BoolVec type 1 is AND and type 2 OR over nonzero values; -1 counts as true.
  const int32_t some[3] = {3, 0, 7}, all[3] = {3, -1, 7};
  int32_t result = -1;
  struct BoolCase {
    const int32_t* values;
    int type;
    int32_t result;
  } bool_cases[] = {{some, 1, 0}, {some, 2, 1}, {all, 1, 1}};
  for (const auto& c : bool_cases) {
    ASSERT_EQ(BoolVec(c.values, 3, &result, c.type), kOk);
    EXPECT_EQ(result, c.result);
  }
  // Type 3 returns kOk and leaves the result at 9.
  result = 9;
  ASSERT_EQ(BoolVec(some, 3, &result, 3), kOk);
  EXPECT_EQ(result, 9);
}

TEST(Rules, TransformVectors) {
  const float x[2] = {4, 6};
  const float y[3] = {10, 20, 30};
  float out[2] = {};
  // Linear combination row: one weight per input, then a constant: 0.5·4 + 0.5·6 + 10 = 15.
  const Rules combination(3, 1, {{1, 0.5f, 0.5f, 10, 0}});
  ASSERT_EQ(ClasTralinVec(combination.get(), x, out), kOk);
  EXPECT_FLOAT_EQ(out[0], 15);
  // Index: a weighted mean, (1·10 + 1·20 + 2·30) / (1 + 1 + 2) = 22.5.
  const Rules mean(3, 1, {{1, 1, 1, 2, 0}});
  ASSERT_EQ(ClasIndexoverVec(mean.get(), y, out), kOk);
  EXPECT_FLOAT_EQ(out[0], 22.5f);
  // Calibration rows are (band, gain, offset): 2·4 + 1 = 9 and 0.5·6 - 1 = 2.
  const Rules gains(2, 1, {{1, 2, 1, 0}, {2, 0.5f, -1, 0}});
  ASSERT_EQ(ClasCalibrVec(gains.get(), x, out), kOk);
  EXPECT_FLOAT_EQ(out[0], 9);
  EXPECT_FLOAT_EQ(out[1], 2);
  Rules sun(2, 1, {{1, 1, 0, 0}});
  // Reflectance reads Tasa and Delta from the record; with 60 and 100, the value 100 maps to about
  // 0.31894.
  sun.smp->Tasa = 60;
  sun.smp->Delta = 100;
  const float hundred = 100;
  ASSERT_EQ(ClasReflecVec(sun.get(), &hundred, out), kOk);
  EXPECT_NEAR(out[0], 0.31894, 1e-5);
  // Tasa 91 or -1 and Delta 366 or -1 are each out of range.
  for (auto [tasa, delta] : {std::pair{91.0f, 100}, {-1.0f, 100}, {60.0f, 366}, {60.0f, -1}}) {
    sun.smp->Tasa = tasa;
    sun.smp->Delta = delta;
    EXPECT_EQ(ClasReflecVec(sun.get(), &hundred, out), kErrRange) << tasa << " " << delta;
  }
}

// Band b of pixel k for the rule scenes.
double RuleValue(int band, int64_t k) { return static_cast<double>((k * 11 + band * 29) % 101); }

TEST(Rules, ImagesMatchTheirVectorsAndReload) {
  TempDir dir;
  // 8 columns by 5 rows.
  const int pixels = 8 * 5;
  const std::string source = MakeImage(dir, {.columns = 8, .rows = 5, .bands = 3}, RuleValue);
  auto img = Load(source);
  // One compare row per band, giving three output bands.
  const Rules compare(1, 3, {{1, 50, 1}, {3, 30, 2}, {2, 40, 3}});
  // Two interval rows, both on band 2, give two output bands.
  const Rules interval(2, 1, {{2, 20, 60, 0}, {2, 50, 90, 0}});
  // Both classes have a row for each of the three bands; a class lacking one is refused below.
  const Rules boxes(2, 2, {{1, 0, 50, 1}, {2, 0, 100, 1}, {3, 0, 50, 1},
                           {1, 40, 100, 2}, {2, 30, 100, 2}, {3, 0, 100, 2}});
  // Three weights and a constant per row; two rows give two REAL bands.
  const Rules combination(4, 1, {{1, 0.5f, 0.25f, -1, 3, 0}, {2, 1, 1, 1, 0, 0}});
  const Rules mean(3, 1, {{1, 1, 1, 2, 0}});
  const Rules gains(2, 1, {{1, 2, 1, 0}, {2, 0.5f, 0, 0}, {3, 1, -5, 0}});
  Rules sun(2, 1, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 2, 1, 0}});
  // Only Tasa is set here; Delta keeps the record's default.
  sun.smp->Tasa = 60;

  // The type argument picks the operation: ClasCompareImg 1 compare, 2 interval; ClasBoolImg 1
  // AND, 2 OR; ClasTralinIndexImg 1 combination, 2 index, 3 calibration, 4 reflectance. BYTE
  // outputs hold classes or 0/1, REAL outputs floats.
  struct Case {
    const char* name;
    int bands;
    const char* type;
    std::function<int(const char*)> run;
    std::function<float(const float* x, int band)> expected;
  } cases[] = {
      {"CMP", 3, "BYTE", [&](const char* p) { return ClasCompareImg(img.get(), compare.get(), p, 1); },
       [&](const float* x, int b) { int32_t o[3]; ClasCompareVec(compare.get(), x, o); return float(o[b]); }},
      {"INT", 2, "BYTE", [&](const char* p) { return ClasCompareImg(img.get(), interval.get(), p, 2); },
       [&](const float* x, int b) { int32_t o[2]; ClasIntervalVec(interval.get(), x, o); return float(o[b]); }},
      {"AND", 1, "BYTE", [&](const char* p) { return ClasBoolImg(img.get(), p, 1); },
       [&](const float* x, int) { return float(x[0] != 0 && x[1] != 0 && x[2] != 0); }},
      {"OR", 1, "BYTE", [&](const char* p) { return ClasBoolImg(img.get(), p, 2); },
       [&](const float* x, int) { return float(x[0] != 0 || x[1] != 0 || x[2] != 0); }},
      {"BOX", 1, "BYTE", [&](const char* p) { return ClasParaleImg(img.get(), boxes.get(), p); },
       [&](const float* x, int) { int32_t c; ClasParaleVec(boxes.get(), x, 3, &c); return float(c); }},
      {"LIN", 2, "REAL", [&](const char* p) { return ClasTralinIndexImg(img.get(), combination.get(), p, 1); },
       [&](const float* x, int b) { float o[2]; ClasTralinVec(combination.get(), x, o); return o[b]; }},
      {"MEAN", 1, "REAL", [&](const char* p) { return ClasTralinIndexImg(img.get(), mean.get(), p, 2); },
       [&](const float* x, int) { return (x[0] + x[1] + 2 * x[2]) / 4; }},
      {"RAD", 3, "REAL", [&](const char* p) { return ClasTralinIndexImg(img.get(), gains.get(), p, 3); },
       [&](const float* x, int b) { float o[3]; ClasCalibrVec(gains.get(), x, o); return o[b]; }},
      {"REF", 3, "REAL", [&](const char* p) { return ClasTralinIndexImg(img.get(), sun.get(), p, 4); },
       [&](const float* x, int b) { float o[3]; ClasReflecVec(sun.get(), x, o); return o[b]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    img->progress_wnd = sink.wnd();
    const std::string out = dir / (std::string(c.name) + ".IMX");
    ASSERT_EQ(c.run(out.c_str()), kOk);
    EXPECT_EQ(sink.messages.back().first, 1027u);
    auto result = Load(out);
    ASSERT_EQ(result->cab->band_count, c.bands);
    EXPECT_STREQ(result->cab->data_type, c.type);
    // Every rule output image carries sensor SNDEF.
    EXPECT_STREQ(result->cab->sensor, "SNDEF");
    for (int b = 0; b < c.bands; ++b) {
      const std::string bytes = ReadFile(dir / (std::string(c.name) + std::to_string(b + 1) + ".RAW"));
      for (int k = 0; k < pixels; ++k) {
        const float x[3] = {float(RuleValue(1, k)), float(RuleValue(2, k)), float(RuleValue(3, k))};
        // REAL bands are read as floats, BYTE bands as unsigned bytes.
        const float got = std::strcmp(c.type, "REAL") == 0 ? FloatAt(bytes, k)
                                                           : float(static_cast<uint8_t>(bytes[k]));
        EXPECT_FLOAT_EQ(got, c.expected(x, b)) << "band " << b + 1 << " pixel " << k;
      }
    }
  }
}

TEST(Rules, RealValuesBelowOneAreZeroForAndOr) {
  TempDir dir;
  // -0.99 reads as false while -2.0, 1.0 and 1.5 read as true and NaN as false, so truth goes by
  // the value's magnitude reaching 1.
  const float values[4][2] = {{0.5f, 0.9f}, {-0.99f, 1.0f}, {1.5f, -2.0f}, {NAN, 3.0f}};
  const std::string source = MakeImage(dir, {.type = "REAL", .columns = 4, .rows = 1, .bands = 2},
                                       [&](int b, int64_t k) { return values[k][b - 1]; });
  auto img = Load(source);
  ASSERT_EQ(ClasBoolImg(img.get(), (dir / "AND.IMX").c_str(), 1), kOk);
  ASSERT_EQ(ClasBoolImg(img.get(), (dir / "OR.IMX").c_str(), 2), kOk);
  EXPECT_EQ(ReadFile(dir / "AND1.RAW"), std::string("\0\0\1\0", 4));
  EXPECT_EQ(ReadFile(dir / "OR1.RAW"), std::string("\0\1\1\1", 4));
}

TEST(Rules, RefusedTablesWriteNothing) {
  TempDir dir;
  const std::string source = MakeImage(dir, {.columns = 4, .rows = 3, .bands = 3}, RuleValue);
  auto img = Load(source);
  const std::string out = dir / "OUT.IMX";
  // A compare table with class count 2 is refused, where 3 is accepted above.
  const Rules two_classes(1, 2, {{1, 5, 1}});
  // Four rows for a three-band image.
  const Rules four_rows(1, 3, {{1, 5, 1}, {2, 5, 1}, {3, 5, 1}, {1, 5, 1}});
  // Operator 4 lies outside 1 to 3.
  const Rules operator4(1, 3, {{1, 5, 4}});
  // Band 4 on a three-band image.
  const Rules band4(2, 1, {{4, 5, 6, 0}});
  const Rules compare(1, 3, {{1, 5, 1}});
  const Rules box_missing_band(2, 2, {{1, 0, 9, 1}, {2, 0, 9, 1}, {3, 0, 9, 1}, {1, 0, 9, 2}, {2, 0, 9, 2}});
  // Index weights adding to 0, or any negative weight, are refused.
  const Rules zero_weights(3, 1, {{1, 0, 0, 0, 0}});
  const Rules negative_weight(3, 1, {{1, 1, -1, 2, 0}});
  // A combination on three bands needs four values, three weights and a constant; three gives
  // kErrCharacteristicsNumber.
  const Rules short_combination(3, 1, {{1, 1, 1, 1, 0}});
  const Rules gains(2, 1, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}});
  Rules late_sun(2, 1, {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}});
  // Tasa 95 is beyond 90.
  late_sun.smp->Tasa = 95;
  struct Case {
    const char* what;
    std::function<int()> run;
    int code;
  } cases[] = {
      {"compare with 2 classes", [&] { return ClasCompareImg(img.get(), two_classes.get(), out.c_str(), 1); }, kErrRange},
      {"4 rows on 3 bands", [&] { return ClasCompareImg(img.get(), four_rows.get(), out.c_str(), 1); }, kErrRange},
      {"operator 4", [&] { return ClasCompareImg(img.get(), operator4.get(), out.c_str(), 1); }, kErrRange},
      {"band 4 of 3", [&] { return ClasCompareImg(img.get(), band4.get(), out.c_str(), 2); }, kErrRange},
      {"compare type 3", [&] { return ClasCompareImg(img.get(), compare.get(), out.c_str(), 3); }, kErrRange},
      {"bool type 0", [&] { return ClasBoolImg(img.get(), out.c_str(), 0); }, kErrRange},
      {"box class without band 3", [&] { return ClasParaleImg(img.get(), box_missing_band.get(), out.c_str()); }, kErrRange},
      {"weights adding to 0", [&] { return ClasTralinIndexImg(img.get(), zero_weights.get(), out.c_str(), 2); }, kErrRange},
      {"negative weight", [&] { return ClasTralinIndexImg(img.get(), negative_weight.get(), out.c_str(), 2); }, kErrRange},
      {"combination without constant", [&] { return ClasTralinIndexImg(img.get(), short_combination.get(), out.c_str(), 1); }, kErrCharacteristicsNumber},
      {"transform type 5", [&] { return ClasTralinIndexImg(img.get(), gains.get(), out.c_str(), 5); }, kErrRange},
      {"sun beyond 90", [&] { return ClasTralinIndexImg(img.get(), late_sun.get(), out.c_str(), 4); }, kErrRange},
      {"output is the input", [&] { return ClasTralinIndexImg(img.get(), gains.get(), source.c_str(), 3); }, kErrOpenBandWrite},
  };
  // Taken after the source exists, so any file a refused call creates shows up.
  const std::size_t before = FileCount(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), c.code);
    EXPECT_EQ(FileCount(dir.path()), before);
  }
}

TEST(Rules, ReflectanceExistsForSixBands) {
  TempDir dir;
  const std::string source = MakeImage(dir, {.columns = 2, .rows = 2, .bands = 7}, RuleValue);
  auto img = Load(source);
  std::vector<std::vector<float>> rows;
  for (int b = 1; b <= 7; ++b) rows.push_back({float(b), 1, 0, 0});
  Rules seven(2, 1, rows);
  seven.smp->Tasa = 30;
  // Reflectance refuses a seven-band image with kErrBandCount, while calibration with the same
  // table succeeds.
  EXPECT_EQ(ClasTralinIndexImg(img.get(), seven.get(), (dir / "R.IMX").c_str(), 4), kErrBandCount);
  EXPECT_EQ(ClasTralinIndexImg(img.get(), seven.get(), (dir / "R.IMX").c_str(), 3), kOk);
}

}  // namespace
}  // namespace kel
