/*
 * Tests classification by a layered network read from a text W file: SetMemWBak loads it,
 * ClasBakVec classifies one vector, and ClasBakImg and ClasBakFuzImg write a class image and one
 * membership band per output. Image results must match the vector function applied to pixel bytes
 * divided by 255. Every refused parameter, network or file name must leave the directory as it
 * was.
 */
#include <gtest/gtest.h>

#include <string>

#include "classify_fixtures.h"
#include "kel/classify.h"
#include "kel/errors.h"
#include "kel/network.h"
#include "kel/text.h"

namespace kel {
namespace {

using test::FileCount;
using test::Load;
using test::MakeImage;
using test::ReadFile;
using test::RecordingSink;
using test::TempDir;
using test::WriteFile;

// Lets unique_ptr release a network loaded by SetMemWBak through FreeMemBak.
struct BakDeleter {
  void operator()(BakRecord* b) const { FreeMemBak(b); }
};

// Byte values 0 to 255 per band, with bands numbered from 1.
double Pixel(int band, int64_t k) { return static_cast<double>((k * 37 + band * 91) % 256); }

// A 3-input, 4-hidden, 3-output network.
const char* kNetwork =
    "3\n3 4 3\n1 0 0.5\n"
    " 2.0 -1.0  0.5\n-1.5  2.5 -0.5\n 0.3  0.3  0.3\n-2.0 -2.0  3.0\n\n"
    " 1.5 -2.0  0.5  1.0\n-1.0  2.0 -1.0  0.5\n 0.2  0.1  1.0 -1.0\n";

TEST(NetworkImages, ClassAndMembershipImagesMatchTheNetwork) {
  TempDir dir;
  WriteFile(dir / "N.w", kNetwork);
  const std::string source = MakeImage(dir, {.columns = 16, .rows = 9, .bands = 3}, Pixel);
  auto img = Load(source);
  RecordingSink sink;
  img->progress_wnd = sink.wnd();
  // MinSalida and MinDiferencia are both 0.1; the refusal cases show 0.05 for the first and values
  // above 1 for the second are rejected.
  ASSERT_EQ(ClasBakImg(img.get(), (dir / "N.w").c_str(), (dir / "NC.IMX").c_str(), 0.1, 0.1), kOk);
  EXPECT_EQ(sink.messages.back().first, 1027u);
  ASSERT_EQ(ClasBakFuzImg(img.get(), (dir / "N.w").c_str(), (dir / "NF.IMX").c_str()), kOk);
  auto classes = Load(dir / "NC.IMX");
  auto memberships = Load(dir / "NF.IMX");
  ASSERT_EQ(memberships->cab->band_count, 3);
  EXPECT_STREQ(memberships->cab->data_type, "BYTE");

  // Loads the same network for the vector comparison; a null result fails the test.
  std::unique_ptr<BakRecord, BakDeleter> bak(SetMemWBak((dir / "N.w").c_str()));
  ASSERT_TRUE(bak);
  const std::string c = ReadFile(dir / "NC1.RAW");
  std::string m[3];
  for (int b = 0; b < 3; ++b) m[b] = ReadFile(dir / ("NF" + std::to_string(b + 1) + ".RAW"));
  int zeros = 0;
  for (std::size_t k = 0; k < 144; ++k) {
    // The vector path gets each pixel scaled to 0..1, so the image path must scale its bytes the
    // same way for the classes to match.
    const double x[3] = {Pixel(1, k) / 255, Pixel(2, k) / 255, Pixel(3, k) / 255};
    // 99 is not a class, so a result left unwritten shows as a mismatch.
    unsigned char cls = 99;
    ASSERT_EQ(ClasBakVec(bak.get(), x, 3, &cls, 0.1, 0.1), kOk);
    EXPECT_EQ(static_cast<unsigned char>(c[k]), cls) << k;
    zeros += cls == 0;
    // The three memberships add to 255, less at most 3 lost to rounding.
    const int sum = static_cast<uint8_t>(m[0][k]) + static_cast<uint8_t>(m[1][k]) + static_cast<uint8_t>(m[2][k]);
    EXPECT_LE(sum, 255);
    EXPECT_GE(sum, 252);
  }
  // Some pixels fall short of the output thresholds and get class 0, and some don't.
  EXPECT_GT(zeros, 0);
  EXPECT_LT(zeros, 144);
}

TEST(NetworkImages, SaturatedOutputsGiveZeroMemberships) {
  TempDir dir;
  // Two layers: one input, two outputs, weight -1000 each. Pixel 255 becomes input 1 and saturates
  // both outputs, so both memberships are 0; pixel 0 gives both outputs the same value and each
  // membership is 127, half of 255 rounded down.
  WriteFile(dir / "Z.w", "2\n1 2\n0.001 0 0.5\n-1000\n-1000\n");
  const std::string source = MakeImage(dir, {.columns = 2, .rows = 1, .bands = 1},
                                       [](int, int64_t k) { return k == 0 ? 255.0 : 0.0; });
  auto img = Load(source);
  ASSERT_EQ(ClasBakFuzImg(img.get(), (dir / "Z.w").c_str(), (dir / "ZF.IMX").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "ZF1.RAW"), std::string("\0\x7f", 2));
  EXPECT_EQ(ReadFile(dir / "ZF2.RAW"), std::string("\0\x7f", 2));
}

TEST(NetworkImages, RefusedBeforeAnyFile) {
  TempDir dir;
  WriteFile(dir / "N.w", kNetwork);
  // A network with 21 output nodes, refused as too many classes.
  std::string wide = "2\n3 21\n1 0 0.5\n";
  for (int j = 0; j < 21; ++j) wide += "0.1 0.1 0.1\n";
  WriteFile(dir / "W21.w", wide);
  // The first value of the third line is 0, the case the table labels slope divisor 0.
  WriteFile(dir / "FLAT.w", "2\n3 2\n0 0 0.5\n1 1 1\n1 1 1\n");
  const std::string three = MakeImage(dir, {.columns = 4, .rows = 2, .bands = 3}, Pixel);
  const std::string four = MakeImage(dir, {.name = "FOUR", .columns = 4, .rows = 2, .bands = 4}, Pixel);
  const std::string real = MakeImage(dir, {.name = "REAL", .type = "REAL", .columns = 4, .rows = 2, .bands = 3}, Pixel);
  auto img = Load(three);
  auto img4 = Load(four);
  auto imgr = Load(real);
  const std::string w = dir / "N.w", out = dir / "OUT.IMX";
  struct Case {
    const char* what;
    std::function<int()> run;
    int code;
  } cases[] = {
      {"MinSalida 0.05", [&] { return ClasBakImg(img.get(), w.c_str(), out.c_str(), 0.05, 0.1); }, kErrBadParameters},
      {"MinDiferencia above 1", [&] { return ClasBakImg(img.get(), w.c_str(), out.c_str(), 0.5, 1.5); }, kErrBadParameters},
      {"four bands, three inputs", [&] { return ClasBakImg(img4.get(), w.c_str(), out.c_str(), 0.5, 0.1); }, kErrNodeCount},
      {"four bands, three inputs, memberships", [&] { return ClasBakFuzImg(img4.get(), w.c_str(), out.c_str()); }, kErrNodeCount},
      {"REAL image", [&] { return ClasBakImg(imgr.get(), w.c_str(), out.c_str(), 0.5, 0.1); }, kErrTypeNotAllowed},
      {"REAL image, memberships", [&] { return ClasBakFuzImg(imgr.get(), w.c_str(), out.c_str()); }, kErrTypeNotAllowed},
      {"21 outputs", [&] { return ClasBakFuzImg(img.get(), (dir / "W21.w").c_str(), out.c_str()); }, kErrTooManyClasses},
      {"missing W file", [&] { return ClasBakImg(img.get(), (dir / "NO.w").c_str(), out.c_str(), 0.5, 0.1); }, kErrBufferMemory},
      {"slope divisor 0", [&] { return ClasBakImg(img.get(), (dir / "FLAT.w").c_str(), out.c_str(), 0.5, 0.1); }, kErrBadParameters},
      {"slope divisor 0, memberships", [&] { return ClasBakFuzImg(img.get(), (dir / "FLAT.w").c_str(), out.c_str()); }, kErrBadParameters},
      {"output is the input", [&] { return ClasBakImg(img.get(), w.c_str(), three.c_str(), 0.5, 0.1); }, kErrOpenBandWrite},
      {"bad output name", [&] { return ClasBakFuzImg(img.get(), w.c_str(), (dir / "OUT.IMG").c_str()); }, kErrFileName},
  };
  // Taken after every input is written, so any file a refused call creates shows up.
  const std::size_t before = FileCount(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), c.code);
    EXPECT_EQ(FileCount(dir.path()), before);
  }
}

}  // namespace
}  // namespace kel
