/*
 * Exercises the Bayes classifier on class models built by Models, which gives each class a mean
 * and one variance shared by all its features. Vector cases fix the chosen class, the rejection of
 * pixels whose smallest squared distance passes the threshold for the confidence level, and the
 * per-class probabilities. Image cases check that ClasBayImg, ClasBayImgReal and ClasBayImgFuz
 * write files that agree pixel by pixel with the vector functions, with a palette built from the
 * class means. A last group requires every refusal to come before any file is created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classify_fixtures.h"
#include "kel/classify.h"
#include "kel/enhance.h"
#include "kel/errors.h"

namespace kel {
namespace {

using test::FileCount;
using test::ImageSpec;
using test::Load;
using test::MakeImage;
using test::Models;
using test::ReadFile;
using test::RecordingSink;
using test::TempDir;

TEST(Bayes, VectorCases) {
  // Three classes with unit variances, so the squared distance is the plain sum of squared
  // differences: {10,10,10} lies at 0 from class 2, and {0,0,-5} lies at 25 from class 1 and
  // further from the others.
  const auto spread = Models({{0, 0, 0}, {10, 10, 10}, {20, 20, 20}}, {1, 1, 1});
  // Two classes with the same mean and variance, so every pixel ties; the case below expects the
  // tie to go to class 2.
  const auto twins = Models({{0, 0, 0}, {0, 0, 0}}, {4, 4});
  // Each case gives the confidence level in percent, the expected return code and the expected
  // class, where 0 means rejected; -1 is never checked because failing codes skip the class test.
  struct Case {
    const char* what;
    const SmpRecord* smp;
    std::vector<int32_t> x;
    int level;
    int code;
    int cls;
  } cases[] = {
      {"mean of class 2 at 90", spread.get(), {10, 10, 10}, 90, kOk, 2},
      {"mean of class 2 at 99", spread.get(), {10, 10, 10}, 99, kOk, 2},
      {"mean of class 2 at 100", spread.get(), {10, 10, 10}, 100, kOk, 2},
      {"D2min 25 rejected at 90", spread.get(), {0, 0, -5}, 90, kOk, 0},
      {"D2min 25 rejected at 99", spread.get(), {0, 0, -5}, 99, kOk, 0},
      {"D2min 25 kept at 100", spread.get(), {0, 0, -5}, 100, kOk, 1},
      {"identical models: the higher class", twins.get(), {1, 1, 1}, 100, kOk, 2},
      {"level 95", spread.get(), {10, 10, 10}, 95, kErrPercent, -1},
      {"two features for three", spread.get(), {10, 10}, 90, kErrCharacteristicsNumber, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t cls = -1;
    double prob[KEL_SMP_CLASS_SLOTS] = {};
    // The feature count comes from the vector's own length, so the two-value case fails against a
    // record with three values per class.
    ASSERT_EQ(ClasBayVec(c.smp, c.x.data(), static_cast<int>(c.x.size()), &cls, c.level, prob), c.code);
    if (c.code != kOk) continue;
    EXPECT_EQ(cls, c.cls);
    double sum = 0;
    // Probabilities sit in slots 1 to class_count; they must add to 1 for an accepted pixel and to
    // 0 for a rejected one.
    for (int k = 1; k <= c.smp->class_count; ++k) sum += prob[k];
    EXPECT_NEAR(sum, c.cls == 0 ? 0.0 : 1.0, 1e-12);
  }
}

// One feature: class 1 has mean 0 and variance 100, class 2 mean 5 and variance 1. The expected
// numbers fit weights det^-1/2·exp(-D2/2): class 1 gives 0.1·e^-0.045 ≈ 0.0956 and class 2 gives
// e^-2 ≈ 0.1353, so class 2 wins with 0.1353/0.2309 ≈ 0.586 although class 1 is nearer.
TEST(Bayes, RejectionUsesTheSmallestDistanceOfAnyClass) {
  // Class 2's own distance is 4 (beyond 2.71), but class 1's is 0.09: accepted at 90.
  const auto smp = Models({{0}, {5}}, {100, 1});
  const float x = 3;
  int32_t cls = 0;
  double prob[3] = {};
  // ClasBayVecReal takes float features, where ClasBayVec takes int32_t ones.
  ASSERT_EQ(ClasBayVecReal(smp.get(), &x, 1, &cls, 90, prob), kOk);
  EXPECT_EQ(cls, 2);
  EXPECT_NEAR(prob[1], 0.41397, 5e-6);
  EXPECT_NEAR(prob[2], 0.58603, 5e-6);
}

TEST(Bayes, RefusedModels) {
  const int32_t x[2] = {1, 1};
  int32_t cls = 0;
  double prob[KEL_SMP_CLASS_SLOTS] = {};
  // A valid model of two classes and two features, which each case below changes in one field.
  auto smp = Models({{0, 0}, {1, 1}}, {1, 1});
  struct Case {
    const char* what;
    void (*change)(SmpRecord&);
    int code;
  } cases[] = {
      {"no classes", [](SmpRecord& s) { s.class_count = 0; }, kErrRange},
      {"20 classes", [](SmpRecord& s) { s.class_count = 20; }, kErrRange},
      {"20 values", [](SmpRecord& s) { s.value_count = 20; }, kErrRange},
      {"zero determinant", [](SmpRecord& s) { s.determinants[2] = 0; }, kErrSingularMatrix},
      {"negative determinant", [](SmpRecord& s) { s.determinants[1] = -1; }, kErrSingularMatrix},
      {"nan determinant", [](SmpRecord& s) { s.determinants[2] = std::nan(""); }, kErrSingularMatrix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Copy so that every case starts from the valid model instead of inheriting the previous
    // case's change.
    SmpRecord changed = *smp;
    c.change(changed);
    // Class counts of 0 or 20 and a value count of 20 are range errors; a zero, negative or NaN
    // determinant of any class is reported as singular.
    EXPECT_EQ(ClasBayVec(&changed, x, 2, &cls, 90, prob), c.code);
  }
  // BayesThreshold gives the rejection distance for a feature count and level; 17.28 and 36.19 are
  // the chi-square quantiles for 11 features at 90 and 19 features at 99, and 20 features at 99
  // has no entry, so it returns false.
  double t = 0;
  ASSERT_TRUE(BayesThreshold(11, 90, t));
  EXPECT_DOUBLE_EQ(t, 17.28);
  ASSERT_TRUE(BayesThreshold(19, 99, t));
  EXPECT_DOUBLE_EQ(t, 36.19);
  EXPECT_FALSE(BayesThreshold(20, 99, t));
}

// Pixel value of band b at k for the test scenes: spread over the class means.
double SceneValue(int band, int64_t k) { return static_cast<double>((k * 7 + band * 13) % 60); }

TEST(Bayes, ClassImageMatchesTheVectorsAndReloadsWithItsPalette) {
  TempDir dir;
  const std::string source = MakeImage(dir, {.columns = 9, .rows = 7, .bands = 3}, SceneValue);
  auto img = Load(source);
  // Four classes; class 4's mean runs outside 0..255, which the palette below clamps to
  // {0,55,255}.
  const auto smp = Models({{5, 10, 15}, {20, 25, 30}, {40, 45, 50}, {300, 55, -3}}, {40, 60, 50, 30});
  RecordingSink sink;
  img->progress_wnd = sink.wnd();
  const std::string out = dir / "CLASIFIC.IMX";
  ASSERT_EQ(ClasBayImg(img.get(), smp.get(), out.c_str(), 99), kOk);
  // The sink's first message is 1026 and its last 1027, bracketing the run.
  EXPECT_EQ(sink.messages.front().first, 1026u);
  EXPECT_EQ(sink.messages.back().first, 1027u);

  auto result = Load(out);
  EXPECT_STREQ(result->cab->data_type, "BYTE");
  EXPECT_NE(std::string(result->cab->description).find("IMAGEN_CLASIFICADA "), std::string::npos);
  EXPECT_EQ(HayPal(result.get()), kOk);
  Palette palette;
  // The palette and band file take the first seven characters of the output name, so CLASIFIC.IMX
  // gives CLASIFI.pal and CLASIFI1.RAW.
  ASSERT_EQ(ReadPalette(dir / "CLASIFI.pal", palette), kOk);
  // Entry 0, for rejected pixels, is black; entry k holds class k's means of features 3, 2 and 1
  // as red, green and blue, so {5,10,15} becomes {15,10,5}; entries past the last class stay
  // black.
  const std::array<uint8_t, 3> expected[] = {{0, 0, 0}, {15, 10, 5}, {30, 25, 20}, {50, 45, 40}, {0, 55, 255}, {0, 0, 0}};
  for (int e = 0; e < 6; ++e) EXPECT_EQ(palette.entries[e], expected[e]) << e;
  EXPECT_EQ(palette.entries[255], (std::array<uint8_t, 3>{0, 0, 0}));

  const std::string bytes = ReadFile(dir / "CLASIFI1.RAW");
  // One byte per pixel: 9 columns by 7 rows.
  ASSERT_EQ(bytes.size(), 63u);
  int classified = 0;
  for (int64_t k = 0; k < 63; ++k) {
    // SceneValue numbers bands from 1, in feature order.
    const int32_t x[3] = {static_cast<int32_t>(SceneValue(1, k)), static_cast<int32_t>(SceneValue(2, k)),
                          static_cast<int32_t>(SceneValue(3, k))};
    int32_t cls = 0;
    double prob[5];
    ASSERT_EQ(ClasBayVec(smp.get(), x, 3, &cls, 99, prob), kOk);
    // Each byte must equal the class the vector function gives for the same values at the same
    // level.
    EXPECT_EQ(static_cast<uint8_t>(bytes[static_cast<std::size_t>(k)]), cls) << k;
    classified += cls != 0;
  }
  // Some pixels are classified and some rejected, so both outcomes are covered.
  EXPECT_GT(classified, 10);
  EXPECT_LT(classified, 63);
}

// With three features the palette uses features 3, 2, 1 (shown above); with four it uses 3, 4, 2
// and with five 5, 4, 3, with 5.5 becoming 6.
TEST(Bayes, PaletteChannelsByFeatureCount) {
  const auto four = Models({{1, 2, 3, 4}}, {1});
  const auto five = Models({{1, 2, 3, 4, 5.5f}}, {1});
  EXPECT_EQ(ClassPalette(*four, 4)[1], (std::array<uint8_t, 3>{3, 4, 2}));
  EXPECT_EQ(ClassPalette(*five, 5)[1], (std::array<uint8_t, 3>{6, 4, 3}));
}

// Each image type is classified at level 100, where nothing is rejected, and split into one
// membership band per class.
TEST(Bayes, RealAndFuzzyImagesOfEveryTypeReload) {
  TempDir dir;
  const auto smp = Models({{5, 10}, {30, 30}, {50, 20}}, {80, 80, 80});
  for (const char* type : {"BYTE", "INTEGER", "REAL"}) {
    SCOPED_TRACE(type);
    // Names are S plus the type's first letter, SB, SI or SR, so the three runs write separate
    // files.
    const std::string name = std::string("S") + type[0];
    const std::string source =
        MakeImage(dir, {.name = name, .type = type, .columns = 6, .rows = 5, .bands = 2}, SceneValue);
    auto img = Load(source);
    const std::string real = dir / (name + "R.IMX"), fuzzy = dir / (name + "F.IMX");
    ASSERT_EQ(ClasBayImgReal(img.get(), smp.get(), real.c_str(), 100), kOk);
    ASSERT_EQ(ClasBayImgFuz(img.get(), smp.get(), fuzzy.c_str()), kOk);
    auto classes = Load(real);
    EXPECT_STREQ(classes->cab->data_type, "BYTE");
    EXPECT_NE(std::string(classes->cab->description).find("IMAGEN_BINARIA"), std::string::npos);
    auto memberships = Load(fuzzy);
    ASSERT_EQ(memberships->cab->band_count, 3);
    EXPECT_STREQ(memberships->cab->data_type, "BYTE");
    const std::string c = ReadFile(dir / (name + "R1.RAW"));
    std::string m[3];
    for (int b = 0; b < 3; ++b) m[b] = ReadFile(dir / (name + "F" + std::to_string(b + 1) + ".RAW"));
    for (std::size_t k = 0; k < 30; ++k) {
      // Memberships are bytes scaled so a pixel's three add to 255, losing at most 2 to rounding.
      const int sum = static_cast<uint8_t>(m[0][k]) + static_cast<uint8_t>(m[1][k]) + static_cast<uint8_t>(m[2][k]);
      EXPECT_LE(sum, 255);
      EXPECT_GE(sum, 253);
      // The largest membership is the class band's class.
      const int cls = static_cast<uint8_t>(c[k]);
      // Level 100 rejects nothing, so every class byte is at least 1 and can index m.
      ASSERT_GE(cls, 1);
      for (int b = 0; b < 3; ++b) EXPECT_GE(static_cast<uint8_t>(m[cls - 1][k]), static_cast<uint8_t>(m[b][k]));
    }
  }
}

TEST(Bayes, ImageChecksComeBeforeAnyFile) {
  TempDir dir;
  const std::string source = MakeImage(dir, {.columns = 4, .rows = 3, .bands = 3}, SceneValue);
  const std::string integer =
      MakeImage(dir, {.name = "INT", .type = "INTEGER", .columns = 4, .rows = 3, .bands = 3}, SceneValue);
  auto img = Load(source);
  auto wide = Load(integer);
  const auto good = Models({{5, 10, 15}, {20, 25, 30}}, {40, 60});
  auto singular = Models({{5, 10, 15}, {20, 25, 30}}, {40, 60});
  singular->determinants[2] = 0;
  const auto two = Models({{5, 10}, {20, 25}}, {40, 60});
  const std::string out = dir / "OUT.IMX";
  const std::size_t before = FileCount(dir.path());
  // ClasBayImg refuses an INTEGER image, while ClasBayImgReal accepts one and fails here only on
  // the feature count; scene.imx differs from the source only in letter case and still counts as
  // the input.
  struct Case {
    const char* what;
    int (*run)(ImgRecord*, const SmpRecord*, const char*, int);
    ImgRecord* img;
    const SmpRecord* smp;
    std::string path;
    int level;
    int code;
  } cases[] = {
      {"level 95", ClasBayImg, img.get(), good.get(), out, 95, kErrPercent},
      {"level 95, any type", ClasBayImgReal, img.get(), good.get(), out, 95, kErrPercent},
      {"INTEGER image", ClasBayImg, wide.get(), good.get(), out, 99, kErrTypeNotAllowed},
      {"singular class", ClasBayImg, img.get(), singular.get(), out, 99, kErrSingularMatrix},
      {"singular class, any type", ClasBayImgReal, img.get(), singular.get(), out, 99, kErrSingularMatrix},
      {"two features for three bands", ClasBayImg, img.get(), two.get(), out, 99, kErrCharacteristicsNumber},
      {"two features, any type", ClasBayImgReal, wide.get(), two.get(), out, 99, kErrCharacteristicsNumber},
      {"output is the input", ClasBayImg, img.get(), good.get(), source, 99, kErrOpenBandWrite},
      {"output is the input in other case", ClasBayImgReal, img.get(), good.get(), dir / "scene.imx", 99, kErrOpenBandWrite},
      {"bad name", ClasBayImg, img.get(), good.get(), dir / "OUT.TXT", 99, kErrFileName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink sink;
    c.img->progress_wnd = sink.wnd();
    EXPECT_EQ(c.run(c.img, c.smp, c.path.c_str(), c.level), c.code);
    // A refused call must leave the directory's file count unchanged, and if it reported progress
    // it sent 1026 exactly once and ended with 1027.
    EXPECT_EQ(FileCount(dir.path()), before);
    if (!sink.messages.empty()) {
      EXPECT_EQ(sink.messages.back().first, 1027u);
      EXPECT_EQ(sink.CountOf(1026), 1);
    }
  }
  // The sinks were local to the loop and are gone, so the images must stop pointing at them before
  // further calls.
  img->progress_wnd = wide->progress_wnd = nullptr;
  // The membership function checks determinants as well.
  EXPECT_EQ(ClasBayImgFuz(img.get(), singular.get(), out.c_str()), kErrSingularMatrix);
  DescargaImg(img.get());
  // After DescargaImg unloads the image, the call answers kErrImgNotLoaded and still writes
  // nothing.
  EXPECT_EQ(ClasBayImgReal(img.get(), good.get(), out.c_str(), 99), kErrImgNotLoaded);
  EXPECT_EQ(FileCount(dir.path()), before);
}

}  // namespace
}  // namespace kel
