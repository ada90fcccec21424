/*
 * Draws toolbar and application icons at run time. Each known command id maps to a short label and
 * a tint, and Tile paints that label in white on a rounded square of the tint.
 */
#include "icons.h"

#include <QPainter>
#include <QPixmap>

#include <map>

namespace kel::ui {
namespace {

struct IconLook {
  const char* label;
  QColor tint;
};

// Built once on the first call; ids absent from the map get an empty icon.
const std::map<int, IconLook>& Looks() {
  static const std::map<int, IconLook> looks = {
      {57685, {"Ab", QColor(40, 110, 180)}},  {57696, {"Ce", QColor(40, 110, 180)}},
      {57828, {"Fi", QColor(90, 90, 90)}},    {57841, {"Tx", QColor(90, 90, 90)}},
      {57713, {"Im", QColor(60, 140, 80)}},   {57712, {"Ex", QColor(60, 140, 80)}},
      {57715, {"i", QColor(200, 140, 30)}},   {57778, {"ZD", QColor(130, 70, 160)}},
      {57687, {"RGB", QColor(170, 60, 60)}},  {57759, {"Hj", QColor(130, 70, 160)}},
      {57700, {"Lm", QColor(90, 90, 90)}},    {57683, {"Pl", QColor(170, 60, 60)}},
      {57714, {"Hi", QColor(30, 130, 130)}},  {57746, {"H2", QColor(30, 130, 130)}},
      {57716, {"St", QColor(30, 130, 130)}},  {57694, {"Aj", QColor(160, 100, 40)}},
      {57695, {"Pr", QColor(160, 100, 40)}},  {57691, {"Ex", QColor(80, 80, 160)}},
      {57708, {"Tp", QColor(80, 80, 160)}},   {57764, {"+", QColor(50, 50, 50)}},
      {57765, {"-", QColor(50, 50, 50)}},     {57756, {"?", QColor(40, 110, 180)}},
      {57903, {"[ ]", QColor(50, 50, 50)}},   {57904, {"1:1", QColor(50, 50, 50)}},
      {57900, {"R0", QColor(110, 110, 110)}}, {57901, {"Rm", QColor(110, 110, 110)}},
      {57902, {"R%", QColor(110, 110, 110)}},
  };
  return looks;
}

QPixmap Tile(const QString& label, const QColor& tint, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(tint.darker(140));
  p.setBrush(tint);
  // The corner radius is a fifth of the side, and the border is the tint darkened.
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
  QFont font = p.font();
  font.setBold(true);
  // Labels of three or more characters use a smaller font: at 22 pixels that is 22 × 3 / 10 = 6
  // pixels, against 22 × 9 / 20 = 9 for shorter labels.
  font.setPixelSize(label.size() > 2 ? size * 3 / 10 : size * 9 / 20);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, label);
  return pixmap;
}

}  // namespace

QIcon CommandIcon(int id) {
  const auto it = Looks().find(id);
  if (it == Looks().end()) return {};
  QIcon icon;
  // QIcon picks whichever of the two pixmaps best fits the size asked for.
  for (int size : {22, 44}) icon.addPixmap(Tile(it->second.label, it->second.tint, size));
  return icon;
}

QIcon ApplicationIcon() {
  QIcon icon;
  // "KEL" has three letters, so it takes the smaller font at every size.
  for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(Tile("KEL", QColor(40, 110, 180), size));
  return icon;
}

}  // namespace kel::ui
