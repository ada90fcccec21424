/*
 * Reads one element per band at a pixel straight from the band files and formats the values as
 * text; each band file is opened on first use and kept open for later calls.
 */
#include "pixelprobe.h"

#include <unistd.h>

#include <QStringList>

#include <cmath>

namespace kel::ui {

PixelProbe::PixelProbe(std::vector<Band> bands, int columns, int rows)
    : bands_(std::move(bands)), columns_(columns), rows_(rows) {
  files_.resize(bands_.size());
}

QString PixelProbe::ValuesAt(int column, int row) {
  // Outside the picture gives an empty string without touching any file.
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return {};
  QStringList parts;
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    const Band& band = bands_[i];
    QString text;
    if (band.is_void) {
      text = QStringLiteral("VOID");
    } else {
      if (!files_[i]) files_[i] = OpenForReading(band.path);
      if (!files_[i]) return {};
      const int bytes = PixelBytes(band.type);
      unsigned char element[4];
      // Row-major offset: with 100 columns and 2-byte elements, column 10 of row 2 lies at (2 *
      // 100 + 10) * 2 = 420.
      const auto offset = (static_cast<off_t>(row) * columns_ + column) * bytes;
      // pread leaves the file position alone; a short read empties the whole result.
      if (::pread(::fileno(files_[i].get()), element, static_cast<std::size_t>(bytes), offset) != bytes) {
        return {};
      }
      float value = 0;
      ElementsToFloat(element, band.type, 1, &value);
      // REAL shows 7 significant digits; other types show whole numbers.
      text = band.type == PixelType::kReal ? QString::number(value, 'g', 7)
                                           : QString::number(static_cast<long long>(value));
    }
    parts << (band.label.isEmpty() ? text : band.label + ' ' + text);
  }
  return parts.join(QStringLiteral("  "));
}

}  // namespace kel::ui
