/*
 * A frameless initialisation dialog with a message label and a progress bar. 400 ms after
 * construction a one-shot timer, bound to the dialog's lifetime, steps the bar through its
 * positions in one go and then accepts the dialog, which closes it.
 */
#include "initbox.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kel::ui {

InitBox::InitBox(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
  setObjectName("111");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Por favor espere....    inicializacion en curso"), this);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("1030");
  bar_->setRange(21, 261);
  bar_->setTextVisible(false);
  layout->addWidget(label);
  layout->addWidget(bar_);
  // After 400 ms the bar runs through its positions and the box closes.
  QTimer::singleShot(400, this, [this] {
    for (int position = 21; position <= 260; ++position) bar_->setValue(position);
    accept();
  });
}

}  // namespace kel::ui
