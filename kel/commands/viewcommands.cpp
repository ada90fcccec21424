// Imagen > Ver and the image window's own commands: band and composite windows, zoom,
// picture size, palette editor, saving a picture, and the information sheet.
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "../display/compositedialog.h"
#include "../display/imagewindow.h"
#include "../display/infosheet.h"
#include "../display/legend.h"
#include "../display/paletteeditor.h"
#include "../display/picture.h"
#include "../display/picturefile.h"
#include "../display/sheetplan.h"
#include "../display/sizedialog.h"
#include "../shell/dialogs.h"
#include "../shell/errorbox.h"
#include "../shell/mainframe.h"
#include "commands.h"
#include "kel/enhance.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::ui {
namespace {

constexpr int kCmdVerCombi = 57687;
constexpr int kCmdTamano = 57680;
constexpr int kCmdEdicPaleta = 57683;
constexpr int kCmdGuardar = 57668;
constexpr int kCmdGuardarComo = 57681;
constexpr int kCmdVerHojas = 57759;

QString BandPath(const ImgRecord& img, int band) {
  const std::string_view path = FieldText(img.cab->file_names[band], kPathField);
  return QString::fromLocal8Bit(path.data(), static_cast<int>(path.size()));
}

enum class SaveResult { kSaved, kCancelled, kFailed };

// "Save as": a new one-band image of the picture; a failure has shown its error.
SaveResult SaveWindowAs(MainFrame& frame, ImageWindow& window) {
  const QString header = CurrentDialogs().SaveFile(&frame, QStringLiteral("Guardar como"),
                                                   QStringLiteral("Header Files (*.imx)|*.imx||"),
                                                   QStringLiteral("noname.imx"));
  if (header.isEmpty()) return SaveResult::kCancelled;
  const int code = SavePicture(window, header);
  ShowError(code, &frame);
  if (code != kOk) return SaveResult::kFailed;
  window.SetModified(false);
  return SaveResult::kSaved;
}

// Asked before a modified picture's window closes, whatever closes it: Yes saves, No
// discards, Cancel keeps. A save that fails (a refused name, a full disk) has shown its
// error and asks again; cancelling the name keeps the window.
bool ConfirmClose(MainFrame& frame, ImageWindow& window) {
  while (window.modified()) {
    const auto answer = CurrentDialogs().Question(
        &frame, QString::fromUtf8("La imagen no fue guardada ¿ quiere guardarla a hora ?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No) return true;
    if (answer != QMessageBox::Yes || SaveWindowAs(frame, window) == SaveResult::kCancelled) return false;
  }
  return true;
}

// A new window starts with the display stretch chosen last; a palette image keeps its
// colours and shows its legend.
void AddWindow(MainFrame& frame, ImageWindow* window) {
  window->SetCloseGuard([&frame](ImageWindow& w) { return ConfirmClose(frame, w); });
  if (!window->paletted()) window->SetStretch(RememberedStretch());
  frame.AddImageWindow(window, true);
}

// The name an image is known by in titles and messages: its header's name without ".IMX".
QString ImageName(const ImgRecord& img) {
  const std::string_view name = FileNamePart(FieldText(img.prefix, kPathField));
  return QString::fromLocal8Bit(name.data(), static_cast<int>(name.size()));
}

// Opens a window for one band without closing the others; false when its picture could
// not be built (nothing is shown then, as for a missing band file).
// `title`: "" for the band file's path.
bool OpenBandWindow(MainFrame& frame, int band, const QString& title = QString()) {
  ImgRecord& img = frame.image();
  QImage picture;
  const int code = BuildBandPicture(img, band, picture);
  if (code == kErrInterrupted) ShowError(code, &frame);
  if (code != kOk) return false;
  const QString source = BandPath(img, band);
  auto* window = new ImageWindow(picture, title.isEmpty() ? source : title, GeometryOf(img),
                                 ImageWindow::ZoomRule::kBand, band);
  window->SetSource(source);
  window->SetProbe(ProbeFor(img, {band}));
  // The picture is in the image's own palette: drawn as it is, with its legend.
  if (picture.colorTable() != GreyRamp()) {
    window->SetPaletted(true);
    const std::string prefix(FieldText(img.prefix, kPathField));
    window->SetLegend(ReadClassNames(ClassNamesPath(QString::fromLocal8Bit(prefix.c_str()) + ".pal")));
  }
  AddWindow(frame, window);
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
  const QString name = ImageName(frame.image());
  for (int band = frame.image().cab->band_count; band >= 1; --band) {
    if (!OpenBandWindow(frame, band, QStringLiteral("%1 \u2014 banda %2").arg(name).arg(band))) break;
  }
  frame.mdi().cascadeSubWindows();
}

void VerCombi(MainFrame& frame) {
  if (!frame.CloseAllImageWindows()) return;
  ImgRecord& img = frame.image();
  CompositeDialog dialog(img.cab->band_count, &frame);
  // The picture files are written by the format converter, not built yet.
  dialog.EnableOutput(CompositeDialog::Output::kFileBmp, false);
  dialog.EnableOutput(CompositeDialog::Output::kFileTif, false);
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.output() == CompositeDialog::Output::kFileImx) {
    const QString path = CurrentDialogs().SaveFile(&frame, QStringLiteral("Guardar"),
                                                   QStringLiteral("Header Files (*.imx)|*.imx||"),
                                                   QStringLiteral("noname.imx"));
    if (path.isEmpty()) return;
    ShowError(CompColor(&img, dialog.red(), dialog.green(), dialog.blue(), path.toLocal8Bit().constData()),
              &frame);
    return;
  }
  ShowComposite(frame, dialog.red(), dialog.green(), dialog.blue());
}

template <class Action>
void WithActiveWindow(MainFrame& frame, Action action) {
  if (ImageWindow* w = frame.ActiveImageWindow()) action(*w);
}

void Tamano(MainFrame& frame, ImageWindow& window) {
  SizeDialog dialog(window.picture().size(), &frame);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!window.Resize(dialog.size_chosen())) {
    CurrentDialogs().Message(&frame, QStringLiteral("Error en memoria"), QMessageBox::Warning);
  }
}

void EdicPaleta(ImageWindow& window) {
  if (window.picture().format() != QImage::Format_Indexed8) return;
  PaletteEditor editor(window.picture().colorTable(), &window);
  if (editor.exec() == QDialog::Accepted) window.SetColorTable(editor.palette());
}

// Map sheets: the image is closed, an index chosen, a sheet picked on its plan, opened and
// shown.
void VerHojas(MainFrame& frame) {
  if (!frame.CloseAllImageWindows()) return;
  if (frame.image().loaded) DescargaImg(&frame.image());
  frame.UpdateCommandStates();
  const QString path = CurrentDialogs().OpenFile(&frame, QStringLiteral("Abrir"),
                                                 QStringLiteral("Hojas (*.HJS)|*.HJS||"),
                                                 QStringLiteral("*.HJS"));
  std::string text;
  if (path.isEmpty() || !ReadTextFile(path.toStdString(), text)) return;
  std::vector<Sheet> sheets;
  if (const int code = ParseSheetIndex(text, sheets)) {
    ShowError(code, &frame);
    return;
  }
  SheetPlan plan(sheets, &frame);
  if (plan.exec() != QDialog::Accepted || plan.chosen() < 0) return;
  const QString header = QFileInfo(path).absolutePath() + '/' +
                         QString::fromStdString(sheets[static_cast<std::size_t>(plan.chosen())].name) +
                         QStringLiteral(".IMX");
  if (!QFileInfo::exists(QString::fromStdString(ResolveForReading(header.toStdString()).string()))) return;
  if (OpenImage(frame, header)) VerBanda(frame);
}

// "Realce de pantalla": the active window's stretch, and the one new windows start with.
void ChooseStretch(MainFrame& frame, int id) {
  ImageWindow* w = frame.ActiveImageWindow();
  if (!w || w->paletted()) return;
  w->SetStretch(StretchOfCommand(id));
  RememberStretch(w->stretch());
}

void Informacion(MainFrame& frame) {
  InfoSheet sheet(frame.image(), &frame);
  sheet.exec();
}

}  // namespace

