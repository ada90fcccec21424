/*
 * Builds a modal dialog for choosing three band numbers, for red, green and blue, and one of four
 * output choices. Each spin box runs from 0 to the band count and starts at 4, 3 and 2, each cut
 * down to the band count; the second radio button starts checked. On OK, done() runs Validate on
 * the current values: a failed check shows a warning and turns the OK into a rejection, so the
 * dialog closes either way. Callers read red(), green(), blue() and output() after it closes.
 */
#include "compositedialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "../shell/dialogs.h"

namespace kel::ui {

CompositeDialog::CompositeDialog(int band_count, QWidget* parent)
    : QDialog(parent), band_count_(band_count) {
  setObjectName("120");
  setWindowTitle(QStringLiteral("Bandas Combinadas"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const char* labels[] = {"Red", "Green", "Blue"};
  const char* ids[] = {"1052", "1053", "1054"};
  // With 3 bands the start values are 3, 3 and 2; with 1 band they are all 1.
  const int initial[] = {std::min(4, band_count), std::min(3, band_count), std::min(2, band_count)};
  for (int i = 0; i < 3; ++i) {
    bands_[i] = new QSpinBox(this);
    bands_[i]->setObjectName(ids[i]);
    // Each channel may be 0; Validate rejects only the case where all three are 0.
    bands_[i]->setRange(0, band_count);
    bands_[i]->setValue(initial[i]);
    form->addRow(QString::fromLatin1(labels[i]), bands_[i]);
  }
  layout->addLayout(form);
  auto* box = new QGroupBox(this);
  auto* box_layout = new QVBoxLayout(box);
  const char* texts[] = {"&Ver", "&FileImx", "&FileBmp", "&FileTif"};
  const char* radio_ids[] = {"1055", "1056", "1057", "1058"};
  for (int i = 0; i < 4; ++i) {
    outputs_[i] = new QRadioButton(QString::fromLatin1(texts[i]), box);
    outputs_[i]->setObjectName(radio_ids[i]);
    box_layout->addWidget(outputs_[i]);
  }
  // Index 1 is Output::kFileImx, since the radio buttons are created in enum order.
  outputs_[1]->setChecked(true);
  layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int CompositeDialog::red() const { return bands_[0]->value(); }
int CompositeDialog::green() const { return bands_[1]->value(); }
int CompositeDialog::blue() const { return bands_[2]->value(); }

CompositeDialog::Output CompositeDialog::output() const {
  for (int i = 0; i < 4; ++i) {
    // Button index i converts straight to Output because the buttons were created in enum order;
    // kFileImx is returned when none is checked.
    if (outputs_[i]->isChecked()) return static_cast<Output>(i);
  }
  return Output::kFileImx;
}

void CompositeDialog::EnableOutput(Output output, bool enabled) {
  // The enum value is used directly as the array index, so it relies on the same enum order as the
  // constructor.
  outputs_[static_cast<int>(output)]->setEnabled(enabled);
}

// The first failing check wins: with 4 bands, red 5 and green 9 give only the red message.
QString CompositeDialog::Validate(int red, int green, int blue, int band_count) {
  if (red < 0 || red > band_count) return QStringLiteral("SET RED BAND NUMBER");
  if (green < 0 || green > band_count) return QStringLiteral("SET GREEN BAND NUMBER");
  if (blue < 0 || blue > band_count) return QStringLiteral("SET BLUE BAND NUMBER");
  if (red == 0 && green == 0 && blue == 0) return QStringLiteral("SELECCIONE AL MENOS UNA BANDA");
  return {};
}

void CompositeDialog::done(int result) {
  if (result == QDialog::Accepted) {
    const QString problem = Validate(red(), green(), blue(), band_count_);
    if (!problem.isEmpty()) {
      // The command ends with the box, as the choice cannot be used.
      CurrentDialogs().Message(this, problem, QMessageBox::Warning);
      // A rejected result closes the dialog instead of keeping it open for another try.
      result = QDialog::Rejected;
    }
  }
  QDialog::done(result);
}

}  // namespace kel::ui
