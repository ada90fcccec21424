// The one seam between commands and the person at the screen: file dialogs, message boxes,
// the colour chooser and the small integer dialog. The program uses the Qt dialogs; tests
// install their own answers so that commands run end to end without anyone there.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QWidget;

namespace kel::ui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // `filter` uses the system's form "Image Files (*.imx)|*.imx||"; an empty result means
  // the user cancelled.
  virtual QString OpenFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& default_name) = 0;
  virtual QString SaveFile(QWidget* parent, const QString& title, const QString& filter,
                           const QString& default_name) = 0;
  // A modal box titled with the application title.
  virtual void Message(QWidget* parent, const QString& text, QMessageBox::Icon icon) = 0;
  virtual QMessageBox::StandardButton Question(QWidget* parent, const QString& text,
                                               QMessageBox::StandardButtons buttons) = 0;
  virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
  // Dialog "Valor Entero": one integer with a spin button.
  virtual std::optional<int> AskInteger(QWidget* parent, const QString& title,
                                        const QString& label, int value, int minimum,
                                        int maximum) = 0;
  // Hands a file or page to the desktop's launcher; false when none answers.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The dialogs in use (the Qt ones unless a test installed others).
Dialogs& CurrentDialogs();
// Installs other dialogs; returns the previous ones.
std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs);
// Dialogs for a run that nobody watches (a screenshot): every box goes to stderr, every
// question is answered No, every file dialog and chooser is cancelled, nothing is launched.
std::unique_ptr<Dialogs> ConsoleDialogs();

// Qt's own texts (standard buttons, file and colour dialogs) in Spanish, from Qt's
// translations; false when they are not installed.
bool InstallSpanishQtTexts();

// The application title, caption of every message box: "KEL ".
QString ApplicationTitle();

// Turns a filter of the form "Desc (*.a;*.b)|*.a;*.b|…||" into Qt's "Desc (*.a *.b *.A *.B);;…".
// File names on Linux are case-sensitive, and the system writes upper-case extensions.
QString QtFilter(const QString& filter);

}  // namespace kel::ui
