// kel: the interactive workstation.
//
//   kel [HEADER]                    starts, and opens HEADER (its 4-3-2 composite, or band 1)
//   kel --screenshot FILE [HEADER]  the same, then writes the main window to FILE (PNG) and
//                                   exits; without a display it renders offscreen. Nobody
//                                   answers boxes then: every message goes to stderr and a
//                                   failure ends the run with its code.
#include <QApplication>
#include <QDockWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "kel/errors.h"
#include "shell/dialogs.h"
#include "shell/errorbox.h"
#include "shell/icons.h"
#include "shell/initbox.h"
#include "shell/mainframe.h"
#include "shell/progresschannel.h"

namespace {

struct Options {
  QString screenshot;
  QString header;
  bool ok = true;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      o.screenshot = QString::fromLocal8Bit(argv[++i]);
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      o.ok = false;
    } else if (o.header.isEmpty()) {
      o.header = QString::fromLocal8Bit(argv[i]);
    } else {
      o.ok = false;
    }
  }
  return o;
}

// Offscreen, Qt reports what its headless platform cannot do (raise a window, size hints)
// and where it keeps runtime files; none of it concerns a screenshot.
void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support")) ||
      message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR"))) {
    return;
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.ok) {
    std::fprintf(stderr, "uso: kel [CABECERA.imx]\n     kel --screenshot FICHERO.png [CABECERA.imx]\n");
    return 2;
  }
  // A screenshot needs no screen.
  if (!options.screenshot.isEmpty() && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QuietOffscreenMessages);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KEL"));
  QApplication::setApplicationVersion(QStringLiteral(KEL_VERSION));
  QApplication::setWindowIcon(kel::ui::ApplicationIcon());
  kel::ui::InstallSpanishQtTexts();
  const bool unattended = !options.screenshot.isEmpty();
  if (unattended) kel::ui::InstallDialogs(kel::ui::ConsoleDialogs());

  ImgRecord* image = SetMemImg();
  if (!image) return 1;
  if (!unattended && !std::getenv("KEL_NO_INIT_BOX")) {
    kel::ui::InitBox box;
    box.exec();
  }
  kel::ui::MainFrame frame(image);
  kel::ui::RegisterAllCommands(frame);
  if (unattended) {
    // The picture shows the whole frame: the "Zoom/Pan" bar docks inside it.
    frame.zoom_bar()->setFloating(false);
    frame.resize(1280, 860);
    frame.show();
  } else {
    frame.showMaximized();
  }
  int view_failure = 0;
  if (!options.header.isEmpty()) {
    QApplication::processEvents();
    const bool loaded = kel::ui::OpenImage(frame, options.header);
    if (loaded && !kel::ui::ShowFirstView(frame)) {
      // A view that cannot be shown (a band file missing or short) is pictured as it is
      // and still fails the run.
      view_failure = kel::ui::TakeShownError();
      if (view_failure == 0) view_failure = 1;
      std::fprintf(stderr, "kel: no se pudo mostrar la imagen\n");
    }
    frame.progress().Reset();
    // A header that does not load leaves nothing to picture: the run ends with its code
    // (a refused name, which has no library code, as a file-name error).
    if (unattended && !loaded) {
      const int code = kel::ui::TakeShownError();
      return code != 0 ? code : kErrFileName;
    }
  }
  if (unattended) {
    QApplication::processEvents();
    const bool saved = frame.grab().save(options.screenshot, "PNG");
    std::fprintf(stderr, saved ? "kel: captura en %s\n" : "kel: no se pudo escribir %s\n",
                 options.screenshot.toLocal8Bit().constData());
    if (!saved) return 1;
    if (view_failure != 0) return view_failure;
    return kel::ui::TakeShownError();
  }
  return app.exec();
}
