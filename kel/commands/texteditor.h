// Archivo > Editar texto: a small editor for the system's text files.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace kel::ui {

class MainFrame;

// The editor dialog "Editor de ficheros de texto" on one file. Files are read and written
// as bytes (Latin-1), so that every character of a data file survives a save.
class TextEditorDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxFileChars = 20000;
  static constexpr int kMaxTypedChars = 10000;

  explicit TextEditorDialog(QWidget* parent = nullptr);

  // Reads the file; false (after telling the user) when it is too large or unreadable.
  bool Load(const QString& path);
  // "&Save": replaces the file with the text, through a temporary file; closes on success.
  bool Save();
  // "Save&As": the same to a file the user names.
  bool SaveAs();

  QPlainTextEdit* editor() const { return editor_; }
  const QString& path() const { return path_; }

 private:
  bool WriteTo(const QString& path);

  QPlainTextEdit* editor_;
  QString path_;
  int typing_limit_ = kMaxTypedChars;
};

void EditTextFile(MainFrame& frame);

}  // namespace kel::ui
