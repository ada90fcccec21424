#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "kel/files.h"
#include "kel/plot.h"
#include "testsupport.h"

namespace kel::test {
namespace {

int DarkPixels(const QImage& image, const QRect& area) {
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) dark += qGray(image.pixel(x, y)) < 200;
  }
  return dark;
}

TEST(DrawHistogram, BarsFollowTheCountsAndSaveAsPng) {
  plot::EnsureGuiApplication();
  std::vector<float> values;
  std::vector<int32_t> counts;
  for (int i = 0; i < 10; ++i) {
    values.push_back(static_cast<float>(i));
    counts.push_back(i < 5 ? 0 : 100);  // the right half only
  }
  const QImage image = plot::DrawHistogram({values, counts, "Banda 1", "Valor"}, {400, 300});
  ASSERT_EQ(image.size(), QSize(400, 300));
  // Inside the plot area (70..380 across, 36..250 down), bars fill the right half only.
  EXPECT_LT(DarkPixels(image, QRect(80, 60, 130, 150)), 10);
  EXPECT_GT(DarkPixels(image, QRect(240, 60, 130, 150)), 130 * 150 * 9 / 10);
  TempDir dir;
  TakeWrittenFiles();
  ASSERT_TRUE(plot::SavePng(image, dir / "h.png"));
  const std::string png = ReadFile(dir / "h.png");
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The picture is listed among the files the process wrote; a failed one is not, and
  // leaves nothing behind.
  EXPECT_EQ(TakeWrittenFiles(), std::vector<std::string>{dir / "h.png"});
  EXPECT_FALSE(plot::SavePng(image, dir / "missing/h.png"));
  EXPECT_TRUE(TakeWrittenFiles().empty());
}

TEST(DrawTwoBandHistogram, CellsAreDrawnWhereTheCountsAre) {
  plot::EnsureGuiApplication();
  std::vector<int64_t> counts(65536, 0);
  for (int r = 0; r < 128; ++r) {
    for (int c = 0; c < 128; ++c) counts[r * 256 + c] = 5;  // low A, high B: top-left
  }
  const QImage image = plot::DrawTwoBandHistogram(counts, 1, 2, "Histograma", {326, 342});
  // Plot area 70..326 across, 36..292 down (256 x 256).
  EXPECT_NE(image.pixel(100, 60), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(250, 250), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace kel::test
