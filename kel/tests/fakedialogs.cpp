/*
 * Stands in for Dialogs in tests. File and integer dialogs return queued answers in order, and an
 * empty queue gives an empty path or no value, which the caller reads as a cancel. Messages and
 * questions are recorded, questions answer Cancel, and colour choice always declines.
 */
#include "fakedialogs.h"

namespace kel::ui::test {

QString FakeDialogs::OpenFile(QWidget*, const QString&, const QString&, const QString&) {
  ++file_dialogs;
  return files.isEmpty() ? QString() : files.dequeue();
}

QString FakeDialogs::SaveFile(QWidget*, const QString&, const QString&, const QString&) {
  ++file_dialogs;
  return files.isEmpty() ? QString() : files.dequeue();
}

void FakeDialogs::Message(QWidget*, const QString& text, QMessageBox::Icon) { messages << text; }

QMessageBox::StandardButton FakeDialogs::Question(QWidget*, const QString& text,
                                                  QMessageBox::StandardButtons) {
  messages << text;
  return QMessageBox::Cancel;
}

std::optional<QColor> FakeDialogs::ChooseColor(QWidget*, const QColor&) { return std::nullopt; }

std::optional<int> FakeDialogs::AskInteger(QWidget*, const QString&, const QString&, int, int, int) {
  if (integers.isEmpty()) return std::nullopt;
  return integers.dequeue();
}

FakeDialogsScope::FakeDialogsScope() {
  auto fake = std::make_unique<FakeDialogs>();
  // The raw pointer is taken before the move empties fake. The scope reaches the installed object
  // through it, while previous_ keeps InstallDialogs' return for the destructor to reinstall.
  fake_ = fake.get();
  previous_ = InstallDialogs(std::move(fake));
}

FakeDialogsScope::~FakeDialogsScope() { InstallDialogs(std::move(previous_)); }

}  // namespace kel::ui::test
