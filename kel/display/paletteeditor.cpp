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
constexpr int kCell = 18;
constexpr int kPitch = 20;
}  // namespace

// The 16 x 16 cells: the cell of column i and row j shows entry 16 i + j.
class PaletteGrid : public QWidget {
 public:
  PaletteGrid(const QList<QRgb>& colours, PaletteEditor* editor)
      : QWidget(editor), editor_(editor), colours_(colours) {
    colours_.resize(256);
    setObjectName("grid");
    setFixedSize(16 * kPitch, 16 * kPitch);
  }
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
    const int i = static_cast<int>(event->position().x()) / kPitch;
    const int j = static_cast<int>(event->position().y()) / kPitch;
    if (i >= 0 && i < 16 && j >= 0 && j < 16) editor_->Select(16 * i + j);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    mousePressEvent(event);
    editor_->EditSelected();
  }

 private:
  PaletteEditor* editor_;
};

QString PaletteFolder() {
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
  ListFiles();
  connect(files_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) LoadFile(QDir(PaletteFolder()).filePath(files_->itemText(index)));
  });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PaletteEditor::ListFiles() {
  files_->clear();
  files_->addItem(QString());
  const QStringList names =
      QDir(PaletteFolder()).entryList({"*.pal", "*.PAL", "*.Pal"}, QDir::Files, QDir::Name);
  files_->addItems(names);
}

QList<QRgb> PaletteEditor::palette() const { return grid_->colours_; }
int PaletteEditor::selected() const { return grid_->selected_; }

void PaletteEditor::Select(int entry) {
  grid_->selected_ = std::clamp(entry, 0, 255);
  grid_->update();
}

void PaletteEditor::EditSelected() {
  const auto colour = CurrentDialogs().ChooseColor(this, QColor(grid_->colours_[grid_->selected_]));
  if (!colour) return;
  grid_->colours_[grid_->selected_] = colour->rgb();
  grid_->update();
}

bool PaletteEditor::LoadFile(const QString& path) {
  Palette palette;
  if (ReadPalette(path.toStdString(), palette) != kOk) return false;
  for (int i = 0; i < 256; ++i) {
    const auto& e = palette.entries[static_cast<std::size_t>(i)];
    grid_->colours_[i] = qRgb(e[0], e[1], e[2]);
  }
  grid_->update();
  return true;
}

bool PaletteEditor::Save() {
  const QString path = CurrentDialogs().SaveFile(this, QStringLiteral("Guardar"),
                                                 QStringLiteral("palette Files (*.pal)|*.pal||"),
                                                 QStringLiteral("noname.pal"));
  if (path.isEmpty()) return false;
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    const QRgb c = grid_->colours_[i];
    palette.entries[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(qRed(c)),
                                                    static_cast<uint8_t>(qGreen(c)),
                                                    static_cast<uint8_t>(qBlue(c))};
  }
  if (WritePalette(path.toStdString(), palette) != kOk) {
    CurrentDialogs().Message(this, QStringLiteral("No puedo grabar .PAL"), QMessageBox::Warning);
    return false;
  }
  ListFiles();
  return true;
}

}  // namespace kel::ui
