// The user guide in a window of the program, for machines where no desktop launcher opens
// it.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace kel::ui {

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  // Shows the Markdown file `path`; a file that cannot be read shows where it was looked for.
  explicit HelpWindow(const QString& path, QWidget* parent = nullptr);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

// Opens the guide with the desktop's launcher, or else in the program's own help window
// (one, raised again when asked again).
void ShowGuide(QWidget* parent, const QString& path);

}  // namespace kel::ui
