// The initialisation box shown while the program starts.
#pragma once

#include <QDialog>

class QProgressBar;

namespace kel::ui {

class InitBox : public QDialog {
  Q_OBJECT

 public:
  explicit InitBox(QWidget* parent = nullptr);

 private:
  QProgressBar* bar_;
};

}  // namespace kel::ui
