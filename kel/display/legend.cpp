/*
 * Builds colour legends for 8-bit class pictures. ReadClassNames reads a text file of "value name"
 * lines, and ClassNamesPath finds that file beside a palette. LegendOf lists the values actually
 * present in a picture, each with its colour and any name. LegendView draws those entries as rows
 * of swatch, value and name.
 */
#include "legend.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <string>

#include "kel/paths.h"
#include "kel/text.h"

namespace kel::ui {
namespace {

// Sizes in pixels of the swatch, a row and the margins.
constexpr int kSwatch = 16;
constexpr int kRow = 20;
constexpr int kMargin = 6;

}  // namespace

// The value is the first token up to a blank or tab; it must parse and lie in 0..255, and the
// rest, trimmed, must not be empty. Other lines are skipped, and a repeated value keeps the later
// name. "12  Pinar" maps 12 to "Pinar"; an empty path or an unreadable file gives an empty map.
std::map<int, QString> ReadClassNames(const QString& path) {
  std::map<int, QString> names;
  std::string text;
  if (path.isEmpty() || !ReadTextFile(path.toStdString(), text)) return names;
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view trimmed = TrimBlanks(line);
    std::size_t end = 0;
    while (end < trimmed.size() && trimmed[end] != ' ' && trimmed[end] != '\t') ++end;
    std::int64_t value = 0;
    if (!ParseInt64(trimmed.substr(0, end), value) || value < 0 || value > 255) continue;
    const std::string_view name = TrimBlanks(trimmed.substr(end));
    if (name.empty()) continue;
    // Names files are written by hand: UTF-8 when they are valid UTF-8, else Latin-1.
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
    QString decoded = QString::fromUtf8(bytes);
    // A line whose valid UTF-8 holds U+FFFD is also decoded as Latin-1.
    if (decoded.contains(QChar::ReplacementCharacter)) decoded = QString::fromLatin1(bytes);
    names[static_cast<int>(value)] = decoded;
  }
  return names;
}

// "a.b.pal" becomes "a.b.txt" in the same folder, since completeBaseName drops only the last
// suffix.
QString ClassNamesPath(const QString& palette_path) {
  const QFileInfo palette(palette_path);
  const QString wanted = palette.dir().filePath(palette.completeBaseName() + QStringLiteral(".txt"));
  return QString::fromStdString(ResolveForReading(wanted.toStdString()).string());
}

// Every pixel is scanned, and entries come out in ascending value order. A value beyond the colour
// table gets the grey of its own number, and a picture that is not 8-bit indexed gives no entries.
std::vector<LegendEntry> LegendOf(const QImage& picture, const std::map<int, QString>& names) {
  std::vector<LegendEntry> entries;
  if (picture.format() != QImage::Format_Indexed8) return entries;
  bool present[256] = {};
  for (int r = 0; r < picture.height(); ++r) {
    const uchar* row = picture.constScanLine(r);
    for (int c = 0; c < picture.width(); ++c) present[row[c]] = true;
  }
  for (int v = 0; v < 256; ++v) {
    if (!present[v]) continue;
    const auto name = names.find(v);
    entries.push_back({v, v < picture.colorCount() ? picture.color(v) : qRgb(v, v, v),
                       name == names.end() ? QString() : name->second});
  }
  return entries;
}

LegendView::LegendView(QWidget* parent) : QWidget(parent) { setObjectName("leyenda-lista"); }

void LegendView::SetEntries(std::vector<LegendEntry> entries) {
  entries_ = std::move(entries);
  updateGeometry();
  update();
}

QSize LegendView::sizeHint() const {
  int width = 120;
  for (const LegendEntry& e : entries_) {
    // At least 120 wide; otherwise wide enough for the margins, swatch, number space and the
    // longest name.
    width = std::max(width, kMargin * 3 + kSwatch + 30 + fontMetrics().horizontalAdvance(e.name));
  }
  // For example, 5 entries give a height of 12 + 100 = 112.
  return {width, kMargin * 2 + kRow * static_cast<int>(entries_.size())};
}

void LegendView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  int y = kMargin;
  // Sized for "255" so all values right-align in one column.
  const int number_width = fontMetrics().horizontalAdvance(QStringLiteral("255"));
  for (const LegendEntry& e : entries_) {
    p.setPen(Qt::black);
    p.setBrush(QColor(e.colour));
    p.drawRect(kMargin, y + (kRow - kSwatch) / 2, kSwatch, kSwatch);
    const QRect number(kMargin * 2 + kSwatch, y, number_width, kRow);
    p.drawText(number, Qt::AlignVCenter | Qt::AlignRight, QString::number(e.value));
    // The name takes the rest of the row's width.
    p.drawText(QRect(number.right() + kMargin, y, width() - number.right() - kMargin, kRow),
               Qt::AlignVCenter | Qt::AlignLeft, e.name);
    y += kRow;
  }
}

}  // namespace kel::ui
