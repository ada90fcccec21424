#include "errorbox.h"

#include <QApplication>

#include "dialogs.h"
#include "kel/errors.h"

namespace kel::ui {

void ShowError(int code, QWidget* parent) {
  if (code == 0) return;
  if (!parent) parent = QApplication::activeWindow();
  CurrentDialogs().Message(parent, QString::fromStdString(ErrorLine(code)), QMessageBox::Warning);
}

}  // namespace kel::ui
