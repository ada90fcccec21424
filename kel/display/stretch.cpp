/*
 * Builds a lookup table from a 256-bin histogram that spreads the values between two end values
 * over 0–255. It applies the table to an 8-bit picture through its colour table, or to each
 * channel of an RGB32 picture. StretchedPicture counts the histogram, StretchTable finds the ends
 * through Ends and fills the table, and Apply rewrites one channel of a pixel. The chosen stretch
 * is kept in QSettings under one key.
 */
#include "stretch.h"

#include <QSettings>

#include <algorithm>

namespace kel::ui {
namespace {

// Share of all pixels cut off at each end by the percent stretch.
constexpr double kTailShare = 0.02;

ValueTable Identity() {
  ValueTable table{};
  for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  return table;
}

// The values at both ends of the stretch: the extremes present, or the values below which
// 2 % and above which 2 % of the pixels lie.
std::pair<int, int> Ends(const Histogram& histogram, Stretch stretch) {
  std::uint64_t total = 0;
  for (std::uint64_t n : histogram) total += n;
  // The extremes are the first and last non-empty bins; an all-zero histogram leaves low at 255
  // and high at 0.
  int low = 0, high = 255;
  while (low < 255 && histogram[static_cast<std::size_t>(low)] == 0) ++low;
  while (high > 0 && histogram[static_cast<std::size_t>(high)] == 0) --high;
  if (stretch != Stretch::kPercent || total == 0) return {low, high};
  const double tail = kTailShare * static_cast<double>(total);
  std::uint64_t below = 0;
  int p_low = 0;
  // Stops at the first value where the running count exceeds the tail. For example, with 1000
  // pixels the tail is 20, and bins 10:15 and 11:10 give 15 then 25, so p_low is 11.
  for (; p_low < 255; ++p_low) {
    below += histogram[static_cast<std::size_t>(p_low)];
    if (static_cast<double>(below) > tail) break;
  }
  std::uint64_t above = 0;
  int p_high = 255;
  for (; p_high > 0; --p_high) {
    above += histogram[static_cast<std::size_t>(p_high)];
    if (static_cast<double>(above) > tail) break;
  }
  // A histogram of one or two crowded values keeps its extremes.
  if (p_high <= p_low) return {low, high};
  return {p_low, p_high};
}

void Apply(const ValueTable& table, QRgb& pixel, int channel_shift) {
  const auto value = static_cast<std::size_t>((pixel >> channel_shift) & 0xff);
  // Clears the channel's eight bits and puts the table's level there; the other bytes, alpha
  // included, are kept.
  pixel = (pixel & ~(0xffu << channel_shift)) | (static_cast<QRgb>(table[value]) << channel_shift);
}

const char* kSettingKey = "pantalla/realce";

}  // namespace

ValueTable StretchTable(const Histogram& histogram, Stretch stretch) {
  if (stretch == Stretch::kNone) return Identity();
  const auto [low, high] = Ends(histogram, stretch);
  // A single value present, or an empty histogram, gives high ≤ low, which would divide by zero
  // below.
  if (high <= low) return Identity();
  ValueTable table{};
  for (int v = 0; v < 256; ++v) {
    // Values outside the ends are clamped first. For example, low 20 and high 220 map 10 to 0, 120
    // to 100 × 255 / 200 = 127, and 230 to 255.
    const int level = (std::clamp(v, low, high) - low) * 255 / (high - low);
    table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level);
  }
  return table;
}

QImage StretchedPicture(const QImage& picture, Stretch stretch) {
  if (stretch == Stretch::kNone || picture.isNull()) return picture;
  if (picture.format() == QImage::Format_Indexed8) {
    Histogram histogram{};
    for (int r = 0; r < picture.height(); ++r) {
      const uchar* row = picture.constScanLine(r);
      for (int c = 0; c < picture.width(); ++c) ++histogram[row[c]];
    }
    const ValueTable table = StretchTable(histogram, stretch);
    const QList<QRgb> colours = picture.colorTable();
    QList<QRgb> shown(256);
    for (int v = 0; v < 256; ++v) {
      const int to = table[static_cast<std::size_t>(v)];
      // Entry v takes the colour of entry table[v]; an index past the end of the colour table
      // falls back to grey.
      shown[v] = to < colours.size() ? colours[to] : qRgb(to, to, to);
    }
    QImage result = picture;  // shares the pixels; only the colour table differs
    result.setColorTable(shown);
    return result;
  }
  // Formats other than Indexed8 and RGB32 are shown unstretched.
  if (picture.format() != QImage::Format_RGB32) return picture;
  Histogram histograms[3] = {};
  for (int r = 0; r < picture.height(); ++r) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(r));
    for (int c = 0; c < picture.width(); ++c) {
      ++histograms[0][static_cast<std::size_t>(qRed(row[c]))];
      ++histograms[1][static_cast<std::size_t>(qGreen(row[c]))];
      ++histograms[2][static_cast<std::size_t>(qBlue(row[c]))];
    }
  }
  const ValueTable tables[3] = {StretchTable(histograms[0], stretch), StretchTable(histograms[1], stretch),
                                StretchTable(histograms[2], stretch)};
  QImage result(picture.size(), QImage::Format_RGB32);
  for (int r = 0; r < picture.height(); ++r) {
    const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(r));
    auto* to = reinterpret_cast<QRgb*>(result.scanLine(r));
    for (int c = 0; c < picture.width(); ++c) {
      QRgb pixel = from[c];
      Apply(tables[0], pixel, 16);
      Apply(tables[1], pixel, 8);
      Apply(tables[2], pixel, 0);
      to[c] = pixel;
    }
  }
  return result;
}

Stretch RememberedStretch() {
  const QString value = QSettings(QStringLiteral("kel"), QStringLiteral("kel"))
                            .value(QString::fromLatin1(kSettingKey), QStringLiteral("2-98"))
                            .toString();
  // Any stored text other than these two, including the "2-98" default when nothing is stored,
  // reads as kPercent.
  if (value == QStringLiteral("ninguno")) return Stretch::kNone;
  if (value == QStringLiteral("minmax")) return Stretch::kMinMax;
  return Stretch::kPercent;
}

void RememberStretch(Stretch stretch) {
  const char* value = stretch == Stretch::kNone ? "ninguno" : stretch == Stretch::kMinMax ? "minmax" : "2-98";
  QSettings settings(QStringLiteral("kel"), QStringLiteral("kel"));
  settings.setValue(QString::fromLatin1(kSettingKey), QString::fromLatin1(value));
}

}  // namespace kel::ui
