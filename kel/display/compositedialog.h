// Dialog 120 "Bandas Combinadas": three band numbers and what to do with them.
#pragma once

#include <QDialog>

class QRadioButton;
class QSpinBox;

namespace kel::ui {

class CompositeDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Output { kShow, kFileImx, kFileBmp, kFileTif };

  explicit CompositeDialog(int band_count, QWidget* parent = nullptr);

  int red() const;
  int green() const;
  int blue() const;
  Output output() const;
  // Offers only the outputs that can be made.
  void EnableOutput(Output output, bool enabled);

  // The box text for a choice, or "" when it is valid (the checks on OK, in their order).
  static QString Validate(int red, int green, int blue, int band_count);

 protected:
  void done(int result) override;

 private:
  int band_count_;
  QSpinBox* bands_[3];
  QRadioButton* outputs_[4];
};

}  // namespace kel::ui
