#include "miniimage.h"

#include <QPainter>

namespace kel::ui {

MiniImage::MiniImage(QWidget* parent) : QWidget(parent) {
  setMinimumSize(125, 110);
  setObjectName("50003");
}

void MiniImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  visible_ = {};
  update();
}

void MiniImage::Clear() {
  picture_ = {};
  visible_ = {};
  update();
}

void MiniImage::SetVisibleRect(const QRect& rect) {
  visible_ = rect;
  update();
}

// The picture's rectangle inside the window, keeping its proportions, centred.
QRect MiniImage::FittedRect() const {
  if (picture_.isNull()) return {};
  const double q = static_cast<double>(picture_.width()) / picture_.height();
  int w = width(), h = height();
  if (picture_.height() < picture_.width()) {
    h = static_cast<int>(w / q);
  } else {
    w = static_cast<int>(q * h);
  }
  if (w > width()) { h = static_cast<int>(h * width() / static_cast<double>(w)); w = width(); }
  if (h > height()) { w = static_cast<int>(w * height() / static_cast<double>(h)); h = height(); }
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void MiniImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(192, 192, 192));
  if (picture_.isNull()) return;
  const QRect fitted = FittedRect();
  p.drawImage(fitted, picture_);
  if (visible_.isEmpty()) return;
  const double sx = fitted.width() / static_cast<double>(picture_.width());
  const double sy = fitted.height() / static_cast<double>(picture_.height());
  const QRectF outline(fitted.left() + visible_.left() * sx, fitted.top() + visible_.top() * sy,
                       visible_.width() * sx, visible_.height() * sy);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(Qt::white, 2));
  p.drawRect(outline.intersected(QRectF(fitted)));
}

}  // namespace kel::ui
