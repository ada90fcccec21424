/*
 * A modal Latin-1 text editor. EditTextFile asks for a file, Load checks its size, reads it and
 * sets the typing limit, and only then is the dialog run. Save and SaveAs write through WriteTo,
 * which replaces the file through QSaveFile, and close the dialog only on success. A textChanged
 * handler undoes any edit that takes the text beyond typing_limit_.
 */
#include "texteditor.h"

#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QVBoxLayout>

#include "../shell/dialogs.h"
#include "../shell/mainframe.h"

namespace kel::ui {
namespace {

// These are the kOpenFilter groups without executables, pictures and web pages.
constexpr char kTextFilter[] =
    "ASCII KEL(*.imx;*.dbv;*.sta;*.rec)|*.imx;*.dbv;*.sta;*.rec|"
    "ASCII KEL(*.fly;*.smp;*.clu;*.txt)|*.fly;*.smp;*.clu;*.txt|"
    "ASCII KEL(*.fuz;*.fit;*.w)|*.fuz;*.fit;*.w|Todos los ficheros (*.*)|*.*||";

}  // namespace

TextEditorDialog::TextEditorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("159");
  setWindowTitle(QStringLiteral("Editor de ficheros de texto"));
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName("61406");
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor_->setFont(QFont(QStringLiteral("monospace")));
  auto* menu_bar = new QMenuBar(this);
  menu_bar->setObjectName("139");
  QMenu* menu = menu_bar->addMenu(QStringLiteral("&Archivo"));
  menu->addAction(QStringLiteral("&Save"), this, [this] { Save(); })->setObjectName("57838");
  menu->addAction(QStringLiteral("Save&As"), this, [this] { SaveAs(); })->setObjectName("57839");
  menu->addAction(QStringLiteral("&Cut"), editor_, &QPlainTextEdit::cut)->setObjectName("57842");
  menu->addAction(QStringLiteral("Co&py"), editor_, &QPlainTextEdit::copy)->setObjectName("57843");
  menu->addAction(QStringLiteral("&Paste"), editor_, &QPlainTextEdit::paste)->setObjectName("57844");
  // Close rejects the dialog, so nothing is written.
  menu->addAction(QStringLiteral("C&lose"), this, &QDialog::reject)->setObjectName("1");
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_bar);
  layout->addWidget(editor_);
  resize(520, 440);
  // Typing stops at the limit (a larger file keeps its own length as the limit).
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    // undo reverts the whole last edit: with a limit of 10000, a paste that brings the text to
    // 10050 characters is removed entirely.
    if (editor_->toPlainText().size() > typing_limit_) editor_->undo();
  });
}

bool TextEditorDialog::Load(const QString& path) {
  QFile file(path);
  // The size is checked before anything is read.
  if (QFileInfo(path).size() > kMaxFileChars) {
    CurrentDialogs().Message(this, QStringLiteral("Tamaño excesivo, use: Archivo-AbrirFichero"),
                             QMessageBox::Warning);
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    CurrentDialogs().Message(this, QStringLiteral("No Pudo abrirse el fichero"), QMessageBox::Warning);
    return false;
  }
  const QString text = QString::fromLatin1(file.readAll());
  path_ = path;
  // This is set before setPlainText, which emits textChanged: a 15000-character file gets a limit
  // of 15000, so loading it is not undone.
  typing_limit_ = std::max<int>(kMaxTypedChars, static_cast<int>(text.size()));
  editor_->setPlainText(text);
  editor_->moveCursor(QTextCursor::Start);
  setWindowTitle(QStringLiteral("Editor de ficheros de texto - %1").arg(QFileInfo(path).fileName()));
  return true;
}

bool TextEditorDialog::WriteTo(const QString& path) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file as it was.
  QSaveFile file(path);
  const QByteArray bytes = editor_->toPlainText().toLatin1();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    CurrentDialogs().Message(this, QStringLiteral("No se pudo grabar el fichero %1").arg(path),
                             QMessageBox::Warning);
    return false;
  }
  return true;
}

bool TextEditorDialog::Save() {
  if (!WriteTo(path_)) return false;
  accept();
  return true;
}

bool TextEditorDialog::SaveAs() {
  const QString path = CurrentDialogs().SaveFile(this, QStringLiteral("Guardar como"),
                                                 QStringLiteral("Todos los ficheros (*.*)|*.*||"),
                                                 path_);
  // Cancelling the name returns false and leaves the dialog open.
  if (path.isEmpty() || !WriteTo(path)) return false;
  accept();
  return true;
}

void EditTextFile(MainFrame& frame) {
  const QString path = CurrentDialogs().OpenFile(&frame, QStringLiteral("Abrir"),
                                                 QString::fromLatin1(kTextFilter), QString());
  if (path.isEmpty()) return;
  TextEditorDialog dialog(&frame);
  if (dialog.Load(path)) dialog.exec();
}

}  // namespace kel::ui
