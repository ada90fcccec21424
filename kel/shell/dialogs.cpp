/*
 * Provides two implementations of Dialogs: one built on Qt's dialog classes, and one that prints
 * to stderr and answers every request as cancelled or No. The one in use is held in a
 * function-local static that InstallDialogs swaps. The file also installs Qt's Spanish translation
 * once and converts the pipe-separated filter strings into Qt's name-filter form.
 */
#include "dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QTranslator>
#include <QStringList>

#include <cstdio>

namespace kel::ui {
namespace {

class QtDialogs final : public Dialogs {
 public:
  QString OpenFile(QWidget* parent, const QString& title, const QString& filter,
                   const QString& default_name) override {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // Qt's own, in Spanish
    dialog.setNameFilter(QtFilter(filter));
    // A default containing '*' is a pattern rather than a name, so nothing is preselected then.
    if (!default_name.contains('*')) dialog.selectFile(default_name);
    // Cancel gives an empty string, which callers read as cancelled; value(0) is also empty if
    // nothing was selected.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  }

  QString SaveFile(QWidget* parent, const QString& title, const QString& filter,
                   const QString& default_name) override {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFilter(filter));
    // Keeps Qt's overwrite confirmation switched on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!default_name.contains('*')) dialog.selectFile(default_name);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  }

  void Message(QWidget* parent, const QString& text, QMessageBox::Icon icon) override {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
  }

  QMessageBox::StandardButton Question(QWidget* parent, const QString& text,
                                       QMessageBox::StandardButtons buttons) override {
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), text, buttons, parent);
    // exec returns the clicked standard button, so the cast gives the answer directly.
    return static_cast<QMessageBox::StandardButton>(box.exec());
  }

  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override {
    const QColor color = QColorDialog::getColor(initial, parent, QString(),
                                                QColorDialog::DontUseNativeDialog);
    // The colour dialog returns an invalid colour on cancel.
    return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
  }

  std::optional<int> AskInteger(QWidget* parent, const QString& title, const QString& label,
                                int value, int minimum, int maximum) override {
    bool ok = false;
    // Step 1; ok is false on cancel.
    const int v = QInputDialog::getInt(parent, title, label, value, minimum, maximum, 1, &ok);
    return ok ? std::optional<int>(v) : std::nullopt;
  }

  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class StderrDialogs final : public Dialogs {
 public:
  QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  void Message(QWidget*, const QString& text, QMessageBox::Icon) override { Print(text); }
  QMessageBox::StandardButton Question(QWidget*, const QString& text,
                                       QMessageBox::StandardButtons) override {
    Print(text);
    return QMessageBox::No;
  }
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
  std::optional<int> AskInteger(QWidget*, const QString&, const QString&, int, int, int) override {
    return std::nullopt;
  }
  bool OpenUrl(const QUrl&) override { return false; }

 private:
  static void Print(const QString& text) {
    std::fprintf(stderr, "kel: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
  }
};

std::unique_ptr<Dialogs>& Installed() {
  // Created on first use, so the Qt dialogs are in place until InstallDialogs replaces them.
  static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
  return dialogs;
}

}  // namespace

Dialogs& CurrentDialogs() { return *Installed(); }

std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs) {
  // Swapping hands ownership of the old object to the caller; a reference from CurrentDialogs
  // stays usable only while that object lives.
  std::swap(Installed(), dialogs);
  return dialogs;
}

bool InstallSpanishQtTexts() {
  static QTranslator* translator = nullptr;
  // The static pointer makes a second call return at once. On success the translator is released,
  // so it lives as long as the process; after a failed load the next call tries again.
  if (translator) return true;
  auto loaded = std::make_unique<QTranslator>();
  if (!loaded->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  translator = loaded.release();
  QCoreApplication::installTranslator(translator);
  return true;
}

std::unique_ptr<Dialogs> ConsoleDialogs() { return std::make_unique<StderrDialogs>(); }

QString ApplicationTitle() { return QStringLiteral("KEL "); }

QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // Parts come in description/pattern pairs. For example, "Image Files (*.imx)|*.imx||" splits
  // into four parts and gives "Image Files (*.imx *.IMX)"; the empty third part ends the loop.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    if (description.isEmpty()) break;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      patterns << p.trimmed();
      // The upper-case copy is added only when it differs and the pattern is not the catch-all.
      if (p.trimmed() != "*.*" && p.toUpper() != p) patterns << p.trimmed().toUpper();
    }
    // Qt reads the patterns from the parentheses of each entry.
    QString label = description;
    if (const int open = label.indexOf('('); open >= 0) label = label.left(open).trimmed();
    // "*.*" becomes Qt's "*".
    out << QStringLiteral("%1 (%2)").arg(label, patterns.join(' ').replace("*.*", "*"));
  }
  return out.join(";;");
}

}  // namespace kel::ui
