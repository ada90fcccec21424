// Support for the program's offscreen tests: dialog answers given by the test instead of a
// person (and a record of the boxes shown), new main frames, and screenshots.
#pragma once

#include <QQueue>
#include <QSize>
#include <QStringList>

#include <memory>

#include "shell/dialogs.h"
#include "shell/mainframe.h"

namespace kel::ui::test {

class FakeDialogs final : public Dialogs {
 public:
  QQueue<QString> files;     // answers of the file dialogs, in order ("" = cancel)
  QQueue<int> integers;      // answers of the integer dialog
  QQueue<QMessageBox::StandardButton> answers;  // answers of the questions (then Cancel)
  QStringList messages;      // every box shown
  QStringList default_names; // the default name each file dialog offered
  QList<QUrl> launched;      // every file handed to the launcher, which never answers
  int file_dialogs = 0;

  QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override;
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override;
  void Message(QWidget*, const QString& text, QMessageBox::Icon) override;
  QMessageBox::StandardButton Question(QWidget*, const QString& text,
                                       QMessageBox::StandardButtons) override;
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override;
  std::optional<int> AskInteger(QWidget*, const QString&, const QString&, int, int, int) override;
  bool OpenUrl(const QUrl& url) override;
};

// Installs a FakeDialogs for the life of the scope and gives access to it.
class FakeDialogsScope {
 public:
  FakeDialogsScope();
  ~FakeDialogsScope();
  FakeDialogs& operator*() { return *fake_; }
  FakeDialogs* operator->() { return fake_; }

 private:
  FakeDialogs* fake_;
  std::unique_ptr<Dialogs> previous_;
};

// A shown main frame with every command attached and no image loaded.
std::unique_ptr<MainFrame> NewFrame(QSize size);

// Writes the picture of a widget to $KEL_SCREENSHOT_DIR/<name>.png when that is set.
void Screenshot(QWidget& widget, const QString& name);

}  // namespace kel::ui::test
