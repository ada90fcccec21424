// Pictures of statistics: a histogram as bars over its class values, and a two-band
// histogram as a density image, drawn offscreen with QPainter. The batch front end saves
// them as PNG; the display shows the same pictures.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <span>
#include <string>

namespace kel::plot {

struct HistogramPlot {
  std::span<const float> values;   // class values, one per class
  std::span<const int32_t> counts;  // pixel count per class
  QString title;
  QString x_label;
};

// Bars of the class counts with axes, ticks and the largest count; a null image when
// memory ran short.
QImage DrawHistogram(const HistogramPlot& plot, QSize size = {720, 420});

// A 256 x 256 grid of counts (row 255 - b, column a) drawn with a logarithmic grey-to-colour
// scale, band A across and band B up, with axes; a null image when memory ran short.
QImage DrawTwoBandHistogram(std::span<const int64_t> counts, int band_a, int band_b,
                            const QString& title, QSize size = {560, 560});

// Writes the picture as PNG; false for a null picture or when the file cannot be written.
bool SavePng(const QImage& image, const std::string& path);

// Text in the pictures needs a GUI application; a command-line program that has none
// gets one here, on the offscreen platform when no display is configured.
void EnsureGuiApplication();

}  // namespace kel::plot
