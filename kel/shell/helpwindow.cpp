/*
 * Shows the user guide through the desktop launcher or, failing that, in a non-modal dialog that
 * renders the Markdown file in a text browser.
 */
#include "helpwindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs.h"

namespace kel::ui {

HelpWindow::HelpWindow(const QString& path, QWidget* parent) : QDialog(parent) {
  setObjectName("ayuda");
  setWindowTitle(QStringLiteral("Ayuda de KEL"));
  setModal(false);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("guia");
  browser_->setOpenExternalLinks(true);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // Relative image and link paths in the Markdown resolve against the guide's own folder.
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setMarkdown(QString::fromUtf8(file.readAll()));
  } else {
    browser_->setPlainText(QStringLiteral("No se encuentra la guia del usuario: %1").arg(path));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
  // With WA_DeleteOnClose set by ShowGuide, closing also deletes the window.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
  resize(760, 600);
}

void ShowGuide(QWidget* parent, const QString& path) {
  if (CurrentDialogs().OpenUrl(QUrl::fromLocalFile(path))) return;
  // Looks only among the parent's direct children with object name "ayuda"; without a parent, a
  // new window is made every time.
  auto* window = parent ? parent->findChild<HelpWindow*>(QStringLiteral("ayuda"), Qt::FindDirectChildrenOnly)
                        : nullptr;
  if (!window) {
    window = new HelpWindow(path, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace kel::ui
