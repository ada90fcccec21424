// Image display driven offscreen: read-out, zoom, composites, palettes, the information
// sheet, picture size and saving, and screenshots of each kind of window.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <fstream>

#include "commands/commands.h"
#include "demo.h"
#include "display/compositedialog.h"
#include "display/imagewindow.h"
#include "display/infosheet.h"
#include "display/miniimage.h"
#include "display/paletteeditor.h"
#include "display/picture.h"
#include "display/picturefile.h"
#include "display/sheetplan.h"
#include "guisupport.h"
#include "kel/enhance.h"
#include "shell/commandtable.h"
#include "shell/mainframe.h"

using namespace kel::ui;
using kel::ui::test::FakeDialogsScope;
using kel::ui::test::Screenshot;

namespace {

std::string Bytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `body` on the next modal dialog once it is shown.
void OnNextDialog(std::function<void(QDialog&)> body) {
  QTimer::singleShot(0, [body] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    body(*dialog);
  });
}

}  // namespace

class DisplayTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString demo_;

  std::unique_ptr<MainFrame> NewFrame() {
    auto frame = kel::ui::test::NewFrame(QSize(1200, 760));
    if (!OpenImage(*frame, demo_)) qFatal("the demo image does not open");
    return frame;
  }

 private slots:
  void initTestCase() {
    qputenv("KEL_PALETTE_DIR", dir_.filePath("palettes").toUtf8());
    kel::demo::DemoOptions options;
    options.size = 256;
    QCOMPARE(kel::demo::WriteDemo(dir_.path().toStdString(), options), 0);
    demo_ = dir_.filePath("ESCENA.IMX");
  }

  void readOutFollowsTheCursor() {
    auto frame = NewFrame();
    QVERIFY(ShowBand(*frame, 4));
    ImageWindow* window = frame->ActiveImageWindow();
    window->SetZoom(200);
    window->horizontalScrollBar()->setValue(0);
    window->verticalScrollBar()->setValue(0);
    QApplication::processEvents();  // scroll bars shown, viewport laid out
    // Pixel (10, 20) at 200 % lies at 2 * (10, 20) + the origin; its centre a pixel further.
    const QPoint at = window->Origin() + QPoint(21, 41);
    QTest::mouseMove(window->viewport(), at);
    QCOMPARE(frame->pane(1)->text(), QString("c :   10       f :   20"));
    // X = 10.5 * 30 + 380000; Y = (256 - 20.5) * 30 + 4449280.
    QCOMPARE(frame->pane(2)->text(), QString("x:  380315.000 y: 4456345.000"));
    const std::string band = Bytes(dir_.filePath("ESCENA4.RAW"));
    QCOMPARE(frame->pane(3)->text(), QString::number(static_cast<uint8_t>(band[20 * 256 + 10])));
    QCOMPARE(frame->pane(0)->text(), QString(23, ' '));
    Screenshot(*frame, "band-window-grey");
  }

  void initialZoomAndSteps() {
    auto frame = NewFrame();
    QVERIFY(ShowComposite(*frame, 4, 3, 2));
    ImageWindow* window = frame->ActiveImageWindow();
    QVERIFY(window->zoom() >= ImageWindow::kMinZoom && window->zoom() <= ImageWindow::kMaxZoom);
    QCOMPARE(window->windowTitle(),
             QString("R=Band-4  G=Band-3   B=Band-2 -%1%").arg(window->zoom()));
    struct Case { int from, up, down; };
    for (const Case& c : {Case{190, 200, 180}, Case{200, 210, 190}, Case{210, 310, 110},
                          Case{1500, 1600, 1400}, Case{1600, 1600, 1500}, Case{15, 25, 15}}) {
      QCOMPARE(ImageWindow::ZoomStepUp(c.from, ImageWindow::ZoomRule::kComposite), c.up);
      QCOMPARE(ImageWindow::ZoomStepDown(c.from, ImageWindow::ZoomRule::kComposite), c.down);
    }
    window->SetZoom(5000);  // outside the limits: nothing changes
    QVERIFY(window->zoom() <= ImageWindow::kMaxZoom);
  }

  void compositePixelsAreTheBands() {
    auto frame = NewFrame();
    QImage picture;
    QCOMPARE(BuildCompositePicture(frame->image(), 4, 0, 2, picture), 0);
    const std::string nir = Bytes(dir_.filePath("ESCENA4.RAW"));
    const std::string blue = Bytes(dir_.filePath("ESCENA2.RAW"));
    for (int k : {0, 1, 300, 256 * 256 - 1}) {
      const QRgb c = picture.pixel(k % 256, k / 256);
      QCOMPARE(qRed(c), int(static_cast<uint8_t>(nir[k])));
      QCOMPARE(qGreen(c), 0);
      QCOMPARE(qBlue(c), int(static_cast<uint8_t>(blue[k])));
    }
    QCOMPARE(BuildCompositePicture(frame->image(), 8, 1, 1, picture), 68);
    QCOMPARE(BuildCompositePicture(frame->image(), 0, 0, 0, picture), 68);
    QVERIFY(OpenImage(*frame, dir_.filePath("MDT.IMX")));  // INTEGER: no composite
    FakeDialogsScope dialogs;
    QVERIFY(!ShowComposite(*frame, 1, 1, 1));
    QCOMPARE(dialogs->messages, QStringList({"Error abriendo imagen "}));
  }

  void verCombiThroughItsDialog() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    OnNextDialog([](QDialog& d) {
      QCOMPARE(d.objectName(), QString("120"));
      d.findChild<QSpinBox*>("1052")->setValue(5);
      d.findChild<QSpinBox*>("1053")->setValue(4);
      d.findChild<QSpinBox*>("1054")->setValue(3);
      QVERIFY(d.findChild<QRadioButton*>("1056")->isChecked());  // FileImx at first
      d.findChild<QRadioButton*>("1055")->setChecked(true);
      d.accept();
    });
    frame->Trigger(57687);
    QCOMPARE(frame->ImageWindows().size(), 1);
    QCOMPARE(frame->ActiveImageWindow()->title(), QString("R=Band-5  G=Band-4   B=Band-3"));
    Screenshot(*frame, "composite-543");
    QCOMPARE(CompositeDialog::Validate(0, 0, 0, 7), QString("SELECCIONE AL MENOS UNA BANDA"));
    QCOMPARE(CompositeDialog::Validate(8, 0, 0, 7), QString("SET RED BAND NUMBER"));
    QCOMPARE(CompositeDialog::Validate(1, 9, 0, 7), QString("SET GREEN BAND NUMBER"));
    QCOMPARE(CompositeDialog::Validate(1, 1, -1, 7), QString("SET BLUE BAND NUMBER"));
  }

  void paletteImagesAndTheEditor() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    // The one-band class image of the demo has a palette beside it: drawn in its colours.
    QVERIFY(OpenImage(*frame, dir_.filePath("CLASES.IMX")));
    QVERIFY(ShowBand(*frame, 1));
    ImageWindow* window = frame->ActiveImageWindow();
    QCOMPARE(window->picture().color(1), qRgb(30, 90, 200));  // water
    Screenshot(*frame, "palette-image");
    // Edit entry 3, save the palette, read it back through the editor's list.
    PaletteEditor editor(window->picture().colorTable(), frame.get());
    editor.show();
    editor.Select(3);
    Screenshot(editor, "palette-editor");
    QDir().mkpath(dir_.filePath("palettes"));
    dialogs->files << dir_.filePath("palettes/EDITADA.PAL");
    QVERIFY(editor.Save());
    QCOMPARE(Bytes(dir_.filePath("palettes/EDITADA.PAL")).size(), size_t(768));
    QCOMPARE(editor.files()->findText("EDITADA.PAL") > 0, true);
    PaletteEditor fresh(GreyRamp(), frame.get());
    QVERIFY(fresh.LoadFile(dir_.filePath("palettes/EDITADA.PAL")));
    QCOMPARE(fresh.palette(), window->picture().colorTable());
    // Only exact 768-byte files are palettes.
    QFile bad(dir_.filePath("palettes/CORTA.pal"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(767, 'x'));
    bad.close();
    QVERIFY(!fresh.LoadFile(dir_.filePath("palettes/CORTA.pal")));
    // A save that cannot be made says so.
    dialogs->files << dir_.filePath("no/such/dir/x.pal");
    QVERIFY(!editor.Save());
    QCOMPARE(dialogs->messages.last(), QString("No puedo grabar .PAL"));
  }

  void informationSheet() {
    auto frame = NewFrame();
    InfoSheet sheet(frame->image(), frame.get());
    sheet.show();
    QCOMPARE(sheet.tabs()->count(), 4);
    QCOMPARE(sheet.Field(0, "Sensor"), QString("TM"));
    QCOMPARE(sheet.Field(0, "Bandas"), QString("7"));
    QCOMPARE(sheet.Field(1, "Columnas"), QString("256"));
    QCOMPARE(sheet.Field(1, "Celda X"), QString("30.000"));
    QCOMPARE(sheet.Field(2, "Proyeccion"), QString("TRANSVERSE_MERCATOR"));
    QCOMPARE(sheet.Field(2, "Elipsoide"), QString("INTERNATIONAL"));
    QCOMPARE(sheet.Field(2, "l0"), QString("-3.000000"));
    QCOMPARE(sheet.Field(2, "dx"), QString("-86"));
    Screenshot(sheet, "information-sheet");
  }

  void resizeAskToSaveAndSave() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QVERIFY(ShowBand(*frame, 3));
    ImageWindow* window = frame->ActiveImageWindow();
    const QImage before = window->picture();
    QVERIFY(!window->Resize(QSize(0, 10)));
    QVERIFY(window->Resize(QSize(5, 7)));
    QCOMPARE(window->picture().size(), QSize(5, 7));
    QCOMPARE(window->picture().pixelIndex(4, 6), before.pixelIndex(4 * 256 / 5, 6 * 256 / 7));
    QCOMPARE(window->geometry().cell_x, 30.0 * 256 / 5);
    QVERIFY(window->modified());
    // Closing asks; Cancel (the fake's answer) keeps the window.
    QVERIFY(!frame->CloseAllImageWindows());
    QCOMPARE(frame->ImageWindows().size(), 1);
    QVERIFY(dialogs->messages.last().startsWith("La imagen no fue guardada"));
    // Saving writes a new one-band image, never the source band.
    const std::string source = Bytes(dir_.filePath("ESCENA3.RAW"));
    QCOMPARE(SavePicture(*window, dir_.filePath("SMALL.IMX")), 0);
    QCOMPARE(Bytes(dir_.filePath("ESCENA3.RAW")), source);
    QCOMPARE(Bytes(dir_.filePath("SMALL1.RAW")).size(), size_t(35));
    QCOMPARE(Bytes(dir_.filePath("SMALL.pal")).size(), size_t(768));
    ImgRecord* saved = SetMemImg();
    QCOMPARE(CargaImg(saved, dir_.filePath("SMALL.IMX").toLocal8Bit().constData()), 0);
    QCOMPARE(saved->cab->max_x, 380000.0 + 256 * 30);
    FreeMemImg(saved);
    window->SetModified(false);
  }

  void closingTheImageClosesItsWindows() {
    auto frame = NewFrame();
    QVERIFY(ShowBand(*frame, 1));
    frame->Trigger(kCmdCerrarImx);
    QCOMPARE(frame->ImageWindows().size(), 0);
    QVERIFY(!frame->mini_image()->HasPicture());
  }

  void miniImageFitsAndMoves() {
    auto frame = NewFrame();
    QVERIFY(ShowBand(*frame, 2));
    ImageWindow* window = frame->ActiveImageWindow();
    window->SetZoom(800);
    MiniImage* mini = frame->mini_image();
    QVERIFY(mini->HasPicture());
    const QRect fitted = mini->FittedRect();
    QCOMPARE(fitted.width(), fitted.height());  // a square image stays square
    QTest::mouseClick(mini, Qt::LeftButton, {}, fitted.center());
    const QRect visible = window->VisibleRect();
    QVERIFY2(visible.contains(QPoint(128, 128)), qPrintable(QString("%1 %2 %3 %4").arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())));
    Screenshot(*mini, "mini-image");
  }

  void mapSheets() {
    struct Case { const char* text; int code; size_t sheets; };
    const Case cases[] = {
        {"HOJAS 2\nESCENA 0 0\nMDT 1000 0\n", 0, 2},
        {"HOJAS 0\n", 0, 0},
        {"HOJAS 2\nESCENA 0 0\n", 52, 0},
        {"HOJAS 1\n../ESCENA 0 0\n", 52, 0},
        {"HOJAS 1\nNOMBRELARGO 0 0\n", 52, 0},
        {"HOJAS -1\n", 52, 0},
        {"HOJAS 1\nA 1.5 0\n", 52, 0},
    };
    for (const Case& c : cases) {
      std::vector<Sheet> sheets;
      QCOMPARE(ParseSheetIndex(c.text, sheets), c.code);
      QCOMPARE(sheets.size(), c.sheets);
    }
    // The plan converts a click with its own scale: on the second square's centre.
    std::vector<Sheet> sheets;
    QCOMPARE(ParseSheetIndex("HOJAS 3\nA 0 0\nB 1000 0\nC 0 1000\n", sheets), 0);
    SheetPlan plan(sheets);
    QCOMPARE(plan.PlanPosition(sheets[1]), QPoint(400, 0));
    plan.Pick(QPoint(410, 10));
    QCOMPARE(plan.chosen(), 1);
    plan.Pick(QPoint(10, 390));
    QCOMPARE(plan.chosen(), 2);

    // VerHojas end to end: the picked sheet opens and its band is shown.
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QFile index(dir_.filePath("SERIE.HJS"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("HOJAS 2\nESCENA 0 0\nMDT 1000 0\n");
    index.close();
    dialogs->files << dir_.filePath("SERIE.HJS");
    dialogs->integers << 1;
    OnNextDialog([](QDialog& d) {
      QCOMPARE(d.objectName(), QString("132"));
      static_cast<SheetPlan&>(d).Pick(QPoint(405, 12));
    });
    frame->Trigger(57759);
    QCOMPARE(dialogs->messages, QStringList());
    QVERIFY(frame->image().loaded);
    QCOMPARE(QString(frame->image().cab->data_type), QString("INTEGER"));
    QCOMPARE(frame->ImageWindows().size(), 1);
    Screenshot(*frame, "map-sheet-mdt");
  }

  void repaintBenchmark() {
    // Timing of one full repaint of a zoomed window, for the benchmark script.
    if (qEnvironmentVariableIsEmpty("KEL_BENCH_REPAINT")) QSKIP("run by bench/display_repaint.sh");
    auto frame = NewFrame();
    const QString header = qEnvironmentVariable("KEL_BENCH_REPAINT");
    QVERIFY(OpenImage(*frame, header));
    QVERIFY(ShowBand(*frame, 1));
    ImageWindow* window = frame->ActiveImageWindow();
    window->SetZoom(150);
    QBENCHMARK {
      window->viewport()->repaint();
    }
  }
};

QTEST_MAIN(DisplayTest)
#include "display_test.moc"
