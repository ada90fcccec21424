// Image display driven offscreen: read-out, zoom, composites, palettes, the information
// sheet, picture size and saving, and screenshots of each kind of window.
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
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
#include "display/legend.h"
#include "display/miniimage.h"
#include "display/paletteeditor.h"
#include "display/picture.h"
#include "display/picturefile.h"
#include "display/sheetplan.h"
#include "display/stretch.h"
#include "shell/errorbox.h"
#include "guisupport.h"
#include "kel/enhance.h"
#include "shell/commandtable.h"
#include "shell/mainframe.h"

using namespace kel::ui;
using kel::ui::test::FakeDialogsScope;
using kel::ui::test::Screenshot;

namespace {

// Reads the whole file into a string; a file that does not open yields an empty string.
std::string Bytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `body` on the next modal dialog once it is shown.
void OnNextDialog(std::function<void(QDialog&)> body) {
  // The zero timer runs once control reaches an event loop, which is the modal dialog's own loop,
  // so this has to be called before the command that opens the dialog.
  QTimer::singleShot(0, [body] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A failing QVERIFY only returns from the lambda; the failure is still recorded against the
    // running test.
    QVERIFY(dialog);
    body(*dialog);
  });
}

}  // namespace

// Every test builds its own frame with the demo image open; the demo files are written once into
// dir_ and shared by all tests.
class DisplayTest : public QObject {
  Q_OBJECT

 private:
  // Removed with its contents when the test object is destroyed.
  QTemporaryDir dir_;
  QString demo_;

  std::unique_ptr<MainFrame> NewFrame() {
    auto frame = kel::ui::test::NewFrame(QSize(1200, 760));
    // qFatal ends the whole run, since every test that uses a frame needs the demo image.
    if (!OpenImage(*frame, demo_)) qFatal("the demo image does not open");
    return frame;
  }

 private slots:
  void initTestCase() {
    // Set before any frame is made, so palettes and remembered settings go into the temporary
    // directory and not into the user's.
    qputenv("KEL_PALETTE_DIR", dir_.filePath("palettes").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());  // settings of this run only
    kel::demo::DemoOptions options;
    // A 256-by-256 demo; the tests below rely on this size for offsets, pixel positions and file
    // sizes.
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
    // Column and row are right-aligned in five-character fields.
    QCOMPARE(frame->pane(1)->text(), QString("c :   10       f :   20"));
    // X = 10.5 * 30 + 380000; Y = (256 - 20.5) * 30 + 4449280.
    QCOMPARE(frame->pane(2)->text(), QString("x:  380315.000 y: 4456345.000"));
    // Band files are stored row by row, 256 bytes a row, so pixel (10, 20) is byte 20 * 256 + 10 =
    // 5130.
    const std::string band = Bytes(dir_.filePath("ESCENA4.RAW"));
    QCOMPARE(frame->pane(3)->text(), QString::number(static_cast<uint8_t>(band[20 * 256 + 10])));
    // The read-out blanks the message pane.
    QCOMPARE(frame->pane(0)->text(), QString(23, ' '));
    Screenshot(*frame, "band-window-grey");
  }

  void initialZoomAndSteps() {
    auto frame = NewFrame();
    QVERIFY(ShowComposite(*frame, 4, 3, 2));
    ImageWindow* window = frame->ActiveImageWindow();
    QVERIFY(window->zoom() >= ImageWindow::kMinZoom && window->zoom() <= ImageWindow::kMaxZoom);
    QCOMPARE(window->windowTitle(),
             QString("R=Band-4  G=Band-3   B=Band-2   %1%").arg(window->zoom()));
    struct Case { int from, up, down; };
    // From 190 a step goes 10 either way; at 200 a step up still adds 10, but from 210 both
    // directions move 100, so 210 goes down to 110; 1600 cannot go higher and 15 cannot go lower.
    for (const Case& c : {Case{190, 200, 180}, Case{200, 210, 190}, Case{210, 310, 110},
                          Case{1500, 1600, 1400}, Case{1600, 1600, 1500}, Case{15, 25, 15}}) {
      QCOMPARE(ImageWindow::ZoomStepUp(c.from, ImageWindow::ZoomRule::kComposite), c.up);
      QCOMPARE(ImageWindow::ZoomStepDown(c.from, ImageWindow::ZoomRule::kComposite), c.down);
    }
    // Only the upper limit is checked; the window's zoom is whatever it was before.
    window->SetZoom(5000);  // outside the limits: nothing changes
    QVERIFY(window->zoom() <= ImageWindow::kMaxZoom);
  }

