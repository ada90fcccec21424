/*
 * Checks the operations that derive a new BYTE image from an existing one: linear stretch,
 * histogram equalisation, palette files, palette-to-grey and palette-to-palette conversion, and
 * colour composites. Small images come from MakeImage, and expected bytes are worked out by hand
 * or, for composites, by a brute-force nearest-entry search. The DerivedImages tests then run the
 * operations through rules they share: refusing an input band as output, cancelling through the
 * progress window, leaving the source record unchanged, one-pixel images and over-long paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "fixtures.h"
#include "kel/enhance.h"
#include "kel/stats.h"
#include "kel/transform.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Reads a band byte as unsigned, so values above 127 compare as 128..255.
uint8_t Byte(const std::string& band, std::size_t k) { return static_cast<uint8_t>(band[k]); }

// One BYTE band holding the listed values (4 x 3 at most).
std::string Values(const TempDir& dir, std::vector<double> values, const std::string& type = "BYTE") {
  // Pads to the image's 12 pixels with the last value, so at least one value must be given.
  values.resize(12, values.back());
  return MakeImage(dir, {.type = type}, [=](int, int64_t k) { return values[k]; });
}

TEST(TrLineal, WorkedExamplesAndTruncatedEnds) {
  // Stretching 50..100 to 0..255, 75 gives 25 / 50 * 255 = 127.5, written as 127; out_high 300
  // keeps its low 8 bits, 44. Input 255 must give 255 although the raw ends -20..400 would give
  // 166. INTEGER -100.5 truncates toward zero to -100, so -101 lies below it; REAL ends are used
  // as given.
  const struct {
    const char* what;
    std::string type;
    float low, high, out_low, out_high;
    double in;
    int out;
  } cases[] = {
      {"middle", "BYTE", 50, 100, 0, 255, 75, 127},
      {"below", "BYTE", 50, 100, 0, 255, 49, 0},
      {"above", "BYTE", 50, 100, 0, 255, 101, 255},
      {"beyond 255: low 8 bits", "BYTE", 50, 100, 0, 300, 100, 300 & 255},
      {"dark pixel at the truncated low end", "BYTE", 50.7f, 100, 0, 255, 50, 0},
      {"ends beyond the BYTE range", "BYTE", -20, 400, 0, 255, 255, 255},
      {"H = L: below", "BYTE", 80, 80, 10, 200, 79, 10},
      {"H = L: above", "BYTE", 80, 80, 10, 200, 81, 200},
      {"H = L: on it", "BYTE", 80, 80, 10, 200, 80, 10},
      {"INTEGER below the truncated low end", "INTEGER", -100.5f, 100, 0, 255, -101, 0},
      {"INTEGER middle", "INTEGER", -100, 100, 0, 200, 0, 100},
      {"REAL untruncated", "REAL", 0.5f, 1.5f, 0, 100, 1.0, 50},
      {"REAL below", "REAL", 0.5f, 1.5f, 0, 100, 0.4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(Values(dir, {c.in}, c.type));
    ASSERT_EQ(TrLineal(img.get(), 1, c.low, c.high, c.out_low, c.out_high, (dir / "OUT.IMX").c_str()), 0);
    // Every input type is written out as BYTE; only the first pixel is checked.
    EXPECT_EQ(Byte(ReadFile(dir / "OUT1.RAW"), 0), c.out);
  }
  TempDir dir;
  Img img = Load(Values(dir, {1}));
  // In a one-band image, band 2 and band 0 are both outside the range.
  EXPECT_EQ(TrLineal(img.get(), 2, 0, 1, 0, 1, (dir / "OUT.IMX").c_str()), kErrBandRange);
  EXPECT_EQ(TrLineal(img.get(), 0, 0, 1, 0, 1, (dir / "OUT.IMX").c_str()), kErrBandRange);
}

TEST(Ecualiz, SpreadsCumulativeCountsAndWritesTheSurfaceTable) {
  TempDir dir;
  // Values 1 2 3 4, three pixels each: classes 0, 85, 170 and 255 of 256.
  Img img = Load(Values(dir, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
  // Over the range 1..4 each value v falls in class (v - 1) * 255 / 3: 0, 85, 170 and 255.
  ASSERT_EQ(Ecualiz(img.get(), 1, (dir / "EQ.IMX").c_str()), 0);
  ASSERT_EQ(img->hist_classes, 256);
  EXPECT_EQ(img->hist_counts[0], 3);
  EXPECT_EQ(img->hist_counts[255], 3);  // the band's top value is in the top class
  const std::string band = ReadFile(dir / "EQ1.RAW");
  EXPECT_EQ(Byte(band, 0), 0);
  EXPECT_NEAR(Byte(band, 1), 85, 1);
  EXPECT_NEAR(Byte(band, 2), 170, 1);
  EXPECT_EQ(Byte(band, 3), 255);
  // The surface table is named after the input band, not the output.
  EXPECT_TRUE(fs::exists(dir / "SCENE1.SUP"));
  Img eq = Load(dir / "EQ.IMX");
  EXPECT_EQ(std::string(eq->cab->description), " TRANSF. LINEAL ");
}

TEST(Ecualiz, ConstantAndWideBands) {
  TempDir dir;
  Img flat = Load(Values(dir, {9}));
  ASSERT_EQ(Ecualiz(flat.get(), 1, (dir / "EQ.IMX").c_str()), 0);
  // A constant band has no range, and every output byte is 0.
  EXPECT_EQ(ReadFile(dir / "EQ1.RAW"), std::string(12, '\0'));
  EXPECT_EQ(Ecualiz(flat.get(), 2, (dir / "EQ.IMX").c_str()), kErrBandRange);

  // A REAL band over a range whose class width is not a round number: the top value
  // still reaches 255 and the bottom 0.
  TempDir rdir;
  Img real = Load(Values(rdir, {-3.3, 17.9, 1000.1, 4.2}, "REAL"));
  ASSERT_EQ(Ecualiz(real.get(), 1, (rdir / "EQ.IMX").c_str()), 0);
  const std::string band = ReadFile(rdir / "EQ1.RAW");
  EXPECT_EQ(Byte(band, 0), 0);
  EXPECT_EQ(Byte(band, 2), 255);
  // Only 1000.1 falls in the top class.
  EXPECT_EQ(real->hist_counts[255], 1);
}

Palette Grey() {
  Palette p;
  // Identity grey palette.
  for (int e = 0; e < 256; ++e) p.entries[e] = {uint8_t(e), uint8_t(e), uint8_t(e)};
  return p;
}

TEST(Palette, FileIsExactly768Bytes) {
  TempDir dir;
  Palette p = Grey();
  p.entries[7] = {1, 2, 3};
  ASSERT_EQ(WritePalette(dir / "A.pal", p), 0);
  const std::string bytes = ReadFile(dir / "A.pal");
  ASSERT_EQ(bytes.size(), 768u);
  // Three bytes per entry in entry order, so entry 7 starts at 7 * 3 = 21.
  EXPECT_EQ(bytes.substr(21, 3), std::string("\1\2\3"));
  Palette back;
  ASSERT_EQ(ReadPalette(dir / "A.pal", back), 0);
  EXPECT_EQ(back.entries, p.entries);
  for (std::size_t size : {0u, 767u, 769u, 5000u}) {
    SCOPED_TRACE(size);
    WriteFile(dir / "B.pal", std::string(size, 'x'));
    // Any size other than 768 is refused, empty included.
    EXPECT_EQ(ReadPalette(dir / "B.pal", back), kErrReadFileData);
  }
  EXPECT_EQ(ReadPalette(dir / "MISSING.pal", back), kErrOpenFile);
  EXPECT_EQ(WritePalette(dir / "NODIR/A.pal", p), kErrOpenBandWrite);
}

TEST(PaletteImages, GreyLevelsAndAnotherPalette) {
  TempDir dir;
  Img img = Load(Values(dir, {0, 1, 2, 255}));
  // The palette is looked for beside the image as SCENE.pal, and none exists yet.
  EXPECT_EQ(ImgpalToImggris(img.get(), (dir / "G.IMX").c_str()), kErrWithoutPalette);
  Palette p;
  p.entries[0] = {0, 0, 0};
  p.entries[1] = {255, 255, 255};
  p.entries[2] = {255, 0, 0};
  p.entries[255] = {200, 250, 200};
  ASSERT_EQ(WritePalette(dir / "SCENE.pal", p), 0);
  ASSERT_EQ(ImgpalToImggris(img.get(), (dir / "G.IMX").c_str()), 0);
  // The palette path found is kept in the record.
  EXPECT_EQ(std::string(img->palette_path), dir / "SCENE.pal");
  const std::string grey = ReadFile(dir / "G1.RAW");
  EXPECT_EQ(Byte(grey, 0), 16);   // black
  EXPECT_EQ(Byte(grey, 1), 235);  // white
  // Weights 77, 150 and 29 sum to 256 over levels 16..235: red (235, 16, 16) gives 20959 / 256 =
  // 81.
  EXPECT_EQ(Byte(grey, 2), (77 * 235 + 150 * 16 + 29 * 16) / 256);

  // The same palette as target reproduces the image; a black-and-white target sends each
  // colour to the nearer of the two.
  ASSERT_EQ(ImgpalToImgpal(img.get(), (dir / "S.IMX").c_str(), (dir / "SCENE.pal").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "S1.RAW"), ReadFile(dir / "SCENE1.RAW"));
  // The target palette is copied beside the output as S.PAL.
  EXPECT_EQ(ReadFile(dir / "S.PAL"), ReadFile(dir / "SCENE.pal"));
  Palette bw;  // entry 0 black, entries 1..255 white: the lowest entry wins a tie
  for (int e = 1; e < 256; ++e) bw.entries[e] = {255, 255, 255};
  ASSERT_EQ(WritePalette(dir / "BW.pal", bw), 0);
  ASSERT_EQ(ImgpalToImgpal(img.get(), (dir / "T.IMX").c_str(), (dir / "BW.pal").c_str()), 0);
  const std::string mapped = ReadFile(dir / "T1.RAW");
  EXPECT_EQ(Byte(mapped, 0), 0);
  EXPECT_EQ(Byte(mapped, 1), 1);
  EXPECT_EQ(Byte(mapped, 2), 0);  // red is nearer black
  EXPECT_EQ(Byte(mapped, 3), 1);  // light green is nearer white
  EXPECT_EQ(ImgpalToImgpal(img.get(), (dir / "U.IMX").c_str(), (dir / "NONE.pal").c_str()), kErrOpenFile);
  EXPECT_FALSE(fs::exists(dir / "U1.RAW"));

  TempDir tdir;
  Img two = Load(MakeImage(tdir, {.bands = 2}, [](int, int64_t) { return 1.0; }));
  EXPECT_EQ(ImgpalToImggris(two.get(), (tdir / "G.IMX").c_str()), kErrBandCount);
  EXPECT_EQ(ImgpalToImgpal(two.get(), (tdir / "G.IMX").c_str(), (dir / "BW.pal").c_str()), kErrBandCount);
}

// The nearest entry searched for every pixel, as the reference for the memoised search.
uint8_t Nearest(const Palette& p, int r, int g, int b) {
  const ColourXYZ c = ToXYZ(uint8_t(r), uint8_t(g), uint8_t(b));
  double best = 16000000.0;
  int found = 0;
  for (int e = 0; e < 256; ++e) {
    const ColourXYZ q = ToXYZ(p.entries[e][0], p.entries[e][1], p.entries[e][2]);
    const double d = (c.x - q.x) * (c.x - q.x) + (c.y - q.y) * (c.y - q.y) + (c.z - q.z) * (c.z - q.z);
    if (d < best) best = d, found = e;
  }
  return uint8_t(found);
}

TEST(CompColor, ThreeBandCubeMatchesAPixelByPixelSearch) {
  TempDir dir;
  auto value = [](int b, int64_t k) { return static_cast<double>((k * (b * 37 + 11) + b * 5) % 256); };
  const ImageSpec shape{.columns = 40, .rows = 30, .bands = 3};
  Img img = Load(MakeImage(dir, shape, value));
  // Bands 3, 2 and 1 as red, green and blue.
  ASSERT_EQ(CompColor(img.get(), 3, 2, 1, (dir / "RGB.IMX").c_str()), 0);
  Palette p;
  ASSERT_EQ(ReadPalette(dir / "RGB.pal", p), 0);
  // Entries 216 to 255 are greys in steps of 6, from 0 to 234; the 216 below them form a 6 x 6 x 6
  // cube indexed i * 36 + j * 6 + k.
  for (int e = 216; e < 256; ++e) {
    const uint8_t grey = uint8_t((e - 216) * 6);
    EXPECT_EQ(p.entries[e], (std::array<uint8_t, 3>{grey, grey, grey})) << e;
  }
  // Entry (i, j, k) = stretched mean + F[i] deviations of the red, green and blue bands.
  auto stretch = [&](int b, double v) {
    // Truncates v, clips it to the band's minimum and maximum and maps that range to 0..255 with
    // integer division.
    const int lo = int(img->minimum[b]), hi = int(img->maximum[b]), t = int(std::trunc(v));
    return t < lo ? 0 : t > hi ? 255 : (t - lo) * 255 / (hi - lo);
  };
  EXPECT_EQ(p.entries[0][0], stretch(3, img->mean[3] - 1.8 * img->std_dev[3]));
  // Entry (5, 2, 4) is checked for its green and blue levels.
  EXPECT_EQ(p.entries[5 * 36 + 2 * 6 + 4][1], stretch(2, img->mean[2] - 0.2 * img->std_dev[2]));
  EXPECT_EQ(p.entries[5 * 36 + 2 * 6 + 4][2], stretch(1, img->mean[1] + 0.8 * img->std_dev[1]));
  const std::string out = ReadFile(dir / "RGB1.RAW");
  for (int64_t k = 0; k < 1200; ++k) {
    // Each pixel must equal the brute-force nearest entry to its stretched red, green and blue.
    ASSERT_EQ(Byte(out, k), Nearest(p, stretch(3, value(3, k)), stretch(2, value(2, k)), stretch(1, value(1, k)))) << k;
  }
  Img rgb = Load(dir / "RGB.IMX");
  EXPECT_EQ(std::string(rgb->cab->description), " COLOR_COMPOSIT ");
  EXPECT_EQ(rgb->cab->band_count, 1);
}

TEST(CompColor, FewerBandsAndErrors) {
  TempDir dir;
  // Band 2 is 5 everywhere; bands 1 and 3 are 20 * k.
  Img img = Load(MakeImage(dir, {.bands = 3}, [](int b, int64_t k) { return b == 2 ? 5.0 : k * 20.0; }));
  ASSERT_EQ(CompColor(img.get(), 3, 0, 0, (dir / "R.IMX").c_str()), 0);  // a red ramp
  Palette p;
  ASSERT_EQ(ReadPalette(dir / "R.pal", p), 0);
  // A single band used as red gives entry e the colour (e, 0, 0).
  EXPECT_EQ(p.entries[200], (std::array<uint8_t, 3>{200, 0, 0}));
  // Two bands: green and blue levels (i + 1) x 16 and (j + 1) x 16, limited to 255.
  ASSERT_EQ(CompColor(img.get(), 0, 1, 3, (dir / "GB.IMX").c_str()), 0);
  ASSERT_EQ(ReadPalette(dir / "GB.pal", p), 0);
  // Entry 2 * 16 + 15: green (2 + 1) * 16 = 48 and blue (15 + 1) * 16 = 256 held to 255.
  EXPECT_EQ(p.entries[2 * 16 + 15], (std::array<uint8_t, 3>{0, 48, 255}));
  // Band 2 is constant: its stretch is 0 everywhere.
  ASSERT_EQ(CompColor(img.get(), 0, 2, 0, (dir / "C.IMX").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "C1.RAW"), std::string(12, '\0'));

  const struct { const char* what; int r, g, b; } bad[] = {
      {"negative band", -1, 2, 3}, {"band beyond the count", 1, 2, 4},
      {"no band", 0, 0, 0}, {"beyond the count in a one-band composite", 0, 0, 9}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompColor(img.get(), c.r, c.g, c.b, (dir / "X.IMX").c_str()), kErrBadParameters);
    // A refused composite leaves neither band nor palette.
    EXPECT_FALSE(fs::exists(dir / "X1.RAW"));
    EXPECT_FALSE(fs::exists(dir / "X.pal"));
  }
  TempDir idir;
  Img integer = Load(MakeImage(idir, {.type = "INTEGER", .bands = 3}, [](int, int64_t) { return 1.0; }));
  EXPECT_EQ(CompColor(integer.get(), 1, 2, 3, (idir / "X.IMX").c_str()), kErrTypeNotAllowed);
}

// What every operation writing a new image shares: an output over an input band is
// refused with 25 and the input is intact; Cancelar in mid-run leaves no output and the
// window still receives 1027; the source record is never modified.
TEST(DerivedImages, SharedRulesOnAMultiChunkImage) {
  const struct {
    const char* what;
    // Each operation wrapped to take only the record and the output path.
    std::function<int(ImgRecord*, const char*)> run;
  } ops[] = {
      {"TrLineal", [](ImgRecord* i, const char* p) { return TrLineal(i, 1, 10, 200, 0, 255, p); }},
      {"Ecualiz", [](ImgRecord* i, const char* p) { return Ecualiz(i, 2, p); }},
      {"CompColor", [](ImgRecord* i, const char* p) { return CompColor(i, 3, 3, 3, p); }},
      {"ComPrin", [](ImgRecord* i, const char* p) { return ComPrin(i, 2, p); }},
      {"TassCap", [](ImgRecord* i, const char* p) { return TassCap(i, p); }},
      {"HistobiImg", [](ImgRecord* i, const char* p) { return HistobiImg(i, 4, 4, p, 1); }},
  };
  TempDir dir;
  // 7 TM bands of 1000 x 1500: several chunks under either budget.
  const std::string header = MakeImage(dir, {.sensor = "TM", .columns = 1000, .rows = 1500, .bands = 7},
                                       [](int b, int64_t k) { return static_cast<double>((k / 997 + b * k) % 251); });
  const std::string band1 = ReadFile(dir / "SCENE1.RAW");
  for (const auto& op : ops) {
    SCOPED_TRACE(op.what);
    Img img = Load(header);
    const CabRecord before = *img->cab;
    // Naming the input header as output is refused.
    EXPECT_EQ(op.run(img.get(), header.c_str()), kErrOpenBandWrite);
    RecordingSink sink;
    // The sink cancels at the first progress message.
    sink.stop_at_progress = 1;
    img->progress_wnd = sink.wnd();
    EXPECT_EQ(op.run(img.get(), (dir / "OUT.IMX").c_str()), kErrInterrupted);
    EXPECT_EQ(sink.CountOf(kMsgStart), 1);
    // The end message still arrives after cancelling.
    EXPECT_EQ(sink.messages.back().first, kMsgEnd);
    EXPECT_FALSE(fs::exists(dir / "OUT.IMX"));
    EXPECT_FALSE(fs::exists(dir / "OUT1.RAW"));
    img->progress_wnd = nullptr;
    ASSERT_EQ(op.run(img.get(), (dir / "OUT.IMX").c_str()), 0);
    // Compares the header record byte for byte with its copy from before the three runs.
    EXPECT_EQ(std::memcmp(&before, img->cab, sizeof before), 0);
    for (int b = 1; b <= 7; ++b) EXPECT_EQ(img->band_open[b], 0);
    Img out = Load(dir / "OUT.IMX");
    // Removes every name any operation may write so the next starts clean; fs::remove returns
    // false for a name that does not exist.
    for (const char* name : {"OUT.IMX", "OUT1.RAW", "OUT2.RAW", "OUT3.RAW", "OUT.pal", "OUT.SMP"}) {
      fs::remove(dir / name);
    }
  }
  EXPECT_EQ(ReadFile(dir / "SCENE1.RAW"), band1);
}

}  // namespace
}  // namespace kel::test

namespace kel::test {
namespace {

// A one-pixel image goes through every family without a division by zero: no "nan" or
// "inf" in the report, every output byte 0.
TEST(DerivedImages, OnePixelImage) {
  TempDir dir;
  Img img = Load(MakeImage(dir, {.sensor = "TM", .columns = 1, .rows = 1, .bands = 7},
                           [](int b, int64_t) { return 10.0 * b; }));
  // One pixel gives a standard deviation of 0, which the report must not divide by.
  ASSERT_EQ(FileStaImg(img.get()), 0);
  const std::string report = ReadFile(dir / "SCENE.STA");
  EXPECT_EQ(report.find("nan"), std::string::npos);
  EXPECT_EQ(report.find("inf"), std::string::npos);
  EXPECT_EQ(img->std_dev[3], 0.0f);
  // Band 2's only value is 20, so class 20 of 0..255 counts it.
  ASSERT_EQ(CalHistog(img.get(), 2, 0, 255, 1, 1, 1), 0);
  EXPECT_EQ(img->hist_counts[20], 1);
  const struct { const char* what; std::function<int(const std::string&)> run; } ops[] = {
      {"TrLineal", [&](const std::string& p) { return TrLineal(img.get(), 1, 10, 10, 0, 0, p.c_str()); }},
      {"Ecualiz", [&](const std::string& p) { return Ecualiz(img.get(), 1, p.c_str()); }},
      {"CompColor", [&](const std::string& p) { return CompColor(img.get(), 1, 2, 3, p.c_str()); }},
      {"ComPrin", [&](const std::string& p) { return ComPrin(img.get(), 3, p.c_str()); }},
      {"TassCap", [&](const std::string& p) { return TassCap(img.get(), p.c_str()); }},
  };
  int k = 0;
  for (const auto& op : ops) {
    SCOPED_TRACE(op.what);
    const std::string name = "O" + std::to_string(++k);
    ASSERT_EQ(op.run(dir / (name + ".IMX")), 0);
    EXPECT_EQ(ReadFile(dir / (name + "1.RAW")), std::string(1, '\0'));
  }
}

// Paths near the limit: a description that names a long source path keeps to its field,
// and an output path no field can hold is refused with 15 before anything is written.
TEST(DerivedImages, LongPathsNeverOverrun) {
  TempDir dir;
  // Two nested directories of 200 characters each.
  const std::string deep = dir / (std::string(200, 'a') + "/" + std::string(200, 'b'));
  fs::create_directories(deep);
  const std::string header = deep + "/SCENE.IMX";
  WriteFile(header, HeaderText({.bands = 2}));
  WriteFile(deep + "/SCENE1.RAW", std::string(12, '\1'));
  WriteFile(deep + "/SCENE2.RAW", std::string(12, '\2'));
  Img img = Load(header);
  ASSERT_EQ(HistobiImg(img.get(), 1, 2, (deep + "/H.IMX").c_str(), 1), 0);
  Img h = Load(deep + "/H.IMX");
  // The description holds the source header's file name, not its long path.
  EXPECT_EQ(std::string(h->cab->description), " SCENE.IMX H2d: 1 2 ");
  const std::string too_long = deep + "/" + std::string(230, 'c') + "/" + std::string(230, 'd') + "/" +
                               std::string(200, 'e') + "/OUT.IMX";
  // Longer than KEL_PATH_MAX; the directories it names are never created.
  ASSERT_GT(too_long.size(), static_cast<std::size_t>(KEL_PATH_MAX));
  EXPECT_EQ(TrLineal(img.get(), 1, 0, 1, 0, 1, too_long.c_str()), kErrFileName);
  EXPECT_EQ(ComPrin(img.get(), 2, too_long.c_str()), kErrFileName);
}

}  // namespace
}  // namespace kel::test
