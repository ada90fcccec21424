// Dialog 107 "Tamaño de Imagen": the new size of a window's picture.
#pragma once

#include <QDialog>
#include <QSize>

class QCheckBox;
class QSpinBox;

namespace kel::ui {

class SizeDialog : public QDialog {
  Q_OBJECT

 public:
  SizeDialog(QSize current, QWidget* parent = nullptr);
  QSize size_chosen() const;

 protected:
  void done(int result) override;

 private:
  QSize current_;
  QSpinBox* columns_;
  QSpinBox* rows_;
  QCheckBox* keep_;
  bool updating_ = false;
};

}  // namespace kel::ui