  void compositePixelsAreTheBands() {
    auto frame = NewFrame();
    QImage picture;
    // A band number 0 leaves that channel empty, so green is 0 in every pixel.
    QCOMPARE(BuildCompositePicture(frame->image(), 4, 0, 2, picture), 0);
    const std::string nir = Bytes(dir_.filePath("ESCENA4.RAW"));
    const std::string blue = Bytes(dir_.filePath("ESCENA2.RAW"));
    // Pixel k lies at column k % 256, row k / 256; k 300 is (44, 1) and the last k is (255, 255).
    for (int k : {0, 1, 300, 256 * 256 - 1}) {
      const QRgb c = picture.pixel(k % 256, k / 256);
      QCOMPARE(qRed(c), int(static_cast<uint8_t>(nir[k])));
      QCOMPARE(qGreen(c), 0);
      QCOMPARE(qBlue(c), int(static_cast<uint8_t>(blue[k])));
    }
    // A band number above the image's seven bands, and all three bands 0, give the same code 68.
    QCOMPARE(BuildCompositePicture(frame->image(), 8, 1, 1, picture), 68);
    QCOMPARE(BuildCompositePicture(frame->image(), 0, 0, 0, picture), 68);
    QVERIFY(OpenImage(*frame, dir_.filePath("MDT.IMX")));  // INTEGER: no composite
    FakeDialogsScope dialogs;
    // The failing command reports through the fake dialogs instead of a real message box.
    QVERIFY(!ShowComposite(*frame, 1, 1, 1));
    QCOMPARE(dialogs->messages, QStringList({"Error abriendo imagen "}));
  }

