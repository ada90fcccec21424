// The legend of a one-band palette image: each class value present, its colour and, when a
// names file lies beside the palette, its name.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

namespace kel::ui {

struct LegendEntry {
  int value;
  QRgb colour;
  QString name;  // "" when the names file has none for it
};

// Class names from a text file of lines "value name" ("1 agua"); the name runs to the end
// of the line. Lines that do not start with a value from 0 to 255 and a name are skipped;
// a missing file gives no names.
std::map<int, QString> ReadClassNames(const QString& path);

// The names file of a palette: the same folder and name, with ".txt" (CLASES.pal ->
// CLASES.txt), found whatever the case of its letters.
QString ClassNamesPath(const QString& palette_path);

// The values present in an 8-bit picture, in increasing order, with their colours.
std::vector<LegendEntry> LegendOf(const QImage& picture, const std::map<int, QString>& names);

// A list of colour swatches with their values and names.
class LegendView : public QWidget {
  Q_OBJECT

 public:
  explicit LegendView(QWidget* parent = nullptr);
  void SetEntries(std::vector<LegendEntry> entries);
  const std::vector<LegendEntry>& entries() const { return entries_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<LegendEntry> entries_;
};

}  // namespace kel::ui
