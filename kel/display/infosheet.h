// The image information sheet "Informacion": four read-only pages about the open image and
// its reference system.
#pragma once

#include <QDialog>

#include "kel/image.h"

class QTabWidget;

namespace kel::ui {

class InfoSheet : public QDialog {
  Q_OBJECT

 public:
  // Loads the reference record of the image's system; a failure is shown and the sheet
  // still opens with the image's own pages.
  explicit InfoSheet(ImgRecord& img, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  // The text of the field with this label on page `page` (for tests).
  QString Field(int page, const QString& label) const;

 private:
  QTabWidget* tabs_;
};

}  // namespace kel::ui
