/*
 * Tests StreamBands, which reads the listed bands of an image in chunks of whole rows, passes each
 * chunk with output buffers to a callback, and writes the outputs as new band files. The cases
 * check a multi-chunk result against a direct computation, the order of progress messages,
 * cancellation and callback failure (both remove the outputs), and refusals that leave every image
 * file untouched. A final case checks a band listed twice and a band file shortened after loading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fixtures.h"
#include "kel/stream.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Sum of two REAL bands, written as REAL and as a clamped BYTE band.
int SumBands(const Chunk& in, OutChunk& out) {
  // Data<T>(i) is the i-th listed band of the chunk as a typed array. Set converts a value to the
  // output's own type; the BYTE output is clamped to 0..255 and rounded, as the check below
  // expects.
  const float* a = in.Data<float>(0);
  const float* b = in.Data<float>(1);
  float* sum = out.Data<float>(0);
  for (std::size_t k = 0; k < in.pixels; ++k) {
    sum[k] = a[k] + b[k];
    out.Set(1, k, a[k] + b[k]);
  }
  return 0;
}

// Band 1 repeats every 7919 pixels in quarter steps, and band 2 runs 0 down to -12.
double PixelValue(int band, int64_t k) { return band == 1 ? (k % 7919) * 0.25 : -(k % 13); }

TEST(StreamBands, ManyChunksGiveTheDirectResult) {
  TempDir dir;
  // 2 REAL bands of 1000 x 3001: 1250 rows per chunk, two full chunks and a last of 501.
  const auto header = MakeImage(dir, {.type = "REAL", .columns = 1000, .rows = 3001, .bands = 2},
                                PixelValue);
  Img img = Load(header);
  RecordingSink sink;
  img->progress_wnd = sink.wnd();
  const int bands[] = {1, 2};
  const OutputBand outputs[] = {{dir / "SUM1.RAW", PixelType::kReal},
                                {dir / "SUM2.RAW", PixelType::kByte}};
  int64_t rows_seen = 0;
  ASSERT_EQ(StreamBands(*img, bands, outputs,
                        [&](const Chunk& in, OutChunk& out) {
                          // RowOf(0) is the image row of the chunk's first pixel. Matching it
                          // against the rows seen so far proves the chunks arrive in order and
                          // with no gaps.
                          EXPECT_EQ(in.pixels % 1000, 0u);  // whole rows
                          EXPECT_EQ(in.RowOf(0), rows_seen);
                          rows_seen += static_cast<int64_t>(in.pixels / 1000);
                          return SumBands(in, out);
                        }),
            0);
  EXPECT_EQ(rows_seen, 3001);
  const std::string sum = ReadFile(dir / "SUM1.RAW");
  const std::string clamped = ReadFile(dir / "SUM2.RAW");
  ASSERT_EQ(sum.size(), 3001000u * 4);
  ASSERT_EQ(clamped.size(), 3001000u);
  // Checks every 997th pixel, which is enough to land in each of the three chunks.
  for (int64_t k = 0; k < 3001000; k += 997) {
    const float expected = static_cast<float>(PixelValue(1, k)) + static_cast<float>(PixelValue(2, k));
    float got;
    std::memcpy(&got, sum.data() + 4 * k, 4);
    // Exact equality holds because the callback computes the same float sum.
    ASSERT_EQ(got, expected) << k;
    ASSERT_EQ(static_cast<uint8_t>(clamped[k]), std::lround(std::clamp(expected, 0.f, 255.f)));
  }
  // 1026 first, 1027 last, 1025 only when the percentage changes: 0, 33, 66.
  ASSERT_GE(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages.front().first, kMsgStart);
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  std::vector<std::intptr_t> percents;
  for (const auto& m : sink.messages) {
    if (m.first == kMsgProgress) percents.push_back(m.second);
  }
  // One progress message per chunk, carrying the chunk index times 100 over 3 chunks: 0, 33 and
  // 66.
  EXPECT_EQ(percents, (std::vector<std::intptr_t>{0, 33, 66}));
  // The bands the loop opened are closed again.
  EXPECT_EQ(img->band_open[1], 0);
  EXPECT_EQ(img->band_open[2], 0);
}

TEST(StreamBands, CancelLeavesNoOutput) {
  TempDir dir;
  const auto header = MakeImage(dir, {.type = "REAL", .columns = 1000, .rows = 3001, .bands = 2},
                                PixelValue);
  Img img = Load(header);
  RecordingSink sink;
  sink.stop_at_progress = 1;  // the user presses Cancelar during the second chunk
  img->progress_wnd = sink.wnd();
  const int bands[] = {1, 2};
  const OutputBand outputs[] = {{dir / "SUM1.RAW", PixelType::kReal},
                                {dir / "SUM2.RAW", PixelType::kByte}};
  std::size_t pixels = 0;
  EXPECT_EQ(StreamBands(*img, bands, outputs,
                        [&](const Chunk& in, OutChunk& out) {
                          pixels += in.pixels;
                          return SumBands(in, out);
                        }),
            66);
  EXPECT_EQ(pixels, 1250u * 1000);  // the first chunk of 1250 rows, no more
  // Both output files are removed after the cancel.
  EXPECT_FALSE(fs::exists(dir / "SUM1.RAW"));
  EXPECT_FALSE(fs::exists(dir / "SUM2.RAW"));
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  EXPECT_EQ(img->band_open[1], 0);
}

TEST(StreamBands, Refusals) {
  TempDir dir;
  const auto header = MakeImage(dir, {.columns = 8, .rows = 4, .bands = 2},
                                [](int b, int64_t k) { return b + k; });
  Img img = Load(header);
  const std::string before = ReadFile(dir / "SCENE1.RAW");
  auto copy = [](const Chunk& in, OutChunk& out) {
    std::memcpy(out.raw[0], in.raw[0], in.pixels);
    return 0;
  };
  const int band1[] = {1};
  const int band0[] = {0};
  const int band3[] = {3};
  struct Case { const char* what; std::span<const int> bands; std::string output; int code; };
  // The output may not be any band file of the image, even one named through "./". Listed band
  // numbers must lie between 1 and the band count, and the list must not be empty.
  const Case cases[] = {
      {"output is the input band", band1, dir / "SCENE1.RAW", 25},
      {"output is the input band by another name", band1, dir.path().string() + "/./SCENE1.RAW", 25},
      {"output is a band of the image that is not read", band1, dir / "SCENE2.RAW", 25},
      {"band 0", band0, dir / "OUT.RAW", 38},
      {"band beyond the image", band3, dir / "OUT.RAW", 38},
      {"no bands listed", {}, dir / "OUT.RAW", 38},
      {"output directory missing", band1, dir / "none/OUT.RAW", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OutputBand outputs[] = {{c.output, PixelType::kByte}};
    EXPECT_EQ(StreamBands(*img, c.bands, outputs, copy), c.code);
    // After each refusal the input band files keep their size and contents.
    EXPECT_EQ(ReadFile(dir / "SCENE1.RAW"), before);
    EXPECT_EQ(ReadFile(dir / "SCENE2.RAW").size(), 32u);
  }
  // The operation's own code ends the traversal and removes its output.
  const OutputBand out[] = {{dir / "OUT.RAW", PixelType::kByte}};
  EXPECT_EQ(StreamBands(*img, band1, out, [](const Chunk&, OutChunk&) { return 48; }), 48);
  EXPECT_FALSE(fs::exists(dir / "OUT.RAW"));
  Img unloaded(SetMemImg());
  // An image that is not loaded gives 36.
  EXPECT_EQ(StreamBands(*unloaded, band1, out, copy), 36);
}

TEST(StreamBands, BandListedTwiceAndShortFiles) {
  TempDir dir;
  const auto header = MakeImage(dir, {.type = "INTEGER", .columns = 8, .rows = 4, .bands = 1},
                                [](int, int64_t k) { return k - 10; });
  Img img = Load(header);
  const int twice[] = {1, 1};
  const OutputBand out[] = {{dir / "OUT.RAW", PixelType::kInteger}};
  ASSERT_EQ(StreamBands(*img, twice, out,
                        [](const Chunk& in, OutChunk& o) {
                          // A band listed twice is handed over as the same buffer.
                          EXPECT_EQ(in.raw[0], in.raw[1]);
                          for (std::size_t k = 0; k < in.pixels; ++k) {
                            // Value(i, k) reads pixel k of listed band i as a number whatever its
                            // type.
                            o.Data<int16_t>(0)[k] = static_cast<int16_t>(in.Value(0, k) * in.Value(1, k));
                          }
                          return 0;
                        }),
            0);
  const std::string bytes = ReadFile(dir / "OUT.RAW");
  int16_t last;
  std::memcpy(&last, bytes.data() + 2 * 31, 2);
  // Pixel 31 holds 31 - 10 = 21, so the product is 441.
  EXPECT_EQ(last, 21 * 21);

  fs::resize_file(dir / "SCENE1.RAW", 20);  // shorter than the header says, after loading
  // A band file shorter than its header promises gives 52.
  EXPECT_EQ(StreamBands(*img, twice, out, [](const Chunk&, OutChunk&) { return 0; }), 52);
  EXPECT_EQ(ReadFile(dir / "OUT.RAW"), bytes);  // the failed re-run left the old output
}

}  // namespace
}  // namespace kel::test
