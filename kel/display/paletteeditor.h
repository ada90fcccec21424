// Dialog 104 "Paleta": the 256 colours of an 8-bit window in a 16 x 16 grid, edited one by
// one with the colour chooser, loaded from and saved to ".pal" files.
#pragma once

#include <QDialog>
#include <QList>
#include <QRgb>

class QComboBox;

namespace kel::ui {

class PaletteGrid;

// Where palettes are kept: $KEL_PALETTE_DIR, else the user's KEL data folder + "palettes".
QString PaletteFolder();

class PaletteEditor : public QDialog {
  Q_OBJECT

 public:
  PaletteEditor(const QList<QRgb>& palette, QWidget* parent = nullptr);

  QList<QRgb> palette() const;
  int selected() const;
  void Select(int entry);
  // Opens the colour chooser on the selected entry.
  void EditSelected();
  // Reads a palette file of exactly 768 bytes into the grid; false (and the grid
  // unchanged) otherwise.
  bool LoadFile(const QString& path);
  // "Guardar": asks for a name and writes the 768 bytes; false when cancelled or failed.
  bool Save();
  QComboBox* files() const { return files_; }

 private:
  void ListFiles();

  PaletteGrid* grid_;
  QComboBox* files_;
};

}  // namespace kel::ui
