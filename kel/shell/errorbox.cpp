/*
 * Shows an error code's table line, plus any library detail, through the current Dialogs. It
 * remembers the last code shown until TakeShownError reads and clears it.
 */
#include "errorbox.h"

#include <QApplication>

#include <string>
#include <utility>

#include "dialogs.h"
#include "kel/errors.h"

namespace kel::ui {
namespace {
int last_shown = 0;
}  // namespace

void ShowError(int code, QWidget* parent) {
  if (code == 0) return;
  last_shown = code;
  // Without a parent, the box falls back to the active window.
  if (!parent) parent = QApplication::activeWindow();
  QString text = QString::fromStdString(ErrorLine(code));
  if (const std::string detail = TakeErrorDetail(); !detail.empty()) {
    text += '\n' + QString::fromLocal8Bit(detail.data(), static_cast<int>(detail.size()));
  }
  CurrentDialogs().Message(parent, text, QMessageBox::Warning);
}

int TakeShownError() { return std::exchange(last_shown, 0); }

}  // namespace kel::ui
