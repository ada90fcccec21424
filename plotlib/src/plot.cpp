/*
 * Draws histograms into RGB32 images with QPainter: bars over class values, or a 256 x 256 density
 * grid. Both share the margins, the framed and titled plot area and the tick helpers. Each public
 * entry runs inside Guarded, so a drawing that fails gives a null image. SavePng encodes to memory
 * and hands the bytes to WriteFileAtomically. Text drawing needs a GUI application, which
 * EnsureGuiApplication creates once per process.
 */
#include "kel/plot.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "kel/errors.h"
#include "kel/files.h"

namespace kel::plot {
namespace {

// Pixel margins around the plot area: room for the count labels on the left, the title on top, and
// the tick labels and axis label below.
constexpr int kLeft = 70, kRight = 20, kTop = 36, kBottom = 50;

// A round step for about `wanted` ticks over `span`.
double TickStep(double span, int wanted) {
  // The negated test also catches zero, negative and NaN spans.
  if (!(span > 0)) return 1.0;
  const double raw = span / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The first round multiple at or above raw is chosen. For span 10 and 8 ticks, raw is 1.25 and
  // power is 1, so the step is 2.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * power) return m * power;
  }
  return 10.0 * power;
}

QString Number(double v) {
  if (std::fabs(v) >= 1e6) return QString::number(v, 'g', 4);
  // Whole values print without decimals and others with two, so 3 gives "3" and 2.5 gives "2.50".
  return QString::number(v, 'f', std::fabs(v - std::round(v)) < 1e-9 ? 0 : 2);
}

void DrawFrame(QPainter& p, const QRect& area, const QString& title) {
  p.setPen(Qt::black);
  // Shrunk by one pixel so the outline falls on the area's last row and column rather than past
  // them.
  p.drawRect(area.adjusted(0, 0, -1, -1));
  QFont font = p.font();
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 4, p.device()->width(), kTop - 8), Qt::AlignCenter, title);
  font.setBold(false);
  p.setFont(font);
}

QImage HistogramImage(const HistogramPlot& plot, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  p.setFont(font);
  const QRect area(kLeft, kTop, size.width() - kLeft - kRight, size.height() - kTop - kBottom);
  // Only the shorter span's length is used, so extra values or counts are ignored.
  const std::size_t n = std::min(plot.values.size(), plot.counts.size());
  int32_t largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, plot.counts[i]);
  DrawFrame(p, area, plot.title);
  if (n > 0) {
    const double first = plot.values[0], last = plot.values[n - 1];
    // The class width is taken from the first and last values, assuming even spacing. Values 0..9
    // give a width of 1 and an axis from -0.5 to 9.5.
    const double width = n > 1 ? (last - first) / static_cast<double>(n - 1) : 1.0;
    const double low = first - width / 2, high = last + width / 2;
    auto x_of = [&](double v) { return area.left() + (v - low) / (high - low) * area.width(); };
    // Scaled to the height minus 4, so the tallest bar leaves a small gap. With all counts zero,
    // every y is the bottom.
    auto y_of = [&](double c) { return area.bottom() - (largest > 0 ? c / largest : 0.0) * (area.height() - 4); };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 110, 170));
    for (std::size_t i = 0; i < n; ++i) {
      if (plot.counts[i] <= 0) continue;
      const double x0 = x_of(plot.values[i] - width / 2), x1 = x_of(plot.values[i] + width / 2);
      const double y = y_of(plot.counts[i]);
      // At least one pixel wide so narrow classes stay visible; the +1 reaches the bottom row.
      p.drawRect(QRectF(x0, y, std::max(1.0, x1 - x0), area.bottom() - y + 1));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    const double step = TickStep(high - low, 8);
    // Ticks start at the first multiple of the step at or above low: -0.5 with step 2 gives 0, 2,
    // 4, 6, 8.
    for (double t = std::ceil(low / step) * step; t <= high; t += step) {
      const int x = static_cast<int>(std::lround(x_of(t)));
      p.drawLine(x, area.bottom(), x, area.bottom() + 4);
      p.drawText(QRect(x - 40, area.bottom() + 6, 80, 16), Qt::AlignHCenter | Qt::AlignTop, Number(t));
    }
    // max(1, largest) keeps the step positive, so with no counts only the 0 tick is drawn.
    const double count_step = TickStep(std::max(1, largest), 5);
    for (double c = 0; c <= largest; c += count_step) {
      const int y = static_cast<int>(std::lround(y_of(c)));
      p.drawLine(area.left() - 4, y, area.left(), y);
      p.drawText(QRect(0, y - 8, area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, Number(c));
    }
  }
  p.drawText(QRect(area.left(), size.height() - 22, area.width(), 18), Qt::AlignCenter, plot.x_label);
  return image;
}

