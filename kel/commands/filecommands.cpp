// Archivo: opening and closing the image, the text editor, opening any file.
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QUrl>

#include "../shell/dialogs.h"
#include "../shell/errorbox.h"
#include "../shell/mainframe.h"
#include "commands.h"
#include "kel/image.h"
#include "texteditor.h"

namespace kel::ui {
namespace {

constexpr char kOpenFilter[] =
    "Ejecutables(*.exe;*.com;*.bat;*.pif)|*.exe;*.com;*.bat;*.pif|"
    "Imagen(*.bmp;*.tif;*.gif;*.jpg)|*.bmp;*.tif;*.gif;*.jpg|Paginas Web(*.htm)|*.htm|"
    "ASCII KEL(*.imx;*.dbv;*.sta;*.rec)|*.imx;*.dbv;*.sta;*.rec|"
    "ASCII KEL(*.fly;*.smp;*.clu;*.txt)|*.fly;*.smp;*.clu;*.txt|"
    "ASCII KEL(*.fuz;*.fit;*.w)|*.fuz;*.fit;*.w|Todos los ficheros (*.*)|*.*||";

void AbrirImx(MainFrame& frame) {
  if (QDockWidget* zivi = frame.panel(kCmdZiviDir); zivi && zivi->isVisible()) zivi->hide();
  if (frame.image().loaded) DescargaImg(&frame.image());
  const QString path = CurrentDialogs().OpenFile(&frame, QStringLiteral("Abrir"),
                                                 QStringLiteral("Imagen IMX (*.imx)|*.imx||"),
                                                 QStringLiteral("*.imx"));
  if (path.isEmpty()) return;
  OpenImage(frame, path);
}

void CerrarImx(MainFrame& frame) {
  if (frame.image().loaded) {
    DescargaImg(&frame.image());
  } else {
    CurrentDialogs().Message(&frame, QStringLiteral("NOT .IMX LOADED"), QMessageBox::Warning);
  }
  frame.CloseAllImageWindows();
}

void AbrirFichero(MainFrame& frame) {
  const QString path = CurrentDialogs().OpenFile(&frame, QStringLiteral("Abrir"),
                                                 QString::fromLatin1(kOpenFilter), QString());
  if (path.isEmpty()) return;
  // The associated program opens the file by its absolute path; nothing passes a shell.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
    CurrentDialogs().Message(&frame, QStringLiteral("No Pudo abrirse el fichero"),
                             QMessageBox::Warning);
  }
}

}  // namespace

bool OpenImage(MainFrame& frame, const QString& path) {
  // The suffix is compared upper-cased; a path shorter than it is refused the same way.
  if (path.size() < 4 || path.right(4).toUpper() != QStringLiteral(".IMX")) {
    CurrentDialogs().Message(&frame, QStringLiteral("Error extension"), QMessageBox::Warning);
    return false;
  }
  if (frame.image().loaded) DescargaImg(&frame.image());
  const int code = CargaImg(&frame.image(), path.toLocal8Bit().constData());
  ShowError(code, &frame);
  frame.UpdateCommandStates();
  return code == 0;
}

void RegisterFileCommands(MainFrame& frame) {
  frame.SetHandler(kCmdAbrirImx, [&frame] { AbrirImx(frame); });
  frame.SetHandler(kCmdCerrarImx, [&frame] { CerrarImx(frame); });
  frame.SetHandler(kCmdAbrirFichero, [&frame] { AbrirFichero(frame); });
  frame.SetHandler(kCmdEditarTexto, [&frame] { EditTextFile(frame); });
  frame.SetHandler(kCmdSalir, [&frame] { frame.close(); });
}

}  // namespace kel::ui
