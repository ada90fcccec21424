// The program's shell driven offscreen: command table, menus, enabling, opening and
// closing images, errors, progress and Cancelar.
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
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
#include "shell/mainframe.h"
#include "shell/progresschannel.h"

using namespace kel::ui;
using kel::ui::test::FakeDialogsScope;
using kel::ui::test::Screenshot;

namespace {

bool Enabled(MainFrame& frame, int id) { return frame.Actions(id).front()->isEnabled(); }

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString demo_;

  std::unique_ptr<MainFrame> NewFrame() {
    auto frame = kel::ui::test::NewFrame(QSize(1000, 700));
    return frame;
  }

 private slots:
  void initTestCase() {
    kel::demo::DemoOptions options;
    options.size = 128;
    QCOMPARE(kel::demo::WriteDemo(dir_.path().toStdString(), options), 0);
    demo_ = dir_.filePath("ESCENA.IMX");
  }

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
      for (QAction* a : frame->Actions(row.id)) found |= a->text() == QString::fromUtf8(row.text);
      QVERIFY2(found, row.text);
    }
    // Two rows share one command: Filtros and PenOriSomb.
    QCOMPARE(frame->Actions(57692).size(), size_t(2));
    QCOMPARE(frame->Actions(kCmdAbrirImx).front()->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(frame->Actions(kCmdZoomUp).front()->shortcut(), QKeySequence("+"));
    QCOMPARE(frame->Actions(kCmdAbrirImx).front()->statusTip(), QString("Abre Imagen Imx"));
    // The toolbar in its order, separators included.
    QStringList buttons;
    for (QAction* a : frame->tool_bar()->actions()) buttons << (a->isSeparator() ? "|" : a->objectName());
    QCOMPARE(buttons.join(' '), QString("57685 57696 57828 57841 57713 57712 | 57715 | 57778 57687 "
                                        "57759 57700 57683 | 57714 57746 57716 | 57694 57695 | "
                                        "57691 57708 57764 57765 57756"));
    Screenshot(*frame, "main-window-empty");
  }

  void enablingFollowsTheState() {
    auto frame = NewFrame();
    QVERIFY(Enabled(*frame, kCmdAbrirImx));
    QVERIFY(!Enabled(*frame, kCmdCerrarImx));
    QVERIFY(!Enabled(*frame, kCmdVerBanda));
    QVERIFY(!Enabled(*frame, kCmdZoomUp));
    QVERIFY(!Enabled(*frame, 57827));  // Inform: never
    QVERIFY(!Enabled(*frame, 57713));  // not built yet: disabled, never a stub
    QVERIFY(Enabled(*frame, kCmdCascada));
    QVERIFY(OpenImage(*frame, demo_));
    QVERIFY(!Enabled(*frame, kCmdAbrirImx));
    QVERIFY(Enabled(*frame, kCmdCerrarImx));
    QVERIFY(Enabled(*frame, kCmdVerBanda));
    QVERIFY(!Enabled(*frame, kCmdZoomUp));
    QVERIFY(ShowBand(*frame, 1));
    QVERIFY(Enabled(*frame, kCmdZoomUp));
    // Bars and their ticks.
    QVERIFY(frame->Actions(kCmdToolBar).front()->isChecked());
    frame->Trigger(kCmdToolBar);
    QVERIFY(!frame->tool_bar()->isVisible());
    QVERIFY(!frame->Actions(kCmdToolBar).front()->isChecked());
  }

  void openViewAndCloseTheDemoImage() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    dialogs->files << dir_.filePath("escena.imx");  // headers are found whatever their case
    frame->Trigger(kCmdAbrirImx);
    QCOMPARE(dialogs->messages, QStringList());
    QCOMPARE(frame->image().loaded, 1);
    QCOMPARE(frame->ImageWindows().size(), 0);  // the user chooses a view
    dialogs->integers << 4;
    frame->Trigger(kCmdVerBanda);
    QCOMPARE(frame->ImageWindows().size(), 1);
    ImageWindow* window = frame->ActiveImageWindow();
    QVERIFY(window);
    QCOMPARE(window->band(), 4);
    QVERIFY(window->windowTitle().endsWith(QString("ESCENA4.RAW -%1%").arg(window->zoom())));
    QCOMPARE(window->picture().width(), 128);
    // The picture holds the band's bytes.
    std::ifstream band(dir_.filePath("ESCENA4.RAW").toStdString(), std::ios::binary);
    char first[128];
    band.read(first, 128);
    QVERIFY(std::memcmp(window->picture().constScanLine(0), first, 128) == 0);
    Screenshot(*frame, "main-window-band");
    QLabel* left = frame->findChild<QLabel*>("61404");
    QTest::mousePress(window->viewport(), Qt::LeftButton);
    QVERIFY(left->isEnabled());
    QTest::mouseRelease(window->viewport(), Qt::LeftButton);
    QVERIFY(!left->isEnabled());
    dialogs->integers << 9;
    frame->Trigger(kCmdVerBanda);
    QCOMPARE(dialogs->messages.last(), QString("SET BAND NUMBER"));
    frame->Trigger(kCmdVerTodo);
    QCOMPARE(frame->ImageWindows().size(), 7);
    frame->Trigger(kCmdCerrarImx);
    QCOMPARE(frame->image().loaded, 0);
    QCOMPARE(frame->ImageWindows().size(), 0);
  }

  void failuresShowTheirText() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QFile bad(dir_.filePath("BAD.IMX"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("Version : 1.0\nZatos :\n");
    bad.close();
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
      QVERIFY(band.resize(3000LL * 2000 * 4));
    }
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QVERIFY(OpenImage(*frame, header));
    int blocked_opens = 0;
    frame->SetHandler(kCmdAbrirFichero, [&] { ++blocked_opens; });
    QTimer::singleShot(0, frame.get(), [&] {
      QVERIFY(frame->progress().busy());
      QVERIFY(frame->cancel_button()->isEnabled());
      QVERIFY(!Enabled(*frame, kCmdCerrarImx));      // no other command meanwhile
      frame->Trigger(kCmdAbrirFichero);
      QTest::keyClick(frame.get(), Qt::Key_K, Qt::ControlModifier);
      QVERIFY(!frame->close());                       // the frame stays
      QTest::mouseClick(frame->cancel_button(), Qt::LeftButton);
    });
    dialogs->integers << 1;
    frame->Trigger(kCmdVerBanda);
    QCOMPARE(blocked_opens, 0);
    QCOMPARE(dialogs->messages, QStringList({"ERROR: Proceso interrumpido"}));
    QCOMPARE(frame->ImageWindows().size(), 0);
    QVERIFY(!frame->progress().busy());
    QCOMPARE(frame->progress_bar()->value(), 0);
    QCOMPARE(frame->status_text()->text(), QString(18, ' '));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(Enabled(*frame, kCmdCerrarImx));
  }

  void progressTextComparedByContent() {
    auto frame = NewFrame();
    ProgressChannel& channel = frame->progress();
    char text[] = "Processing....";
    SendProgress(channel.window(), kMsgStart, 0, 0);
    SendProgress(channel.window(), kMsgStart, 0, 0);  // nested: still one busy state
    SendProgress(channel.window(), kMsgProgress, 40, reinterpret_cast<intptr_t>(text));
    QCOMPARE(frame->progress_bar()->value(), 40);
    QCOMPARE(frame->status_text()->text(), QString("Processing...."));
    SendProgress(channel.window(), kMsgEnd, 0, 0);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(frame->status_text()->text(), QString(18, ' '));
  }

  void filtersMatchUpperCaseExtensions() {
    QCOMPARE(QtFilter("Image Files (*.imx)|*.imx||"), QString("Image Files (*.imx *.IMX)"));
    QCOMPARE(QtFilter("ASCII KEL(*.fuz;*.fit;*.w)|*.fuz;*.fit;*.w|Todos los ficheros (*.*)|*.*||"),
             QString("ASCII KEL (*.fuz *.FUZ *.fit *.FIT *.w *.W);;Todos los ficheros (*)"));
  }

  void zoomSteps() {
    struct Case { int from; int up; int down; };
    const Case cases[] = {{298, 300, 296}, {300, 304, 296}, {11, 13, 11}, {1599, 1599, 1595},
                          {10, 12, 10}, {1600, 1600, 1596}};
    for (const Case& c : cases) {
      QCOMPARE(ImageWindow::ZoomStepUp(c.from), c.up);
      QCOMPARE(ImageWindow::ZoomStepDown(c.from), c.down);
    }
    QCOMPARE(ImageWindow::FittingZoom(QSize(500, 400), QSize(1000, 1000)), 40);
    QCOMPARE(ImageWindow::FittingZoom(QSize(500, 400), QSize(100000, 100)), 10);
    QCOMPARE(ImageWindow::FittingZoom(QSize(500, 400), QSize(0, 0)), 100);
  }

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
    qputenv("KEL_3D_VIEWER", "kel3d-not-installed");
    frame->Trigger(kCmdKel3d);
    QCOMPARE(dialogs->messages, QStringList({"No se encuentra KEL3D"}));
    qunsetenv("KEL_3D_VIEWER");
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