  void verCombiThroughItsDialog() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    // Sets red, green and blue to bands 5, 4 and 3 and switches from the default radio button to
    // the other one before accepting.
    OnNextDialog([](QDialog& d) {
      QCOMPARE(d.objectName(), QString("120"));
      d.findChild<QSpinBox*>("1052")->setValue(5);
      d.findChild<QSpinBox*>("1053")->setValue(4);
      d.findChild<QSpinBox*>("1054")->setValue(3);
      QVERIFY(d.findChild<QRadioButton*>("1056")->isChecked());  // FileImx at first
      d.findChild<QRadioButton*>("1055")->setChecked(true);
      d.accept();
    });
    // Returns only after the queued body has accepted the dialog, so the composite window exists
    // by the next line.
    frame->Trigger(57687);
    QCOMPARE(frame->ImageWindows().size(), 1);
    QCOMPARE(frame->ActiveImageWindow()->title(), QString("R=Band-5  G=Band-4   B=Band-3"));
    Screenshot(*frame, "composite-543");
    // Validate takes the three band numbers and the band count, 7 here; each case breaks one rule
    // in turn, all zero, then red, green and blue out of range.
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
    // Saved into the palette folder: the dialog starts there and a bare name goes there.
    dialogs->files << dir_.filePath("palettes/EDITADA.PAL") << "OTRA.pal";
    QVERIFY(editor.Save());
    QCOMPARE(dialogs->default_names.last(), dir_.filePath("palettes/noname.pal"));
    QVERIFY(editor.Save());
    // 768 bytes is 256 entries of three bytes.
    QCOMPARE(Bytes(dir_.filePath("palettes/EDITADA.PAL")).size(), size_t(768));
    QCOMPARE(Bytes(dir_.filePath("palettes/OTRA.pal")).size(), size_t(768));
    QCOMPARE(editor.files()->findText("EDITADA.PAL") >= 0, true);
    // A new editor lists what the folder holds, whatever the case of the extension.
    PaletteEditor listing(GreyRamp(), frame.get());
    // Only the two saved palettes exist yet; the short file is written further down.
    QCOMPARE(listing.files()->count(), 2);
    QCOMPARE(listing.files()->itemText(0), QString("EDITADA.PAL"));
    QCOMPARE(listing.files()->itemText(1), QString("OTRA.pal"));
    QVERIFY(listing.files()->placeholderText().startsWith("2 paletas en "));
    PaletteEditor fresh(GreyRamp(), frame.get());
    QVERIFY(fresh.LoadFile(dir_.filePath("palettes/EDITADA.PAL")));
    // Loading the saved file gives back the colour table it was saved from.
    QCOMPARE(fresh.palette(), window->picture().colorTable());
    // Only exact 768-byte files are palettes.
    QFile bad(dir_.filePath("palettes/CORTA.pal"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // One byte short of a palette.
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
    // Field takes the tab index and the label of the field; the values come from the demo header.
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
    // A size with zero width is refused and leaves the picture alone.
    QVERIFY(!window->Resize(QSize(0, 10)));
    QVERIFY(window->Resize(QSize(5, 7)));
    QCOMPARE(window->picture().size(), QSize(5, 7));
    // Each target pixel reads the source pixel at the scaled position: (4, 6) reads (4 * 256 / 5,
    // 6 * 256 / 7) = (204, 219) in integer arithmetic.
    QCOMPARE(window->picture().pixelIndex(4, 6), before.pixelIndex(4 * 256 / 5, 6 * 256 / 7));
    // The cell grows so the 5 columns span the same ground: 30 * 256 / 5 = 1536.
    QCOMPARE(window->geometry().cell_x, 30.0 * 256 / 5);
    QVERIFY(window->modified());
    // Closing asks; Cancel (the fake's answer) keeps the window.
    QVERIFY(!frame->CloseAllImageWindows());
    QCOMPARE(frame->ImageWindows().size(), 1);
    QVERIFY(dialogs->messages.last().startsWith("La imagen no fue guardada"));
    // Yes with a name the file-name rule refuses: the error, then the question again;
    // Cancel then keeps the window and the image as they were.
    dialogs->messages.clear();
    dialogs->answers << QMessageBox::Yes;
    dialogs->files << dir_.filePath("NOMBREDEMASIADOLARGO.IMX");
    frame->Trigger(kCmdCerrarImx);
    // Question, file-name error, then the question again, three messages in all.
    QCOMPARE(dialogs->messages.size(), 3);
    QVERIFY(dialogs->messages[0].startsWith("La imagen no fue guardada"));
    QVERIFY(dialogs->messages[1].startsWith("ERROR: File Name"));
    QVERIFY(dialogs->messages[2].startsWith("La imagen no fue guardada"));
    QCOMPARE(frame->ImageWindows().size(), 1);
    QVERIFY(window->modified());
    // The refused save leaves the image record loaded.
    QCOMPARE(frame->image().loaded, 1);
    // Saving writes a new one-band image, never the source band.
    const std::string source = Bytes(dir_.filePath("ESCENA3.RAW"));
    QCOMPARE(SavePicture(*window, dir_.filePath("SMALL.IMX")), 0);
    QCOMPARE(Bytes(dir_.filePath("ESCENA3.RAW")), source);
    // Five by seven pixels at one byte each; the band file is named after the header with the band
    // number, as with ESCENA3.RAW.
    QCOMPARE(Bytes(dir_.filePath("SMALL1.RAW")).size(), size_t(35));
    QCOMPARE(Bytes(dir_.filePath("SMALL.pal")).size(), size_t(768));
    // A separate record, loaded and freed here without touching the frame's own.
    ImgRecord* saved = SetMemImg();
    QCOMPARE(CargaImg(saved, dir_.filePath("SMALL.IMX").toLocal8Bit().constData()), 0);
    // The saved header keeps the full extent: 380000 + 256 * 30 = 387680, the same as 5 cells of
    // 1536.
    QCOMPARE(saved->cab->max_x, 380000.0 + 256 * 30);
    FreeMemImg(saved);
    // Yes with a good name saves and closes, and the image closes after its window.
    dialogs->answers << QMessageBox::Yes;
    dialogs->files << dir_.filePath("SMALL2.IMX");
    frame->Trigger(kCmdCerrarImx);
    QCOMPARE(frame->ImageWindows().size(), 0);
    // Closing the image after its window leaves the record unloaded.
    QCOMPARE(frame->image().loaded, 0);
    QCOMPARE(Bytes(dir_.filePath("SMALL21.RAW")).size(), size_t(35));
  }

  void stretchTables() {
    struct Case { const char* what; std::vector<std::pair<int, int>> counts; Stretch stretch; int value; int level; };
    const Case cases[] = {
        {"none keeps the value", {{10, 50}, {20, 50}}, Stretch::kNone, 15, 15},
        {"min-max: lowest to black", {{10, 50}, {20, 50}}, Stretch::kMinMax, 10, 0},
        {"min-max: highest to white", {{10, 50}, {20, 50}}, Stretch::kMinMax, 20, 255},
        {"min-max: between", {{10, 50}, {20, 50}}, Stretch::kMinMax, 15, 127},
        {"2-98: a 1 % outlier is cut", {{0, 1}, {40, 49}, {60, 49}, {255, 1}}, Stretch::kPercent, 40, 0},
        {"2-98: the top outlier too", {{0, 1}, {40, 49}, {60, 49}, {255, 1}}, Stretch::kPercent, 60, 255},
        {"2-98: outliers clamp", {{0, 1}, {40, 49}, {60, 49}, {255, 1}}, Stretch::kPercent, 255, 255},
        {"min-max keeps outliers", {{0, 1}, {40, 49}, {60, 49}, {255, 1}}, Stretch::kMinMax, 60, 60},
        {"one value: identity", {{77, 100}}, Stretch::kPercent, 77, 77},
        {"two crowded values keep their ends", {{5, 50}, {9, 50}}, Stretch::kPercent, 9, 255},
    };
    for (const Case& c : cases) {
      // Value-initialised, so every count not listed is zero.
      Histogram histogram{};
      for (auto [value, count] : c.counts) histogram[static_cast<std::size_t>(value)] = static_cast<std::uint64_t>(count);
      QVERIFY2(StretchTable(histogram, c.stretch)[static_cast<std::size_t>(c.value)] == c.level, c.what);
    }
  }

  void displayStretchChangesThePictureOnly() {
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QVERIFY(ShowComposite(*frame, 4, 3, 2));
    ImageWindow* window = frame->ActiveImageWindow();
    QCOMPARE(window->stretch(), Stretch::kPercent);  // the default
    // The default stretch ticks its command.
    QVERIFY(frame->Actions(kCmdRealce2a98).front()->isChecked());
    const QImage raw = window->picture();
    QVERIFY(window->shown() != raw);
    // The dark demo bands are spread: the shown picture is brighter on the whole.
    auto mean = [](const QImage& p) {
      // Samples every fourth pixel in both directions; the sum compares the two pictures at the
      // same sample points.
      double sum = 0;
      for (int y = 0; y < p.height(); y += 4)
        for (int x = 0; x < p.width(); x += 4) sum += qGray(p.pixel(x, y));
      return sum;
    };
    QVERIFY(mean(window->shown()) > mean(raw) * 1.3);
    Screenshot(*frame, "composite-432-stretched");
    frame->Trigger(kCmdSinRealce);
    QCOMPARE(window->stretch(), Stretch::kNone);
    // With no stretch the shown picture is the raw one again, and the data picture never changed.
    QCOMPARE(window->shown(), raw);
    QCOMPARE(window->picture(), raw);
    QVERIFY(!window->modified());
    frame->Trigger(kCmdRealceMinMax);
    QCOMPARE(window->picture(), raw);
    // The read-out still gives the band values.
    QApplication::processEvents();
    QTest::mouseMove(window->viewport(), window->Origin() + QPoint(1, 1));
    const std::string nir = Bytes(dir_.filePath("ESCENA4.RAW"));
    // The value pane starts with the red band's value, band 4, at the top-left pixel.
    QVERIFY(frame->pane(3)->text().startsWith(QString("R %1 ").arg(static_cast<uint8_t>(nir[0]))));
    // The choice is remembered for the next window and the next run.
    QCOMPARE(RememberedStretch(), Stretch::kMinMax);
    QVERIFY(ShowBand(*frame, 3));
    QCOMPARE(frame->ActiveImageWindow()->stretch(), Stretch::kMinMax);
    // A band picture is saved with its raw values, whatever is shown.
    ImageWindow* band = frame->ActiveImageWindow();
    // The shown band uses a stretched colour table, not the picture's own.
    QCOMPARE(band->shown().colorTable() == band->picture().colorTable(), false);
    QCOMPARE(SavePicture(*band, dir_.filePath("RAW3.IMX")), 0);
    QCOMPARE(Bytes(dir_.filePath("RAW31.RAW")), Bytes(dir_.filePath("ESCENA3.RAW")));
    // Entry 200 of the saved palette is three bytes of 200, a grey entry and not a stretched one.
    QCOMPARE(Bytes(dir_.filePath("RAW3.pal")).substr(3 * 200, 3), std::string(3, char(200)));
    // Restores the default so later tests and the next run start from kPercent.
    RememberStretch(Stretch::kPercent);
  }

  void paletteImagesAreNeverStretchedAndHaveALegend() {
    // The names beside the palette: one class per line, lines that do not parse skipped.
    QFile names(dir_.filePath("CLASES.txt"));
    QVERIFY(names.open(QIODevice::WriteOnly));
    // A line without a name, one without a number and one with a class above 255 are skipped; the
    // last name is UTF-8 and ends in CR LF.
    names.write("1 agua\n2   bosque de ribera\n3\nx matorral\n300 fuera\n4 regad\xc3\xado\r\n");
    names.close();
    // The names file is found from the palette's path.
    const std::map<int, QString> read = ReadClassNames(ClassNamesPath(dir_.filePath("CLASES.pal")));
    // Extra spaces after the number are dropped and the carriage return is not part of the name.
    const std::map<int, QString> expected = {{1, "agua"}, {2, "bosque de ribera"}, {4, QString::fromUtf8("regadío")}};
    QVERIFY(read == expected);
    // A missing names file gives an empty map.
    QVERIFY(ReadClassNames(dir_.filePath("NADA.txt")).empty());

    auto frame = NewFrame();
    QVERIFY(OpenImage(*frame, dir_.filePath("CLASES.IMX")));
    QVERIFY(ShowBand(*frame, 1));
    ImageWindow* window = frame->ActiveImageWindow();
    QVERIFY(window->paletted());
    QCOMPARE(window->shown().colorTable(), window->picture().colorTable());
    // Stretch commands stay disabled for a palette window.
    QVERIFY(!frame->Actions(kCmdRealce2a98).front()->isEnabled());
    frame->Trigger(kCmdRealceMinMax);  // disabled: nothing changes
    QCOMPARE(window->shown().colorTable(), window->picture().colorTable());
    // The legend lists the classes present with their colours and names.
    QVERIFY(frame->legend_bar()->isVisible());
    const std::vector<LegendEntry>& entries = frame->legend()->entries();
    QVERIFY(!entries.empty());
    QCOMPARE(entries.front().value, 1);
    QCOMPARE(entries.front().colour, qRgb(30, 90, 200));
    QCOMPARE(entries.front().name, QString("agua"));
    // The demo's class image uses classes 1 to 8 only.
    for (const LegendEntry& e : entries) QVERIFY(e.value >= 1 && e.value <= 8);
    Screenshot(*frame, "legend-clases");
    Screenshot(*frame->legend_bar(), "legend-clases-panel");
    // A band without a palette has no legend.
    QVERIFY(OpenImage(*frame, demo_));
    QVERIFY(ShowBand(*frame, 1));
    QVERIFY(!frame->legend_bar()->isVisible());
  }

  void wheelAndZoomCommands() {
    auto frame = NewFrame();
    QVERIFY(ShowBand(*frame, 1));
    ImageWindow* window = frame->ActiveImageWindow();
    frame->Trigger(kCmdZoom1a1);
    QCOMPARE(window->zoom(), 100);
    auto wheel = [&](int delta) {
      const QPointF at(window->viewport()->rect().center());
      // Angle delta is (0, delta); 120 is one wheel notch.
      QWheelEvent event(at, window->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(window->viewport(), &event);
    };
    wheel(120);
    // One notch up at 100 gives 102.
    QCOMPARE(window->zoom(), 102);  // one notch, one "+" step
    wheel(60);
    // Half notches are collected until a whole notch is reached.
    QCOMPARE(window->zoom(), 102);  // half a notch waits for the other half
    wheel(60);
    QCOMPARE(window->zoom(), 104);
    wheel(-240);
    // Two notches down, one "-" step each, bring 104 back to 100.
    QCOMPARE(window->zoom(), 100);
    frame->Trigger(kCmdAjustarVentana);
    QCOMPARE(window->zoom(), ImageWindow::FittingZoom(window->maximumViewportSize(), QSize(256, 256)));
    QVERIFY(window->zoom() > 100);
    // The window title is the window's title, three spaces and the zoom in percent.
    QCOMPARE(window->windowTitle(), QString("%1   %2%").arg(window->title()).arg(window->zoom()));
  }

  void closingTheImageClosesItsWindows() {
    auto frame = NewFrame();
    QVERIFY(ShowBand(*frame, 1));
    frame->Trigger(kCmdCerrarImx);
    QCOMPARE(frame->ImageWindows().size(), 0);
    // The mini image is cleared once no image window is left.
    QVERIFY(!frame->mini_image()->HasPicture());
  }

  void miniImageFitsAndMoves() {
    auto frame = NewFrame();
    QVERIFY(ShowBand(*frame, 2));
    ImageWindow* window = frame->ActiveImageWindow();
    // At 800 % only a small part of the 256-pixel picture is visible, so centring shows a clear
    // change.
    window->SetZoom(800);
    MiniImage* mini = frame->mini_image();
    QVERIFY(mini->HasPicture());
    const QRect fitted = mini->FittedRect();
    QCOMPARE(fitted.width(), fitted.height());  // a square image stays square
    // A click on the centre of the fitted picture centres the window on picture pixel (128, 128).
    QTest::mouseClick(mini, Qt::LeftButton, {}, fitted.center());
    const QRect visible = window->VisibleRect();
    QVERIFY2(visible.contains(QPoint(128, 128)), qPrintable(QString("%1 %2 %3 %4").arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())));
    Screenshot(*mini, "mini-image");
  }

  void mapSheets() {
    struct Case { const char* text; int code; size_t sheets; };
    // Code 0 with the sheets read; code 52 with no sheets for too few sheet lines, a path with
    // "..", an over-long name, a negative count, or a coordinate that is not an integer.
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
    // A sheet 1000 map units to the right is placed 400 plan pixels to the right.
    QCOMPARE(plan.PlanPosition(sheets[1]), QPoint(400, 0));
    plan.Pick(QPoint(410, 10));
    QCOMPARE(plan.chosen(), 1);
    // (10, 390) lies on the square of the third sheet, the one 1000 units from the first along the
    // other axis.
    plan.Pick(QPoint(10, 390));
    QCOMPARE(plan.chosen(), 2);

    // VerHojas end to end: the picked sheet opens and its band is shown.
    auto frame = NewFrame();
    FakeDialogsScope dialogs;
    QFile index(dir_.filePath("SERIE.HJS"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("HOJAS 2\nESCENA 0 0\nMDT 1000 0\n");
    index.close();
    // The fake file dialog returns the index file, then the fake integer dialog answers 1.
    dialogs->files << dir_.filePath("SERIE.HJS");
    dialogs->integers << 1;
    OnNextDialog([](QDialog& d) {
      QCOMPARE(d.objectName(), QString("132"));
      // Picks the second sheet's square, MDT, before the plan dialog returns.
      static_cast<SheetPlan&>(d).Pick(QPoint(405, 12));
    });
    frame->Trigger(57759);
    QCOMPARE(dialogs->messages, QStringList());
    QVERIFY(frame->image().loaded);
    // The MDT sheet is an INTEGER image.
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

// Creates the application object and runs the private slots in order, initTestCase first.
QTEST_MAIN(DisplayTest)
#include "display_test.moc"