bool ShowBand(MainFrame& frame, int band) {
  if (!frame.CloseAllImageWindows()) return false;
  return OpenBandWindow(frame, band);
}

bool ShowComposite(MainFrame& frame, int red, int green, int blue) {
  if (!frame.CloseAllImageWindows()) return false;
  QImage picture;
  const int code = BuildCompositePicture(frame.image(), red, green, blue, picture);
  if (code == kErrInterrupted) {
    ShowError(code, &frame);
    return false;
  }
  if (code != kOk) {
    CurrentDialogs().Message(&frame, QStringLiteral("Error abriendo imagen "), QMessageBox::Warning);
    return false;
  }
  const QString title = QStringLiteral("R=Band-%1  G=Band-%2   B=Band-%3").arg(red).arg(green).arg(blue);
  auto* window = new ImageWindow(picture, title, GeometryOf(frame.image()),
                                 ImageWindow::ZoomRule::kComposite, 0);
  window->SetProbe(ProbeFor(frame.image(), {red, green, blue}));
  AddWindow(frame, window);
  return true;
}

bool ShowFirstView(MainFrame& frame) {
  const CabRecord& cab = *frame.image().cab;
  if (cab.band_count >= 4 && FieldText(cab.data_type, kWordField) == "BYTE") {
    return ShowComposite(frame, 4, 3, 2);
  }
  return ShowBand(frame, 1);
}