QImage TwoBandImage(std::span<const int64_t> counts, int band_a, int band_b,
                    const QString& title, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Fewer than 65536 counts give a plain white image with no frame or axes.
  if (counts.size() < 256 * 256) return image;
  int64_t largest = 0;
  for (int64_t c : counts) largest = std::max(largest, c);
  // Density on a logarithmic scale: white for none, then blue to yellow.
  QImage density(256, 256, QImage::Format_RGB32);
  // Log scaling makes t run from just above 0 up to 1 at the largest count. The 1.0 only avoids
  // dividing by zero when all cells are empty.
  const double scale = largest > 0 ? std::log1p(static_cast<double>(largest)) : 1.0;
  for (int r = 0; r < 256; ++r) {
    auto* line = reinterpret_cast<QRgb*>(density.scanLine(r));
    for (int c = 0; c < 256; ++c) {
      // Counts are read row by row and placed unflipped, so count row 0 is the top row of the
      // picture.
      const int64_t n = counts[static_cast<std::size_t>(r) * 256 + c];
      if (n == 0) {
        line[c] = qRgb(255, 255, 255);
        continue;
      }
      const double t = std::log1p(static_cast<double>(n)) / scale;
      // Hue falls from 0.66 (blue) to 0.16 (yellow) as t rises, and brightness rises from 0.55 to
      // 1.
      line[c] = QColor::fromHsvF(static_cast<float>(0.66 - 0.5 * t), 0.9f, static_cast<float>(0.55 + 0.45 * t)).rgb();
    }
  }
  QPainter p(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  p.setFont(font);
  // The area is square, the smaller of the free width and height; the default 560 x 560 gives 470.
  const int side = std::min(size.width() - kLeft - kRight, size.height() - kTop - kBottom);
  const QRect area(kLeft, kTop, side, side);
  p.drawImage(area, density);
  // The frame sits one pixel outside the area so it does not cover the grid's edge cells.
  DrawFrame(p, area.adjusted(-1, -1, 1, 1), title);
  for (int v = 0; v <= 256; v += 32) {
    const int x = area.left() + v * side / 256, y = area.bottom() - v * side / 256;
    p.drawLine(x, area.bottom() + 1, x, area.bottom() + 5);
    // Ticks fall every 32 values up to 256. The last one is labelled 255, the highest grid index.
    p.drawText(QRect(x - 20, area.bottom() + 6, 40, 16), Qt::AlignCenter, QString::number(std::min(v, 255)));
    p.drawLine(area.left() - 5, y, area.left() - 1, y);
    p.drawText(QRect(0, y - 8, area.left() - 8, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(std::min(v, 255)));
  }
  p.drawText(QRect(area.left(), size.height() - 22, side, 18), Qt::AlignCenter,
             QStringLiteral("Banda %1").arg(band_a));
  p.save();
  p.translate(14, area.center().y());
  // Rotated about a point near the left edge so the band B label reads upwards beside the axis.
  p.rotate(-90);
  p.drawText(QRect(-side / 2, -8, side, 16), Qt::AlignCenter, QStringLiteral("Banda %1").arg(band_b));
  p.restore();
  return image;
}

// Qt's own diagnostics (the runtime directory, fonts, the platform plugin) are not the
// batch program's to print: only a fatal one still reaches stderr.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Every message except a fatal one is dropped.
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void MakeGuiApplication() {
  // One application per process: an existing one is reused.
  if (QGuiApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    // Offscreen is chosen only when no platform is set and neither X11 nor Wayland is available.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  qInstallMessageHandler(QuietQtMessages);
  // Static because QGuiApplication keeps references to argc and argv for its whole lifetime. The
  // static pointer makes the application once and keeps it until exit.
  static int argc = 1;
  static char name[] = "kel";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

// Runs a drawing so that no exception leaves the library: a picture that could not be
// drawn (memory ran short) is a null image, which SavePng refuses.
template <class Draw>
QImage Guard(Draw&& draw) {
  QImage image;
  Guarded([&] {
    // If draw() does not complete, image keeps its default value, a null QImage.
    image = draw();
    return kOk;
  });
  return image;
}

}  // namespace

QImage DrawHistogram(const HistogramPlot& plot, QSize size) {
  return Guard([&] { return HistogramImage(plot, size); });
}

QImage DrawTwoBandHistogram(std::span<const int64_t> counts, int band_a, int band_b,
                            const QString& title, QSize size) {
  return Guard([&] { return TwoBandImage(counts, band_a, band_b, title, size); });
}

bool SavePng(const QImage& image, const std::string& path) {
  // Encoded in memory and put in place in one step, as every output is: a failed write
  // leaves no half picture, and the file joins the list of what the process wrote.
  bool saved = false;
  Guarded([&] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A null image or a failed encoding still returns kOk to Guarded; the result is carried by
    // `saved`, which stays false.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
      return kOk;
    }
    saved = WriteFileAtomically(path,
                                std::string_view(bytes.constData(),
                                                 static_cast<std::size_t>(bytes.size())),
                                kErrOpenFile, kErrWriteFile) == kOk;
    return kOk;
  });
  return saved;
}

void EnsureGuiApplication() {
  Guarded([] {
    MakeGuiApplication();
    return kOk;
  });
}

}  // namespace kel::plot
