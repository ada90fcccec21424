// Dialog 132 "Key Plane": the sheets of an index drawn on a 400 x 400 plan; a click
// chooses the nearest sheet.
#pragma once

#include <QDialog>

#include <vector>

#include "sheetindex.h"

namespace kel::ui {

class SheetPlan : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPlanSide = 400;
  static constexpr int kSheetSide = 20;

  explicit SheetPlan(std::vector<Sheet> sheets, QWidget* parent = nullptr);

  // The sheet chosen by the last click, or -1.
  int chosen() const { return chosen_; }
  // The plan position (pixels) of a sheet's square.
  QPoint PlanPosition(const Sheet& sheet) const;
  // Chooses the sheet nearest to a click on the plan and closes the dialog.
  void Pick(QPoint click);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::vector<Sheet> sheets_;
  double min_x_ = 0, min_y_ = 0, extent_x_ = 1, extent_y_ = 1;
  int chosen_ = -1;
};

}  // namespace kel::ui
