/*
 * Checks how band buffers are sized into chunks and how band files are opened, read pixel by
 * pixel, closed and loaded whole into a buffer. SetByBuf and SetPiBuf set a buffer's chunk figures
 * from dimensions, band count, type name and the limit_memory switch. LoadBanBuf then needs a
 * one-band, unlimited buffer of the image's type and size before GetValBuf can read from it.
 * Expected error codes are checked as the numbers the functions return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "kel/bandbuf.h"
#include "kel/stream.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

TEST(BufferSizing, ChunkFigures) {
  // Each case pairs a sizing function with dimensions and the chunk figures it must set.
  struct Case {
    const char* what;
    int (*size)(BufRecord*, int, int, int, char*);
    const char* type;
    int columns, rows, bands, limit_memory;
    int32_t chunk_pixels, chunk_count, last_pixels, whole;
  };
  // Chunks hold whole rows: in the REAL case 831000 is 277 rows of 3000, seven chunks cover
  // 5817000 of the 6000000 pixels and last_pixels holds the 183000 left. A chunk is at least one
  // row even over the budget, and whole is 1 only when one chunk holds the band.
  const Case cases[] = {
      {"1000x1000 BYTE, 4 bands: whole", SetByBuf, "BYTE", 1000, 1000, 4, 1, 1000000, 1, 0, 1},
      {"3000x2000 REAL, 3 bands", SetByBuf, "real", 3000, 2000, 3, 1, 831000, 7, 183000, 0},
      {"3000x2000 INTEGER, 2 bands, pixels", SetPiBuf, "INTEGER", 3000, 2000, 2, 1, 1248000, 4,
       1008000, 0},
      {"3000x2000 REAL, 2 bands, pixels", SetPiBuf, "REAL", 3000, 2000, 2, 1, 1248000, 4,
       1008000, 0},
      {"budget below one row", SetByBuf, "REAL", 3000000, 2, 1, 1, 3000000, 2, 0, 0},
      {"no rows", SetByBuf, "BYTE", 10, 0, 1, 1, 10, 0, 0, 1},
      {"whole band unlimited", SetByBuf, "REAL", 2000, 2000, 2, 0, 4000000, 1, 0, 1},
      {"pixels unlimited", SetPiBuf, "INTEGER", 3000, 2000, 1, 0, 6000000, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Buf buf(IniBuf());
    buf->limit_memory = c.limit_memory;
    // The sizing functions write the type name back upper-cased, so they get a writable copy.
    char type[20];
    std::strcpy(type, c.type);
    ASSERT_EQ(c.size(buf.get(), c.columns, c.rows, c.bands, type), 0);
    EXPECT_EQ(buf->chunk_pixels, c.chunk_pixels);
    EXPECT_EQ(buf->chunk_count, c.chunk_count);
    EXPECT_EQ(buf->last_pixels, c.last_pixels);
    EXPECT_EQ(buf->whole, c.whole);
    EXPECT_EQ(buf->ready, 1);
    PixelType t;
    ASSERT_TRUE(PixelTypeFromName(c.type, t));
    EXPECT_EQ(buf->chunk_bytes, c.chunk_pixels * PixelBytes(t));
    EXPECT_STREQ(type, buf->data_type);  // upper-cased in place
  }
}

TEST(BufferSizing, Refusals) {
  struct Case { const char* what; int columns, rows, bands; const char* type; int code; };
  const Case cases[] = {
      {"unknown type", 10, 10, 1, "WORD", 8},
      {"no columns", 0, 10, 1, "BYTE", 55},
      {"negative rows", 10, -1, 1, "BYTE", 55},
      {"no bands", 10, 10, 0, "BYTE", 55},
      {"21 bands", 10, 10, 21, "BYTE", 55},
      {"a row beyond 2^31 bytes", 600000000, 1, 1, "REAL", 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Buf buf(IniBuf());
    char type[20];
    std::strcpy(type, c.type);
    EXPECT_EQ(SetByBuf(buf.get(), c.columns, c.rows, c.bands, type), c.code);
    // A refused sizing leaves the buffer not ready.
    EXPECT_EQ(buf->ready, 0);
  }
  // 64-bit products: sizes whose products overflow 32 bits are still figured right.
  ChunkLayout layout;
  // 100000 x 100000 is 10^10 pixels, beyond 32 bits; chunks of 6 rows leave 10^10 - 16666 * 600000
  // = 400000 pixels in the last one.
  ASSERT_EQ(ComputeLayout(100000, 100000, 4, PixelType::kReal, Budget::kBytes, true, layout), 0);
  EXPECT_EQ(layout.chunk_pixels, 600000);
  EXPECT_EQ(layout.chunk_count, 16666);
  EXPECT_EQ(layout.last_pixels, 10000000000LL - 16666LL * 600000);
}

TEST(BandFiles, PixelsOfEachType) {
  TempDir dir;
  for (const char* type : {"BYTE", "INTEGER", "REAL"}) {
    SCOPED_TRACE(type);
    // Values differ per band and type, negative for INTEGER and fractional for REAL.
    const auto header = MakeImage(dir, {.type = type, .columns = 5, .rows = 4, .bands = 2},
                                  [&](int b, int64_t k) {
                                    return std::string(type) == "INTEGER" ? -100.0 * b + k
                                         : std::string(type) == "REAL"    ? 0.5 * k - b
                                                                          : 10.0 * b + k;
                                  });
    Img img = Load(header);
    float v = -1;
    EXPECT_EQ(LeePix(img.get(), 2, 0, 0, &v), 31) << "band not open";
    ASSERT_EQ(AbreBan(img.get(), 2, 'l'), 0);
    // LeePix takes column then row: (3, 2) is pixel k = 2 * 5 + 3 = 13 of band 2.
    ASSERT_EQ(LeePix(img.get(), 2, 3, 2, &v), 0);
    const float expected = std::string(type) == "INTEGER" ? -200.f + 13
                         : std::string(type) == "REAL"    ? 0.5f * 13 - 2
                                                          : 20.f + 13;
    EXPECT_EQ(v, expected);
    // A column or row outside the 5 x 4 grid gives one code and a band outside 1..2 another.
    EXPECT_EQ(LeePix(img.get(), 2, 5, 0, &v), 30);
    EXPECT_EQ(LeePix(img.get(), 2, 0, 4, &v), 30);
    EXPECT_EQ(LeePix(img.get(), 2, -1, 0, &v), 30);
    EXPECT_EQ(LeePix(img.get(), 2, 0, -1, &v), 30);
    EXPECT_EQ(LeePix(img.get(), 3, 0, 0, &v), 38);
    EXPECT_EQ(LeePix(img.get(), 0, 0, 0, &v), 38);
  }
  Img unloaded(SetMemImg());
  float v;
  EXPECT_EQ(LeePix(unloaded.get(), 1, 0, 0, &v), 36);
  EXPECT_EQ(AbreBan(unloaded.get(), 1, 'l'), 36);
  EXPECT_EQ(CierraBan(unloaded.get(), 1), 36);
}

TEST(BandFiles, OpenModes) {
  TempDir dir;
  const auto header = MakeImage(dir, {.bands = 2}, [](int, int64_t) { return 9; });
  Img img = Load(header);
  // A second record of the same image, reached through the lower-case extension.
  Img reader = Load(header.substr(0, header.size() - 4) + ".imx");
  // An unknown mode letter is refused.
  EXPECT_EQ(AbreBan(img.get(), 1, 'q'), 68);
  EXPECT_EQ(AbreBan(img.get(), 3, 'l'), 38);
  EXPECT_EQ(CierraBan(img.get(), 1), 0);  // not open: no error
  ASSERT_EQ(AbreBan(img.get(), 1, 'e'), 0);
  EXPECT_EQ(fs::file_size(dir / "SCENE1.RAW"), 0u);  // "e" empties the band file
  ASSERT_EQ(CierraBan(img.get(), 1), 0);
  EXPECT_EQ(img->band_open[1], 0);

  // A second record of the same image must not empty a band the first one reads.
  ASSERT_EQ(AbreBan(reader.get(), 2, 'l'), 0);
  // While the other record reads band 2, both 'e' and 'x' are refused and the band keeps its 12
  // bytes.
  EXPECT_EQ(AbreBan(img.get(), 2, 'e'), 25);
  EXPECT_EQ(AbreBan(img.get(), 2, 'x'), 26);
  EXPECT_EQ(fs::file_size(dir / "SCENE2.RAW"), 12u);
  ASSERT_EQ(CierraBan(reader.get(), 2), 0);
  // Once the reader closes, the same open succeeds.
  EXPECT_EQ(AbreBan(img.get(), 2, 'x'), 0);
}

TEST(WholeBand, LoadAndRandomAccess) {
  TempDir dir;
  const auto header = MakeImage(dir, {.type = "INTEGER", .columns = 6, .rows = 5, .bands = 2},
                                [](int b, int64_t k) { return b * 1000 + k; });
  Img img = Load(header);
  Buf buf(IniBuf());
  buf->limit_memory = 0;
  // A lower-case type name is accepted.
  char type[20] = "integer";
  ASSERT_EQ(SetByBuf(buf.get(), 6, 5, 1, type), 0);
  // Move the band's position first: the whole band is still read from its start.
  ASSERT_EQ(AbreBan(img.get(), 2, 'l'), 0);
  float v;
  ASSERT_EQ(LeePix(img.get(), 2, 5, 4, &v), 0);
  ASSERT_EQ(LoadBanBuf(img.get(), buf.get(), 2), 0);
  ASSERT_EQ(GetValBuf(buf.get(), 0, 0, &v), 0);
  EXPECT_EQ(v, 2000);
  ASSERT_EQ(GetValBuf(buf.get(), 5, 4, &v), 0);
  // Values are b * 1000 + k, and the last pixel of band 2 is k = 4 * 6 + 5 = 29.
  EXPECT_EQ(v, 2029);
  EXPECT_EQ(GetValBuf(buf.get(), 6, 0, &v), 69);
  EXPECT_EQ(GetValBuf(buf.get(), 0, 5, &v), 69);
  EXPECT_EQ(GetValBuf(buf.get(), -1, 0, &v), 69);
  EXPECT_EQ(LoadBanBuf(img.get(), buf.get(), 3), 38);

  struct Case { const char* what; int columns, rows, bands, limit; const char* type; int code; };
  // Each buffer differs from the band in one way, since LoadBanBuf needs one band, the same type,
  // no memory limit and the same dimensions.
  const Case cases[] = {
      {"two bands", 6, 5, 2, 0, "INTEGER", 42},
      {"other type", 6, 5, 1, 0, "BYTE", 8},
      {"memory limited", 6, 5, 1, 1, "INTEGER", 54},
      {"other dimensions", 6, 4, 1, 0, "INTEGER", 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Buf other(IniBuf());
    other->limit_memory = c.limit;
    char t[20];
    std::strcpy(t, c.type);
    ASSERT_EQ(SetByBuf(other.get(), c.columns, c.rows, c.bands, t), 0);
    EXPECT_EQ(LoadBanBuf(img.get(), other.get(), 1), c.code);
  }
  Buf empty(IniBuf());
  // A buffer never sized has nothing to read.
  EXPECT_EQ(GetValBuf(empty.get(), 0, 0, &v), 54);
  EXPECT_EQ(FreeMemBuf(nullptr), 0);
}

TEST(WholeBand, ShortBandFileClosesAndFails) {
  TempDir dir;
  const auto header = MakeImage(dir, {.columns = 6, .rows = 5}, [](int, int64_t) { return 1; });
  Img img = Load(header);
  // 10 bytes of the 30 that the 6 x 5 BYTE band needs.
  fs::resize_file(dir / "SCENE1.RAW", 10);  // truncated after the load
  Buf buf(IniBuf());
  buf->limit_memory = 0;
  char type[20] = "BYTE";
  ASSERT_EQ(SetByBuf(buf.get(), 6, 5, 1, type), 0);
  // The short read fails and the band file is closed rather than left open.
  EXPECT_EQ(LoadBanBuf(img.get(), buf.get(), 1), 52);
  EXPECT_EQ(img->band_open[1], 0);
}

}  // namespace
}  // namespace kel::test
