/*
 * Exercises Perspectiva on a 3 x 2 byte image whose raw rows hold 10 20 30 and 40 50 60. It checks
 * the drawn output's size, pixel order and header extent, the flat result without heights, the
 * clamping of a zero horizontal angle, and that a model holding the band's own values draws the
 * same as no model. It also checks the error code for each refused argument, outputs that coincide
 * with inputs, and a cancel at the first percentage, which must leave no output files behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kel/warp.h"
#include "warp_fixtures.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Cells of 10 x 10 units.
const Shape kSmall{.columns = 3, .rows = 2, .min_x = 0, .max_x = 30, .min_y = 0, .max_y = 20};
const std::vector<double> kSix = {10, 20, 30, 40, 50, 60};

TEST(Perspectiva, DrawsFarRowsFirstAndFillsGaps) {
  TempDir dir;
  Img img = Load(WriteImage(dir, kSmall, kSix));
  ASSERT_EQ(Perspectiva(img.get(), 1, "VOID", 1, 20, 60, 1, (dir / "P.IMX").c_str()), kOk);
  Img out = Load(dir / "P.IMX");
  ASSERT_EQ(out->cab->columns, 3);
  ASSERT_EQ(out->cab->rows, 5);
  // Five rows of three, read top first.
  EXPECT_EQ(ByteValues(ReadFile(dir / "P1.RAW")),
            (std::vector<int>{40, 40, 50, 40, 50, 60, 10, 20, 30, 10, 10, 20, 0, 0, 0}));
  const std::string header = ReadFile(dir / "P.IMX");
  EXPECT_NE(header.find("Sensor      : SNDEF \n"), std::string::npos);
  EXPECT_NE(header.find("Min.X       :        0.000 \nMax.X       :        3.503 \n"
                        "Min.Y       :       -0.889 \nMax.Y       :        4.128 \n"),
            std::string::npos)
      << header;

  // Without heights the band lies flat.
  ASSERT_EQ(Perspectiva(img.get(), 1, "void", 1, 20, 60, 0, (dir / "F.IMX").c_str()), kOk);
  Img flat = Load(dir / "F.IMX");
  ASSERT_EQ(flat->cab->columns, 3);
  ASSERT_EQ(flat->cab->rows, 2);
  // With the last argument 0 the canvas keeps the 3 x 2 size, and the model name is accepted in
  // lower case.
  EXPECT_EQ(ByteValues(ReadFile(dir / "F1.RAW")), (std::vector<int>{40, 50, 60, 10, 10, 20}));

  // A horizontal angle of 0 is drawn as 1 degree.
  ASSERT_EQ(Perspectiva(img.get(), 1, "VOID", 1, 0, 60, 1, (dir / "A.IMX").c_str()), kOk);
  ASSERT_EQ(Perspectiva(img.get(), 1, "VOID", 1, 1, 60, 1, (dir / "B.IMX").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "A1.RAW"), ReadFile(dir / "B1.RAW"));
}

TEST(Perspectiva, ModelHeightsLiftThePixels) {
  TempDir dir;
  Img img = Load(WriteImage(dir, kSmall, kSix));
  // A REAL model with the same grid and extent as the image.
  const Shape m{.name = "M", .type = "REAL", .columns = 3, .rows = 2, .min_x = 0, .max_x = 30,
                .min_y = 0, .max_y = 20};
  // The model holds the band's own values: the same picture as without a model.
  const std::string model = WriteImage(dir, m, kSix);
  ASSERT_EQ(Perspectiva(img.get(), 1, model.c_str(), 1, 20, 60, 1, (dir / "P.IMX").c_str()), kOk);
  ASSERT_EQ(Perspectiva(img.get(), 1, "VOID", 1, 20, 60, 1, (dir / "Q.IMX").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "P1.RAW"), ReadFile(dir / "Q1.RAW"));
}

TEST(Perspectiva, Refusals) {
  TempDir dir;
  Img img = Load(WriteImage(dir, kSmall, kSix));
  const std::string out = dir / "P.IMX";
  Img unloaded(SetMemImg());
  EXPECT_EQ(Perspectiva(unloaded.get(), 1, "VOID", 1, 20, 60, 1, out.c_str()), kErrImgNotLoaded);
  Shape integer = kSmall;
  integer.name = "INT";
  integer.type = "INTEGER";
  Img int_img = Load(WriteImage(dir, integer, kSix));
  // The type is checked before the band.
  EXPECT_EQ(Perspectiva(int_img.get(), 9, "VOID", 1, 20, 60, 1, out.c_str()),
            kErrIncorrectInitialType);
  Shape two = kSmall;
  two.name = "TWO";
  two.bands = 2;
  std::vector<double> twelve = kSix;
  twelve.insert(twelve.end(), kSix.begin(), kSix.end());
  Img two_img = Load(WriteImage(dir, two, twelve));
  const Shape real{.name = "M", .type = "REAL", .columns = 3, .rows = 2, .min_x = 0,
                   .max_x = 30, .min_y = 0, .max_y = 20};
  const std::string model = WriteImage(dir, real, kSix);
  Shape other = real;
  other.name = "M4";
  other.columns = 4;
  const std::string wide = WriteImage(dir, other, {1, 2, 3, 4, 5, 6, 7, 8});
  // Every case runs against the two-band image, so band 3 is out of range while band 2 would not
  // be.
  const struct {
    const char* what;
    int band;
    std::string model;
    int model_band;
    float h, v, zf;
    int code;
  } cases[] = {
      {"band 0", 0, "VOID", 1, 20, 60, 1, kErrBandRange},
      {"band 3 of 2", 3, "VOID", 1, 20, 60, 1, kErrBandRange},
      {"h 91", 1, "VOID", 1, 91, 60, 1, kErrRange},
      {"v -1", 1, "VOID", 1, 20, -1, 1, kErrRange},
      {"model band 0", 1, model, 0, 20, 60, 1, kErrBandRange},
      {"model not REAL", 1, dir / "TWO.IMX", 1, 20, 60, 1, kErrIncorrectInitialType},
      {"model of another size", 1, wide, 1, 20, 60, 1, kErrImagesMismatch},
      {"canvas under one pixel", 1, "VOID", 1, 20, 0, 0, kErrOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Perspectiva(two_img.get(), c.band, c.model.c_str(), c.model_band, c.h, c.v, c.zf,
                          out.c_str()),
              c.code);
  }
  // The model is named as the output, which would overwrite a file this run reads.
  EXPECT_EQ(Perspectiva(img.get(), 1, model.c_str(), 1, 20, 60, 1, model.c_str()),
            kErrOpenBandWrite);
  // IN.IMX is where WriteImage put the source header.
  EXPECT_EQ(Perspectiva(img.get(), 1, "VOID", 1, 20, 60, 1, (dir / "IN.IMX").c_str()),
            kErrOpenBandWrite);
  RecordingSink sink;
  // Cancels at the first percentage reported; afterwards neither the header nor band 1 may remain.
  sink.stop_at_progress = 0;
  img->progress_wnd = sink.wnd();
  EXPECT_EQ(Perspectiva(img.get(), 1, "VOID", 1, 20, 60, 1, out.c_str()), kErrInterrupted);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir / "P1.RAW"));
}

}  // namespace
}  // namespace kel::test
