// Imagen > Ver: band windows and zoom.
#include <QMdiArea>

#include "../display/imagewindow.h"
#include "../display/picture.h"
#include "../shell/dialogs.h"
#include "../shell/errorbox.h"
#include "../shell/mainframe.h"
#include "commands.h"
#include "kel/paths.h"

namespace kel::ui {
namespace {

// Opens a window for one band without closing the others; false when its picture could
// not be built (nothing is shown then, as for a missing band file).
bool OpenBandWindow(MainFrame& frame, int band) {
  QImage picture;
  const int code = BuildBandPicture(frame.image(), band, picture);
  if (code == kErrInterrupted) ShowError(code, &frame);
  if (code != kOk) return false;
  const QString path = QString::fromLocal8Bit(
      FieldText(frame.image().cab->file_names[band], kPathField).data(),
      static_cast<int>(FieldText(frame.image().cab->file_names[band], kPathField).size()));
  frame.AddImageWindow(new ImageWindow(picture, path, band), true);
  return true;
}

void VerBanda(MainFrame& frame) {
  const std::optional<int> band = CurrentDialogs().AskInteger(
      &frame, QStringLiteral("Valor Entero"), QStringLiteral("Banda:"), 1, -999, 999);
  if (!band) return;
  if (*band < 1 || *band > frame.image().cab->band_count) {
    CurrentDialogs().Message(&frame, QStringLiteral("SET BAND NUMBER"), QMessageBox::Warning);
    return;
  }
  ShowBand(frame, *band);
}

void VerTodo(MainFrame& frame) {
  if (!frame.CloseAllImageWindows()) return;
  for (int band = frame.image().cab->band_count; band >= 1; --band) {
    if (!OpenBandWindow(frame, band)) break;
  }
  frame.mdi().cascadeSubWindows();
}

void WithActiveWindow(MainFrame& frame, void (ImageWindow::*action)()) {
  if (ImageWindow* w = frame.ActiveImageWindow()) (w->*action)();
}

}  // namespace

bool ShowBand(MainFrame& frame, int band) {
  if (!frame.CloseAllImageWindows()) return false;
  return OpenBandWindow(frame, band);
}

void RegisterViewCommands(MainFrame& frame) {
  frame.SetHandler(kCmdVerBanda, [&frame] { VerBanda(frame); });
  frame.SetHandler(kCmdVerTodo, [&frame] { VerTodo(frame); });
  frame.SetHandler(kCmdZoomUp, [&frame] { WithActiveWindow(frame, &ImageWindow::ZoomUp); });
  frame.SetHandler(kCmdZoomDown, [&frame] { WithActiveWindow(frame, &ImageWindow::ZoomDown); });
  frame.SetHandler(kCmdLimpia, [&frame] { WithActiveWindow(frame, &ImageWindow::Clean); });
}

}  // namespace kel::ui