void RegisterViewCommands(MainFrame& frame) {
  frame.SetHandler(kCmdVerBanda, [&frame] { VerBanda(frame); });
  frame.SetHandler(kCmdVerTodo, [&frame] { VerTodo(frame); });
  frame.SetHandler(kCmdVerCombi, [&frame] { VerCombi(frame); });
  frame.SetHandler(kCmdZoomUp, [&frame] { WithActiveWindow(frame, [](ImageWindow& w) { w.ZoomUp(); }); });
  frame.SetHandler(kCmdZoomDown, [&frame] { WithActiveWindow(frame, [](ImageWindow& w) { w.ZoomDown(); }); });
  frame.SetHandler(kCmdAjustarVentana, [&frame] { WithActiveWindow(frame, [](ImageWindow& w) { w.FitToWindow(); }); });
  frame.SetHandler(kCmdZoom1a1, [&frame] { WithActiveWindow(frame, [](ImageWindow& w) { w.ActualSize(); }); });
  for (int id : {kCmdSinRealce, kCmdRealceMinMax, kCmdRealce2a98}) {
    frame.SetHandler(id, [&frame, id] { ChooseStretch(frame, id); });
  }
  frame.SetHandler(kCmdLimpia, [&frame] { WithActiveWindow(frame, [](ImageWindow& w) { w.Clean(); }); });
  frame.SetHandler(kCmdTamano, [&frame] { WithActiveWindow(frame, [&](ImageWindow& w) { Tamano(frame, w); }); });
  frame.SetHandler(kCmdEdicPaleta, [&frame] { WithActiveWindow(frame, EdicPaleta); });
  frame.SetHandler(kCmdGuardarComo, [&frame] {
    WithActiveWindow(frame, [&](ImageWindow& w) { SaveWindowAs(frame, w); });
  });
  frame.SetHandler(kCmdGuardar, [&frame] {
    WithActiveWindow(frame, [&](ImageWindow& w) { SaveWindowAs(frame, w); });
  });
  frame.SetHandler(kCmdCaracteristicas, [&frame] { Informacion(frame); });
  frame.SetHandler(kCmdVerHojas, [&frame] { VerHojas(frame); });
}

}  // namespace kel::ui
