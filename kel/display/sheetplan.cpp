/*
 * Draws each sheet of an index as a square on a plan of kPlanSide pixels per axis and closes with
 * the sheet nearest to a left click. The constructor fixes the origin and extents from the sheets;
 * PlanPosition maps map units to the plan with them and Pick maps a click back.
 */
#include "sheetplan.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kel::ui {

SheetPlan::SheetPlan(std::vector<Sheet> sheets, QWidget* parent)
    : QDialog(parent), sheets_(std::move(sheets)) {
  setObjectName("132");
  setWindowTitle(QStringLiteral("Key Plane"));
  // One square beyond the plan, so a sheet at the largest position still fits its square.
  setFixedSize(kPlanSide + kSheetSide, kPlanSide + kSheetSide);
  // With no sheets nothing is drawn, and a click finds no sheet, so the dialog stays open.
  if (sheets_.empty()) return;
  // X and Y extremes come from separate scans, possibly from different sheets.
  const auto [min_x, max_x] = std::minmax_element(sheets_.begin(), sheets_.end(),
                                                  [](const Sheet& a, const Sheet& b) { return a.x < b.x; });
  const auto [min_y, max_y] = std::minmax_element(sheets_.begin(), sheets_.end(),
                                                  [](const Sheet& a, const Sheet& b) { return a.y < b.y; });
  min_x_ = static_cast<double>(min_x->x);
  min_y_ = static_cast<double>(min_y->y);
  // A zero extent counts as 1.
  extent_x_ = std::max(1.0, static_cast<double>(max_x->x) - min_x_);
  extent_y_ = std::max(1.0, static_cast<double>(max_y->y) - min_y_);
}

QPoint SheetPlan::PlanPosition(const Sheet& sheet) const {
  // Linear map onto the plan: with min_x 1000 and extent 500, a sheet at x 1250 lands halfway
  // across kPlanSide.
  return {static_cast<int>((static_cast<double>(sheet.x) - min_x_) * kPlanSide / extent_x_),
          static_cast<int>((static_cast<double>(sheet.y) - min_y_) * kPlanSide / extent_y_)};
}

void SheetPlan::Pick(QPoint click) {
  // The click points at a square's centre, 10 pixels from its corner: converted to map
  // units with the plan's own scale.
  const double x = min_x_ + (click.x() - kSheetSide / 2) * extent_x_ / kPlanSide;
  const double y = min_y_ + (click.y() - kSheetSide / 2) * extent_y_ / kPlanSide;
  chosen_ = NearestSheet(sheets_, x, y);
  // Accepts only when a sheet was found; chosen_ is -1 otherwise.
  if (chosen_ >= 0) accept();
}

void SheetPlan::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::red);
  for (const Sheet& sheet : sheets_) {
    const QPoint at = PlanPosition(sheet);
    p.setBrush(Qt::NoBrush);
    // Outer square, an inner 10-pixel square, and a dot 10 pixels in from the corner that
    // PlanPosition gives.
    p.drawRect(at.x(), at.y(), kSheetSide, kSheetSide);
    p.drawRect(at.x() + 5, at.y() + 5, 10, 10);
    p.setBrush(Qt::black);
    p.drawEllipse(QPoint(at.x() + 10, at.y() + 10), 1, 1);
  }
}

void SheetPlan::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Pick(event->position().toPoint());
}

}  // namespace kel::ui
