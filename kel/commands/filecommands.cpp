// Archivo: opening and closing the image, the text editor, opening any file.
#include <QDockWidget>
#include <QFileInfo>
#include <QUrl>

#include "../shell/dialogs.h"
#include "../shell/errorbox.h"
#include "../shell/mainframe.h"
#include "commands.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "texteditor.h"

namespace kel::ui {
namespace {

// Description and patterns alternate, separated by '|', and the list ends in "||"; within one
// group the patterns are joined by ';'.
constexpr char kOpenFilter[] =
    "Ejecutables(*.exe;*.com;*.bat;*.pif)|*.exe;*.com;*.bat;*.pif|"
    "Imagen(*.bmp;*.tif;*.gif;*.jpg)|*.bmp;*.tif;*.gif;*.jpg|Paginas Web(*.htm)|*.htm|"
    "ASCII KEL(*.imx;*.dbv;*.sta;*.rec)|*.imx;*.dbv;*.sta;*.rec|"
    "ASCII KEL(*.fly;*.smp;*.clu;*.txt)|*.fly;*.smp;*.clu;*.txt|"
    "ASCII KEL(*.fuz;*.fit;*.w)|*.fuz;*.fit;*.w|Todos los ficheros (*.*)|*.*||";

// The ZiviDir panel is hidden and the current image unloaded before the dialog, so cancelling it
// leaves no image loaded.
void AbrirImx(MainFrame& frame) {
  if (QDockWidget* zivi = frame.panel(kCmdZiviDir); zivi && zivi->isVisible()) zivi->hide();
  if (frame.image().loaded) DescargaImg(&frame.image());
  const QString path = CurrentDialogs().OpenFile(&frame, QStringLiteral("Abrir"),
                                                 QStringLiteral("Imagen IMX (*.imx)|*.imx||"),
                                                 QStringLiteral("*.imx"));
  if (path.isEmpty()) return;
  OpenImage(frame, path);
}

// The windows close first, each asking for its unsaved picture: one that is kept keeps the
// image open with it.
void CerrarImx(MainFrame& frame) {
  // With no image the warning is shown, yet the windows are still closed.
  if (!frame.image().loaded) {
    CurrentDialogs().Message(&frame, QStringLiteral("NOT .IMX LOADED"), QMessageBox::Warning);
  }
  // A window that refuses to close keeps the image loaded.
  if (!frame.CloseAllImageWindows()) return;
  if (frame.image().loaded) DescargaImg(&frame.image());
}

void AbrirFichero(MainFrame& frame) {
  const QString path = CurrentDialogs().OpenFile(&frame, QStringLiteral("Abrir"),
                                                 QString::fromLatin1(kOpenFilter), QString());
  if (path.isEmpty()) return;
  // The associated program opens the file by its absolute path; nothing passes a shell.
  if (!CurrentDialogs().OpenUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
    CurrentDialogs().Message(&frame, QStringLiteral("No Pudo abrirse el fichero"),
                             QMessageBox::Warning);
  }
}

}  // namespace

// For a four-band BYTE image of 512 columns and 400 rows this gives "scene.imx: 4 bandas BYTE 512
// x 400 — …". The word "banda" is used only for a single band.
QString LoadedMessage(const ImgRecord& img, const QString& path) {
  const CabRecord& cab = *img.cab;
  const std::string_view type = FieldText(cab.data_type, kWordField);
  return QStringLiteral("%1: %2 %3 %4 %5 x %6 \u2014 Imagen > Ver > VerBanda (Ctrl+B)")
      .arg(QFileInfo(path).fileName())
      .arg(cab.band_count)
      .arg(cab.band_count == 1 ? QStringLiteral("banda") : QStringLiteral("bandas"))
      .arg(QString::fromLatin1(type.data(), static_cast<int>(type.size())))
      .arg(cab.columns)
      .arg(cab.rows);
}

bool OpenImage(MainFrame& frame, const QString& path) {
  // The suffix is compared upper-cased; a path shorter than it is refused the same way.
  if (path.size() < 4 || path.right(4).toUpper() != QStringLiteral(".IMX")) {
    CurrentDialogs().Message(&frame, QStringLiteral("Error extension"), QMessageBox::Warning);
    return false;
  }
  if (frame.image().loaded) DescargaImg(&frame.image());
  const int code = CargaImg(&frame.image(), path.toLocal8Bit().constData());
  ShowError(code, &frame);
  // Command states are refreshed whether the load succeeded or not, since any earlier image was
  // unloaded before it.
  frame.UpdateCommandStates();
  if (code == 0) frame.ShowMessage(LoadedMessage(frame.image(), path));
  return code == 0;
}

// Each handler captures the frame by reference, so the frame must outlive its handlers.
void RegisterFileCommands(MainFrame& frame) {
  frame.SetHandler(kCmdAbrirImx, [&frame] { AbrirImx(frame); });
  frame.SetHandler(kCmdCerrarImx, [&frame] { CerrarImx(frame); });
  frame.SetHandler(kCmdAbrirFichero, [&frame] { AbrirFichero(frame); });
  frame.SetHandler(kCmdEditarTexto, [&frame] { EditTextFile(frame); });
  frame.SetHandler(kCmdSalir, [&frame] { frame.close(); });
}

}  // namespace kel::ui
