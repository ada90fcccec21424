/*
 * Asks for a picture's new columns and rows in two spin boxes, optionally tied to the proportions
 * of the current size. On OK it stays open while either side is zero; the caller reads the answer
 * with size_chosen after exec.
 */
#include "sizedialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include "../shell/dialogs.h"

namespace kel::ui {

namespace {
constexpr int kLargestSide = 65535;
}

SizeDialog::SizeDialog(QSize current, QWidget* parent) : QDialog(parent), current_(current) {
  setObjectName("107");
  setWindowTitle(QString::fromUtf8("Tamaño de Imagen"));
  columns_ = new QSpinBox(this);
  columns_->setObjectName("1000");
  rows_ = new QSpinBox(this);
  rows_->setObjectName("1001");
  for (QSpinBox* box : {columns_, rows_}) box->setRange(0, kLargestSide);
  columns_->setValue(current.width());
  rows_->setValue(current.height());
  keep_ = new QCheckBox(QStringLiteral("Mantener proporciones"), this);
  keep_->setObjectName("1009");
  keep_->setChecked(true);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Columnas"), columns_);
  form->addRow(QStringLiteral("Filas"), rows_);
  form->addRow(keep_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // With proportions kept, one side follows the other.
  connect(columns_, &QSpinBox::valueChanged, this, [this](int columns) {
    // The updating_ guard stops the rows box's own handler from recomputing columns from the
    // rounded rows value. A zero current side would divide by zero, so the link is off then.
    if (updating_ || !keep_->isChecked() || current_.width() == 0) return;
    updating_ = true;
    // Widened to long long because 65535 × 65535 overflows int. For example, current 640 × 480 and
    // columns 320 give rows 320 × 480 / 640 = 240, rounded down.
    rows_->setValue(static_cast<int>(static_cast<long long>(columns) * current_.height() / current_.width()));
    updating_ = false;
  });
  connect(rows_, &QSpinBox::valueChanged, this, [this](int rows) {
    if (updating_ || !keep_->isChecked() || current_.height() == 0) return;
    updating_ = true;
    columns_->setValue(static_cast<int>(static_cast<long long>(rows) * current_.width() / current_.height()));
    updating_ = false;
  });
}

QSize SizeDialog::size_chosen() const { return {columns_->value(), rows_->value()}; }

void SizeDialog::done(int result) {
  // Only OK is checked; Cancel and closing pass straight through to QDialog::done.
  if (result == QDialog::Accepted && (columns_->value() <= 0 || rows_->value() <= 0)) {
    CurrentDialogs().Message(this, QStringLiteral("no se admiten valores nulos"), QMessageBox::Warning);
    return;  // the dialog stays open
  }
  QDialog::done(result);
}

}  // namespace kel::ui
