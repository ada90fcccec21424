// Values of the bands under the cursor, read from the band files one element at a time
// (the picture holds colour indices, not the data).
#pragma once

#include <QString>

#include <vector>

#include "kel/files.h"
#include "kel/stream.h"

namespace kel::ui {

class PixelProbe {
 public:
  struct Band {
    QString label;  // "" for a single band, "R", "G", "B" for a composite
    std::string path;
    PixelType type = PixelType::kByte;
    bool is_void = false;
  };

  PixelProbe(std::vector<Band> bands, int columns, int rows);

  // "123" for one band, "R 45 G 67 B 89" for a composite; "" outside the image or when a
  // band file cannot be read.
  QString ValuesAt(int column, int row);

 private:
  std::vector<Band> bands_;
  std::vector<File> files_;
  int columns_;
  int rows_;
};

}  // namespace kel::ui
