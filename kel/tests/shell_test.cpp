// The program's shell driven offscreen: command table, menus, enabling, opening and
// closing images, errors, progress and Cancelar.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBrowser>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <cstring>
#include <fstream>

#include "commands/commands.h"
#include "commands/texteditor.h"
#include "demo.h"
#include "display/imagewindow.h"
#include "guisupport.h"
#include "kel/errors.h"
#include "shell/commandtable.h"
#include "shell/dialogs.h"
#include "shell/helpwindow.h"
#include "shell/mainframe.h"
#include "shell/progresschannel.h"

using namespace kel::ui;
using kel::ui::test::FakeDialogsScope;
using kel::ui::test::Screenshot;

namespace {

// Precondition: id has at least one action, because front() is taken without a check; a command
// that appears in several places is judged by its first action.
bool Enabled(MainFrame& frame, int id) { return frame.Actions(id).front()->isEnabled(); }

}  // namespace

// Each slot builds its own frame. dir_ holds the demo scene written once by initTestCase and the
// files that later slots create, and QTemporaryDir removes it when the test object is destroyed.
class ShellTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Path of the demo header, set by initTestCase; every slot that opens the demo depends on it.
  QString demo_;

  // Gives every slot a frame of one fixed size, 1000 x 700.
  std::unique_ptr<MainFrame> NewFrame() {
    auto frame = kel::ui::test::NewFrame(QSize(1000, 700));
    return frame;
  }

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());  // settings of this run only
    kel::demo::DemoOptions options;
    options.size = 128;
    // WriteDemo returns 0 on success. Size 128 keeps the scene small, and later slots check the
    // picture width and a 128-byte scanline against it.
    QCOMPARE(kel::demo::WriteDemo(dir_.path().toStdString(), options), 0);
    // The upper-case header name; openViewAndCloseTheDemoImage opens the same file by its
    // lower-case name.
    demo_ = dir_.filePath("ESCENA.IMX");
  }

  // Compares the menu bar with a fixed list of top-level titles. It then checks that every table
  // row with a menu gets at least one action bearing the row's text; rows whose menu string is
  // empty are skipped.
  void menuTreeFollowsTheCommandTable() {
    auto frame = NewFrame();
    const QStringList expected = {"Archivo", "Imagen",  "Ventana",    "Foto",     "Linescan",
                                  "Vector",  "Multiespec", "Modelos", "Analisis", "AcercaDe"};
    QStringList top;
    for (QAction* a : frame->menuBar()->actions()) top << a->text();
    QCOMPARE(top, expected);
    for (const CommandRow& row : CommandRows()) {
      if (std::strlen(row.menu) == 0) continue;
      QVERIFY2(!frame->Actions(row.id).empty(), qPrintable(QString::number(row.id)));
      bool found = false;
      // A command may have several actions, so it is enough for any one of them to carry the row's
      // text.
      for (QAction* a : frame->Actions(row.id)) found |= a->text() == QString::fromUtf8(row.text);
      QVERIFY2(found, row.text);
    }
    // Two rows share one command: Filtros and PenOriSomb.
    QCOMPARE(frame->Actions(57692).size(), size_t(2));
    // Shortcuts and status tips also come from the table; the open and zoom commands are sampled.
    QCOMPARE(frame->Actions(kCmdAbrirImx).front()->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(frame->Actions(kCmdZoomUp).front()->shortcut(), QKeySequence("+"));
    QCOMPARE(frame->Actions(kCmdAbrirImx).front()->statusTip(), QString("Abre Imagen Imx"));
    // The toolbar in its order, separators included.
    QStringList buttons;
    // Separators become "|" and buttons their object names, numeric in the expected string, so one
    // comparison checks both the order and the grouping.
    for (QAction* a : frame->tool_bar()->actions()) buttons << (a->isSeparator() ? "|" : a->objectName());
    QCOMPARE(buttons.join(' '), QString("57685 57696 57828 57841 57713 57712 | 57715 | 57778 57687 "
                                        "57759 57700 57683 | 57714 57746 57716 | 57694 57695 | "
                                        "57691 57708 57764 57765 57903 57904 | 57900 57901 57902 | 57756"));
    // Writes a picture only when KEL_SCREENSHOT_DIR is set.
    Screenshot(*frame, "main-window-empty");
  }

  // Walks the enabling rules through three states: no image, an image loaded with no window, and a
  // band shown. Zoom needs a window, not just an image.
  void enablingFollowsTheState() {
    auto frame = NewFrame();
    QVERIFY(Enabled(*frame, kCmdAbrirImx));
    QVERIFY(!Enabled(*frame, kCmdCerrarImx));
    QVERIFY(!Enabled(*frame, kCmdVerBanda));
    QVERIFY(!Enabled(*frame, kCmdZoomUp));
    QVERIFY(!Enabled(*frame, 57827));  // Inform: never
    QVERIFY(!Enabled(*frame, 57713));  // not built yet: disabled, never a stub
    QVERIFY(Enabled(*frame, kCmdCascada));
    // OpenImage and ShowBand report success. Once an image is open, AbrirImx turns off until it is
    // closed.
    QVERIFY(OpenImage(*frame, demo_));
    QVERIFY(!Enabled(*frame, kCmdAbrirImx));
    QVERIFY(Enabled(*frame, kCmdCerrarImx));
    QVERIFY(Enabled(*frame, kCmdVerBanda));
    QVERIFY(!Enabled(*frame, kCmdZoomUp));
    QVERIFY(ShowBand(*frame, 1));
    QVERIFY(Enabled(*frame, kCmdZoomUp));
    // Bars and their ticks.
    QVERIFY(frame->Actions(kCmdToolBar).front()->isChecked());
    // Triggering the toggle both hides the bar and clears its tick, so the two must stay in step.
    frame->Trigger(kCmdToolBar);
    QVERIFY(!frame->tool_bar()->isVisible());
    QVERIFY(!frame->Actions(kCmdToolBar).front()->isChecked());
  }

  // A menu turns grey when none of its commands can run. A disabled command's status tip gains a
  // dash and a reason, and the reason changes with the state.
  void disabledMenusAndTheirReasons() {
    auto frame = NewFrame();
    // Submenus are found by object names shaped as paths, such as "Imagen > Realce".
    auto menu = [&](const char* path) { return frame->findChild<QMenu*>(path)->menuAction()->isEnabled(); };
    auto tip = [&](int id) { return frame->Actions(id).front()->statusTip(); };
    // Nothing of Analisis is built: the whole menu is grey; Imagen > Realce likewise, while
    // Imagen itself and its Ver submenu keep commands that can run.
    QVERIFY(!menu("Analisis"));
    QVERIFY(!menu("Imagen > Realce"));
    QVERIFY(menu("Imagen"));
    QVERIFY(menu("Imagen > Ver"));
    QVERIFY(menu("Archivo"));
    struct Case { int id; const char* tip; };
    const Case closed[] = {
        {kCmdVerBanda, "Visualiza banda simple \u2014 requiere una imagen abierta"},
        {kCmdZoomUp, "Aumenta el Zoom \u2014 requiere una ventana de imagen (VerBanda, VerTodo o VerCombi)"},
        {57713, "Importa Imagen \u2014 no disponible todavia"},
        {57827, "no disponible todavia"},
        {kCmdAbrirImx, "Abre Imagen Imx"},
    };
    // The expected tips put an em dash between the prompt and the reason. 57827 has no prompt, so
    // its tip is the reason alone, and AbrirImx is enabled here and shows its plain prompt.
    for (const Case& c : closed) QCOMPARE(tip(c.id), QString::fromUtf8(c.tip));
    QVERIFY(OpenImage(*frame, demo_));
    QCOMPARE(tip(kCmdVerBanda), QString("Visualiza banda simple"));
    // Loading swaps the reasons: VerBanda loses its reason and AbrirImx gains one.
    QCOMPARE(tip(kCmdAbrirImx),
             QString::fromUtf8("Abre Imagen Imx \u2014 requiere cerrar antes la imagen abierta (CerrarImx)"));
    // A disabled item's prompt reaches the message pane as any other prompt.
    QStatusTipEvent hover(tip(kCmdAbrirImx));
    // The frame takes status tip events itself and writes them to pane 0, whether or not the item
    // is enabled.
    QApplication::sendEvent(frame.get(), &hover);
    QCOMPARE(frame->pane(0)->text(), tip(kCmdAbrirImx));
  }

  // Opening through the dialog opens no window. The message names the file, the band count, the
  // data type and the size, and then gives the menu path and shortcut for viewing it.
  void loadingSaysWhatAndHowToSeeIt() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    dialogs->files << demo_;
    frame->Trigger(kCmdAbrirImx);
    // It reads 128 x 128 because initTestCase wrote the demo at size 128, and 7 bands matches the
    // 7 windows VerTodo opens later.
    const QString said = QString::fromUtf8("ESCENA.IMX: 7 bandas BYTE 128 x 128 \u2014 Imagen > Ver > VerBanda (Ctrl+B)");
    QCOMPARE(frame->pane(0)->text(), said);
    QCOMPARE(frame->ImageWindows().size(), 0);
    // A menu prompt shows over it and gives the place back.
    QStatusTipEvent hover(QStringLiteral("Abre Imagen Imx"));
    QApplication::sendEvent(frame.get(), &hover);
    // An empty tip is what arrives when the pointer leaves a menu item; the frame must then
    // restore the saved message instead of blanking the pane.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(frame.get(), &leave);
    QCOMPARE(frame->pane(0)->text(), said);
    QVERIFY(ShowBand(*frame, 1));
    // Showing a band replaces the message with 23 spaces, which blanks the pane's text.
    QCOMPARE(frame->pane(0)->text(), QString(23, ' '));
  }

  // Runs one scenario over four ways of closing, each with a fresh frame and fake, so no state
  // from one path carries into the next.
  void closingAsksOnEveryPath() {
    // A window whose palette was edited is not closed unasked by any command or by quitting.
    struct Path { const char* what; std::function<void(MainFrame&)> close; };
    const Path paths[] = {
        {"CerrarImx", [](MainFrame& f) { f.Trigger(kCmdCerrarImx); }},
        {"Limpiar", [](MainFrame& f) { f.Trigger(kCmdLimpiar); }},
        {"another view", [](MainFrame& f) { f.Trigger(kCmdVerTodo); }},
        {"quitting", [](MainFrame& f) { f.close(); }},
    };
    for (const Path& path : paths) {
      auto frame = NewFrame();
      FakeDialogsScope dialogs;
      QVERIFY(OpenImage(*frame, demo_));
      QVERIFY(ShowBand(*frame, 2));
      ImageWindow* window = frame->ActiveImageWindow();
      // Editing one palette entry leaves the window with unsaved changes, and the later read of
      // entry 7 checks that the change survived the cancelled close.
      QList<QRgb> colours = window->picture().colorTable();
      colours[7] = qRgb(255, 0, 0);
      window->SetColorTable(colours);
      path.close(*frame);  // the fake answers Cancel
      // value(0) gives an empty string when no box was shown, so the check fails plainly instead
      // of reading out of range.
      QVERIFY2(dialogs->messages.value(0).startsWith("La imagen no fue guardada"), path.what);
      QCOMPARE(frame->ImageWindows().size(), 1);
      QCOMPARE(frame->ActiveImageWindow()->picture().color(7), qRgb(255, 0, 0));
      QCOMPARE(frame->image().loaded, 1);  // CerrarImx kept the image with its window
      // With No queued, the second attempt is expected to go through.
      dialogs->answers << QMessageBox::No;
      path.close(*frame);
      // VerTodo leaves other windows open instead of none, so success is either a count other than
      // one or a different active window.
      QVERIFY2(frame->ImageWindows().size() != 1 || frame->ActiveImageWindow() != window, path.what);
    }
  }

  void statusBarPanesReadable() {
    // Every pane shows its whole text at the program's default size and at 800 x 600.
    for (const QSize size : {QSize(1066, 666), QSize(800, 600)}) {
      auto frame = kel::ui::test::NewFrame(size);
      QVERIFY(OpenImage(*frame, demo_));
      // A composite of bands 4, 3 and 2 puts a view in place before the panes are filled by hand
      // with their longest texts.
      QVERIFY(ShowComposite(*frame, 4, 3, 2));
      // Layout runs in the event loop, so events are processed before sizes are read, and again
      // after the texts change.
      QApplication::processEvents();
      // Confirms the frame kept the requested size, so the pane checks run at the size named in
      // their messages.
      QCOMPARE(frame->size(), size);
      // The message after loading the full-size demo scene, the longest the pane gets.
      frame->ShowMessage(QString::fromUtf8("ESCENA.IMX: 7 bandas BYTE 1024 x 1024 \u2014 Imagen > Ver > VerBanda (Ctrl+B)"));
      frame->pane(1)->setText("c :  127       f :  127");
      frame->pane(2)->setText("x:  383825.000 y: 4449310.000");
      frame->pane(3)->setText("R 255  G 255  B 255");
      frame->status_text()->setText("Processing....");
      QApplication::processEvents();
      // The four panes, the progress bar, the status text, the cancel button and the two labels
      // found by object name. The inner loop compares each one with every earlier one.
      QList<QWidget*> panes = {frame->pane(0), frame->pane(1), frame->pane(2), frame->pane(3),
                               frame->progress_bar(), frame->status_text(), frame->cancel_button(),
                               frame->findChild<QLabel*>("61404"), frame->findChild<QLabel*>("61405")};
      const QRect bar = frame->statusBar()->rect();
      for (int i = 0; i < panes.size(); ++i) {
        QWidget* pane = panes[i];
        // Geometry is mapped into status bar coordinates so that widgets with different parents
        // can be compared.
        const QRect place(pane->mapTo(frame->statusBar(), QPoint(0, 0)), pane->size());
        const QString what = QString("%1 at %2x%3").arg(pane->objectName()).arg(size.width()).arg(size.height());
        QVERIFY2(bar.contains(place), qPrintable(what));
        // A width of at least the size hint means the text is not clipped; on failure the message
        // gives both widths.
        QVERIFY2(pane->width() >= pane->sizeHint().width(), qPrintable(what + QString(" %1 < %2").arg(pane->width()).arg(pane->sizeHint().width())));
        for (int j = 0; j < i; ++j) {
          const QRect other(panes[j]->mapTo(frame->statusBar(), QPoint(0, 0)), panes[j]->size());
          QVERIFY2(!place.intersects(other), qPrintable(what + " over " + panes[j]->objectName()));
        }
      }
      Screenshot(*frame, QString("status-%1x%2").arg(size.width()).arg(size.height()));
    }
  }

  // The fake launcher records the README URL and reports failure, so the frame shows its own help
  // window, found by the object name "ayuda".
  void helpWithoutALauncher() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;  // its launcher never answers
    frame->Trigger(kCmdAyuda);
    QCOMPARE(dialogs->launched.size(), 1);
    QVERIFY(dialogs->launched[0].toLocalFile().endsWith("README.md"));
    auto* help = frame->findChild<HelpWindow*>("ayuda");
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(help->browser()->toPlainText().contains("KEL"));
    // A second request must reuse the window instead of adding another.
    frame->Trigger(kCmdAyuda);  // asked again: the same window
    QCOMPARE(frame->findChildren<HelpWindow*>().size(), 1);
    Screenshot(*help, "help-window");
  }

  // Checks the translations of Qt's own buttons through a message box and a non-native file
  // dialog, whose buttons are Qt widgets.
  void qtTextsInSpanish() {
    QVERIFY(InstallSpanishQtTexts());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
    QMessageBox box(QMessageBox::Information, "KEL ", "x", QMessageBox::Yes | QMessageBox::No);
    // remove('&') drops mnemonic markers, which a translation may place anywhere in the text.
    QCOMPARE(box.button(QMessageBox::No)->text().remove('&'), QString("No"));
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Sí"));
    QFileDialog files(nullptr, "Abrir");
    // A native dialog has no QDialogButtonBox to find, so the Qt dialog is forced.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    auto* buttons = files.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Cancelar"));
    Screenshot(files, "file-dialog");
  }

  void screenshotRunsNeverWait() {
    // Nobody answers a box in a screenshot run: the error goes to stderr and the run ends
    // with its code, without a picture.
    struct Case { const char* header; int code; const char* says; };
    const Case cases[] = {
        {"FALTA.IMX", kErrOpenHeader, "ERROR: Open Header"},
        {"ESCENA.TXT", kErrFileName, "Error extension"},  // a refused name has no library code
    };
    for (const Case& c : cases) {
      // Runs the built program, named by KEL_PROGRAM, as a child process.
      QProcess kel;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // Both display variables are removed from the child's environment, so the run gets no X11 or
      // Wayland display.
      env.remove("DISPLAY");
      env.remove("WAYLAND_DISPLAY");
      kel.setProcessEnvironment(env);
      kel.start(KEL_PROGRAM, {"--screenshot", dir_.filePath("out.png"), dir_.filePath(c.header)});
      // The 20 s limit bounds the wait: a run that waited on a box would fail here instead of
      // hanging the suite.
      QVERIFY2(kel.waitForFinished(20000), c.header);
      QCOMPARE(kel.exitStatus(), QProcess::NormalExit);
      QCOMPARE(kel.exitCode(), c.code);
      QVERIFY2(kel.readAllStandardError().contains(c.says), c.header);
      // Each case uses the same output path, so a picture left by the first case would also fail
      // the second.
      QVERIFY(!QFile::exists(dir_.filePath("out.png")));
    }
  }

  // Opens the demo through the dialog by a lower-case name, views band 4, checks its pixels and
  // title, then runs VerTodo and closes the image.
  void openViewAndCloseTheDemoImage() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    dialogs->files << dir_.filePath("escena.imx");  // headers are found whatever their case
    frame->Trigger(kCmdAbrirImx);
    QCOMPARE(dialogs->messages, QStringList());
    QCOMPARE(frame->image().loaded, 1);
    QCOMPARE(frame->ImageWindows().size(), 0);  // the user chooses a view
    // The integer dialog supplies the band number that VerBanda asks for.
    dialogs->integers << 4;
    frame->Trigger(kCmdVerBanda);
    QCOMPARE(frame->ImageWindows().size(), 1);
    ImageWindow* window = frame->ActiveImageWindow();
    QVERIFY(window);
    QCOMPARE(window->band(), 4);
    // The title ends with the band's file name, three spaces and the zoom percent.
    QVERIFY(window->windowTitle().endsWith(QString("ESCENA4.RAW   %1%").arg(window->zoom())));
    QCOMPARE(window->picture().width(), 128);
    // The picture holds the band's bytes.
    std::ifstream band(dir_.filePath("ESCENA4.RAW").toStdString(), std::ios::binary);
    char first[128];
    band.read(first, 128);
    QVERIFY(std::memcmp(window->picture().constScanLine(0), first, 128) == 0);
    Screenshot(*frame, "main-window-band");
    // Label 61404 is enabled only while the left button is held down over the view.
    QLabel* left = frame->findChild<QLabel*>("61404");
    QTest::mousePress(window->viewport(), Qt::LeftButton);
    QVERIFY(left->isEnabled());
    QTest::mouseRelease(window->viewport(), Qt::LeftButton);
    QVERIFY(!left->isEnabled());
    // Band 9 is out of range for a 7-band image and is refused with a message.
    dialogs->integers << 9;
    frame->Trigger(kCmdVerBanda);
    QCOMPARE(dialogs->messages.last(), QString("SET BAND NUMBER"));
    // VerTodo leaves 7 windows, one per band, in place of the single band view.
    frame->Trigger(kCmdVerTodo);
    QCOMPARE(frame->ImageWindows().size(), 7);
    QStringList titles;
    for (ImageWindow* w : frame->ImageWindows()) titles << w->title();
    // Titled by the header's name as it was opened.
    QVERIFY2(titles.contains(QString::fromUtf8("escena \u2014 banda 3")), qPrintable(titles.join(", ")));
    // No palette was edited, so closing asks nothing: it unloads the image and closes every
    // window.
    frame->Trigger(kCmdCerrarImx);
    QCOMPARE(frame->image().loaded, 0);
    QCOMPARE(frame->ImageWindows().size(), 0);
  }

  // Each failing open shows one message and loads nothing. The cases are a header whose second
  // field is not the expected data field, a wrong extension, and a name with no extension.
  void failuresShowTheirText() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QFile bad(dir_.filePath("BAD.IMX"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("Version : 1.0\nZatos :\n");
    bad.close();
    // The fourth trigger finds the queue empty, and the fake's empty path acts as a cancel.
    dialogs->files << dir_.filePath("BAD.IMX") << dir_.filePath("x.im") << "a";
    frame->Trigger(kCmdAbrirImx);
    frame->Trigger(kCmdAbrirImx);
    frame->Trigger(kCmdAbrirImx);
    QCOMPARE(dialogs->messages,
             QStringList({"ERROR: Img Data Field", "Error extension", "Error extension"}));
    frame->Trigger(kCmdAbrirImx);  // cancelled dialog: nothing happens
    QCOMPARE(dialogs->messages.size(), 3);
    QCOMPARE(frame->image().loaded, 0);
  }

  void cancelarStopsALongOperation() {
    // A REAL band of 3000 x 2000 streams in two budget chunks.
    const QString header = dir_.filePath("BIG.IMX");
    {
      QFile h(header);
      QVERIFY(h.open(QIODevice::WriteOnly));
      h.write("Version : 1.0\nDatos_Imagen :\nDescripcion : big\nFecha_Img : -\nSensor : SNDEF\n"
              "Tipo_Datos : REAL\nColumnas : 3000\nFilas : 2000\nNbandas : 1\nBanda1 : BIG1\n"
              "Sis_Ref. : RNDEF\nTipo_Coord. : PLANAS\nUnidad : PIXEL\nMin.X : 0\nMax.X : 3000\n"
              "Min.Y : 0\nMax.Y : 2000\n");
      QFile band(dir_.filePath("BIG1.RAW"));
      QVERIFY(band.open(QIODevice::WriteOnly));
      // resize fills the band with zeros at 4 bytes per REAL value, 3000 * 2000 * 4 = 24,000,000
      // bytes. The braces close both files before the frame opens them.
      QVERIFY(band.resize(3000LL * 2000 * 4));
    }
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QVERIFY(OpenImage(*frame, header));
    int blocked_opens = 0;
    // Replaces the AbrirFichero handler with a counter, so the test can show that a command
    // triggered while busy does not run.
    frame->SetHandler(kCmdAbrirFichero, [&] { ++blocked_opens; });
    // A zero-delay timer fires only once the event loop runs, which here happens while VerBanda
    // streams the band, so these checks run mid-operation.
    QTimer::singleShot(0, frame.get(), [&] {
      QVERIFY(frame->progress().busy());
      QVERIFY(frame->cancel_button()->isEnabled());
      QVERIFY(!Enabled(*frame, kCmdCerrarImx));      // no other command meanwhile
      frame->Trigger(kCmdAbrirFichero);
      // A keyboard shortcut must also be ignored while busy; the counter and the single message
      // below show that nothing ran.
      QTest::keyClick(frame.get(), Qt::Key_K, Qt::ControlModifier);
      // close() returns false because the frame refuses to close while the operation runs.
      QVERIFY(!frame->close());                       // the frame stays
      // Clicking Cancelar stops the stream; VerBanda then reports an interruption instead of
      // showing a window.
      QTest::mouseClick(frame->cancel_button(), Qt::LeftButton);
    });
    dialogs->integers << 1;
    frame->Trigger(kCmdVerBanda);
    QCOMPARE(blocked_opens, 0);
    QCOMPARE(dialogs->messages, QStringList({"ERROR: Proceso interrumpido"}));
    QCOMPARE(frame->ImageWindows().size(), 0);
    QVERIFY(!frame->progress().busy());
    QCOMPARE(frame->progress_bar()->value(), 0);
    // Once progress ends, the status text goes back to 18 spaces, its blank form, and the wait
    // cursor is removed.
    QCOMPARE(frame->status_text()->text(), QString(18, ' '));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(Enabled(*frame, kCmdCerrarImx));
  }

  // Two starts followed by one end still leave the busy state, so nested starts are not counted.
  void progressTextComparedByContent() {
    auto frame = NewFrame();
    ProgressChannel& channel = frame->progress();
    char text[] = "Processing....";
    SendProgress(channel.window(), kMsgStart, 0, 0);
    SendProgress(channel.window(), kMsgStart, 0, 0);  // nested: still one busy state
    // The text travels in the last argument as an integer holding its address, and the frame shows
    // its characters.
    SendProgress(channel.window(), kMsgProgress, 40, reinterpret_cast<intptr_t>(text));
    QCOMPARE(frame->progress_bar()->value(), 40);
    QCOMPARE(frame->status_text()->text(), QString("Processing...."));
    SendProgress(channel.window(), kMsgEnd, 0, 0);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(frame->status_text()->text(), QString(18, ' '));
  }

  // QtFilter turns "|"-separated filters into Qt's ";;" form. It adds an upper-case copy of each
  // pattern, puts a space before "(" when there is none, and turns *.* into *.
  void filtersMatchUpperCaseExtensions() {
    QCOMPARE(QtFilter("Image Files (*.imx)|*.imx||"), QString("Image Files (*.imx *.IMX)"));
    QCOMPARE(QtFilter("ASCII KEL(*.fuz;*.fit;*.w)|*.fuz;*.fit;*.w|Todos los ficheros (*.*)|*.*||"),
             QString("ASCII KEL (*.fuz *.FUZ *.fit *.FIT *.w *.W);;Todos los ficheros (*)"));
  }

  // The table pins the zoom steps: 298 goes up to 300 and down to 296. A step never passes 10 or
  // 1600, and a value that would pass stays put, as 1599 up and 11 down show.
  void zoomSteps() {
    struct Case { int from; int up; int down; };
    const Case cases[] = {{298, 300, 296}, {300, 304, 296}, {11, 13, 11}, {1599, 1599, 1595},
                          {10, 12, 10}, {1600, 1600, 1596}};
    for (const Case& c : cases) {
      QCOMPARE(ImageWindow::ZoomStepUp(c.from), c.up);
      QCOMPARE(ImageWindow::ZoomStepDown(c.from), c.down);
    }
    // FittingZoom gives the percent that fits the image into the space. For 500 x 400 and a 1000 x
    // 1000 image, the smaller of 50 and 40 gives 40; a very wide image floors at 10, and an empty
    // image gives 100.
    QCOMPARE(ImageWindow::FittingZoom(QSize(500, 400), QSize(1000, 1000)), 40);
    QCOMPARE(ImageWindow::FittingZoom(QSize(500, 400), QSize(100000, 100)), 10);
    QCOMPARE(ImageWindow::FittingZoom(QSize(500, 400), QSize(0, 0)), 100);
  }

  // The editor reads Latin-1 into Unicode and writes Latin-1 back byte for byte, and it refuses a
  // 20001-byte file with a message.
  void textEditorSavesLosslessly() {
    FakeDialogsScope dialogs;
    const QString path = dir_.filePath("notas.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a\xf1o largo\nsegunda linea\n");  // Latin-1 "año"
    f.close();
    TextEditorDialog editor;
    QVERIFY(editor.Load(path));
    QCOMPARE(editor.editor()->toPlainText(), QString::fromUtf8("año largo\nsegunda linea\n"));
    // On saving, the "ñ" must come back as the single byte 0xF1.
    editor.editor()->setPlainText(QString::fromUtf8("año\n"));
    QVERIFY(editor.Save());
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("a\xf1o\n"));  // shorter text: file truncated
    QFile big(dir_.filePath("big.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(20001, 'x'));
    big.close();
    TextEditorDialog too_big;
    QVERIFY(!too_big.Load(dir_.filePath("big.txt")));
    QCOMPARE(dialogs->messages.last(), QString::fromUtf8("Tamaño excesivo, use: Archivo-AbrirFichero"));
  }

  void viewerIsFoundOnlyWhereItBelongs() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    // The variable names the viewer program to run; a name that is not installed must give the
    // not-found message.
    qputenv("KEL_3D_VIEWER", "kel3d-not-installed");
    frame->Trigger(kCmdKel3d);
    QCOMPARE(dialogs->messages, QStringList({"No se encuentra KEL3D"}));
    // Unset so that later tests see no override.
    qunsetenv("KEL_3D_VIEWER");
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
