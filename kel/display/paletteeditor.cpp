/*
 * Edits a 256-entry colour table in a dialog. The grid paints the entries and forwards clicks to
 * the editor, which runs the selection and the colour chooser, while the grid holds the colours
 * and selected index that palette() and selected() return. The combo box lists the .pal files of
 * the palette folder; picking one loads it into the grid, and Save writes the grid to a file and
 * relists the folder.
 */
#include "paletteeditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "../shell/dialogs.h"
#include "kel/enhance.h"

namespace kel::ui {

namespace {
// Each cell is 18 pixels wide at a pitch of 20, leaving a 2-pixel gap; a click in a gap counts for
// the cell to its left or above.
constexpr int kCell = 18;
constexpr int kPitch = 20;
}  // namespace

// The 16 x 16 cells: the cell of column i and row j shows entry 16 i + j.
class PaletteGrid : public QWidget {
 public:
  PaletteGrid(const QList<QRgb>& colours, PaletteEditor* editor)
      : QWidget(editor), editor_(editor), colours_(colours) {
    // Pads a shorter table with 0 entries or cuts a longer one, so every index 0..255 that
    // painting and editing use exists.
    colours_.resize(256);
    setObjectName("grid");
    setFixedSize(16 * kPitch, 16 * kPitch);
  }
  // Public so the editor reads and writes the colours and selection directly; the grid itself only
  // paints and forwards clicks.
  QList<QRgb> colours_;
  int selected_ = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 16; ++j) {
        const int entry = 16 * i + j;
        p.setPen(entry == selected_ ? Qt::white : Qt::black);
        p.setBrush(QColor(colours_[entry]));
        p.drawRect(i * kPitch, j * kPitch, kCell, kCell);
      }
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Column from x, row from y: a click at (45, 7) gives i 2, j 0, entry 32.
    const int i = static_cast<int>(event->position().x()) / kPitch;
    const int j = static_cast<int>(event->position().y()) / kPitch;
    if (i >= 0 && i < 16 && j >= 0 && j < 16) editor_->Select(16 * i + j);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Selects the cell under the pointer first, so the chooser opens on the cell that was
    // double-clicked.
    mousePressEvent(event);
    editor_->EditSelected();
  }

 private:
  PaletteEditor* editor_;
};

QString PaletteFolder() {
  // A non-empty variable wins; a relative value is made absolute against the current directory.
  const QString configured = qEnvironmentVariable("KEL_PALETTE_DIR");
  if (!configured.isEmpty()) return QDir(configured).absolutePath();
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("kel/palettes");
}

PaletteEditor::PaletteEditor(const QList<QRgb>& palette, QWidget* parent) : QDialog(parent) {
  setObjectName("104");
  setWindowTitle(QStringLiteral("Paleta"));
  grid_ = new PaletteGrid(palette, this);
  files_ = new QComboBox(this);
  files_->setObjectName("1022");
  auto* save = new QPushButton(QStringLiteral("Guardar"), this);
  save->setObjectName("1020");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  auto* top = new QHBoxLayout;
  top->addWidget(files_, 1);
  top->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grid_, 0, Qt::AlignCenter);
  layout->addWidget(buttons);
  // Filled before the signal is connected, and activated fires only on a user choice, so no file
  // is loaded while the dialog is built.
  ListFiles();
  connect(files_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) LoadFile(QDir(PaletteFolder()).filePath(files_->itemText(index)));
  });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The palettes of the folder, whatever the case of their extension; none is chosen until
// the user picks one, and the empty box says where the palettes are.
void PaletteEditor::ListFiles() {
  files_->clear();
  const QString folder = PaletteFolder();
  QDir dir(folder);
  dir.setNameFilters({QStringLiteral("*.pal")});
  dir.setFilter(QDir::Files);  // without QDir::CaseSensitive: "*.pal" matches "X.PAL" too
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  const QStringList names = dir.entryList();
  files_->addItems(names);
  // No entry is current, so the placeholder shows until the user picks a file.
  files_->setCurrentIndex(-1);
  files_->setPlaceholderText(names.isEmpty()
                                 ? QStringLiteral("No hay paletas en %1").arg(QDir::toNativeSeparators(folder))
                                 : QStringLiteral("%1 paletas en %2").arg(names.size()).arg(QDir::toNativeSeparators(folder)));
  files_->setToolTip(QDir::toNativeSeparators(folder));
}

QList<QRgb> PaletteEditor::palette() const { return grid_->colours_; }
int PaletteEditor::selected() const { return grid_->selected_; }

void PaletteEditor::Select(int entry) {
  // Out-of-range entries snap to 0 or 255 instead of being refused.
  grid_->selected_ = std::clamp(entry, 0, 255);
  grid_->update();
}

void PaletteEditor::EditSelected() {
  const auto colour = CurrentDialogs().ChooseColor(this, QColor(grid_->colours_[grid_->selected_]));
  // A cancelled chooser leaves the entry as it was.
  if (!colour) return;
  grid_->colours_[grid_->selected_] = colour->rgb();
  grid_->update();
}

bool PaletteEditor::LoadFile(const QString& path) {
  Palette palette;
  // The grid is touched only after the whole file has been read, so a failed read leaves it
  // unchanged.
  if (ReadPalette(path.toStdString(), palette) != kOk) return false;
  for (int i = 0; i < 256; ++i) {
    const auto& e = palette.entries[static_cast<std::size_t>(i)];
    grid_->colours_[i] = qRgb(e[0], e[1], e[2]);
  }
  grid_->update();
  return true;
}

bool PaletteEditor::Save() {
  // Palettes are kept in the palette folder: the dialog starts there, and a bare name
  // goes there.
  const QDir folder(PaletteFolder());
  // Creates the folder if it does not exist yet, so the save dialog can open in it.
  folder.mkpath(QStringLiteral("."));
  const QString chosen = CurrentDialogs().SaveFile(this, QStringLiteral("Guardar"),
                                                   QStringLiteral("palette Files (*.pal)|*.pal||"),
                                                   folder.filePath(QStringLiteral("noname.pal")));
  if (chosen.isEmpty()) return false;
  // A relative name is placed in the palette folder rather than in the current directory.
  const QString path = QDir::isAbsolutePath(chosen) ? chosen : folder.filePath(chosen);
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    const QRgb c = grid_->colours_[i];
    // Only red, green and blue are stored; alpha is dropped.
    palette.entries[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(qRed(c)),
                                                    static_cast<uint8_t>(qGreen(c)),
                                                    static_cast<uint8_t>(qBlue(c))};
  }
  if (WritePalette(path.toStdString(), palette) != kOk) {
    CurrentDialogs().Message(this, QStringLiteral("No puedo grabar .PAL"), QMessageBox::Warning);
    return false;
  }
  // Relists the folder so a newly saved file appears; this also clears the box's current choice.
  ListFiles();
  return true;
}

}  // namespace kel::ui
