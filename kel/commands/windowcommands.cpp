// Ventana and AcercaDe: window arrangement, bars, the About box, help and the 3D viewer.
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMdiArea>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include "../shell/dialogs.h"
#include "../shell/helpwindow.h"
#include "../shell/mainframe.h"
#include "commands.h"

namespace kel::ui {
namespace {

void Toggle(QWidget* bar) { bar->setVisible(!bar->isVisible()); }

// The guide: the README installed with the program, else the one of the source tree.
QString GuidePath() {
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).filePath("../share/doc/kel/README.md");
  if (QFileInfo::exists(installed)) return QFileInfo(installed).absoluteFilePath();
  return QStringLiteral(KEL_SOURCE_DIR "/README.md");
}

// The 3D viewer: $KEL_3D_VIEWER or "kel3d", looked up beside the program and then on the
// PATH (never in the current folder).
QString FindViewer() {
  const QString name = qEnvironmentVariable("KEL_3D_VIEWER", QStringLiteral("kel3d"));
  if (QFileInfo(name).isAbsolute()) return QFileInfo(name).isExecutable() ? name : QString();
  if (name.contains('/')) return {};
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStandardPaths::findExecutable(name);
}

void StartViewer(MainFrame& frame) {
  const QString program = FindViewer();
  if (program.isEmpty() || !QProcess::startDetached(program, {})) {
    CurrentDialogs().Message(&frame, QStringLiteral("No se encuentra KEL3D"), QMessageBox::Warning);
  }
}

void About(MainFrame& frame) {
  CurrentDialogs().Message(&frame,
                           QStringLiteral("KEL\nVersion %1\n\nTeledeteccion, fotogrametria y "
                                          "modelos digitales del terreno")
                               .arg(QCoreApplication::applicationVersion()),
                           QMessageBox::Information);
}

}  // namespace

void RegisterWindowCommands(MainFrame& frame) {
  frame.SetHandler(kCmdCascada, [&frame] { frame.mdi().cascadeSubWindows(); });
  frame.SetHandler(kCmdTile, [&frame] { frame.mdi().tileSubWindows(); });
  frame.SetHandler(kCmdLimpiar, [&frame] { frame.CloseAllImageWindows(); });
  frame.SetHandler(kCmdStatusBar, [&frame] { Toggle(frame.statusBar()); });
  frame.SetHandler(kCmdToolBar, [&frame] { Toggle(frame.tool_bar()); });
  frame.SetHandler(kCmdMiniImagen, [&frame] { Toggle(frame.zoom_bar()); });
  frame.SetHandler(kCmdAcercaDe, [&frame] { About(frame); });
  frame.SetHandler(kCmdAyuda, [&frame] { ShowGuide(&frame, GuidePath()); });
  frame.SetHandler(kCmdKel3d, [&frame] { StartViewer(frame); });
}

}  // namespace kel::ui
