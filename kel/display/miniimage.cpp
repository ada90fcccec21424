/*
 * Shows a small copy of a picture, scaled to fit and centred on grey, with an outline of a
 * rectangle given in full-image pixels, and turns a click back into full-image pixels. SetPicture
 * keeps only the thumbnail and the full size, so FittedRect, painting and clicks all scale by the
 * full size, not the thumbnail's.
 */
#include "miniimage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kel::ui {
namespace {

// Longest side of the stored copy; the aspect ratio is kept, so a 1000 x 500 picture is held at
// 256 x 128.
constexpr int kThumbnailSide = 256;

}  // namespace

MiniImage::MiniImage(QWidget* parent) : QWidget(parent) { setObjectName("50003"); }

void MiniImage::SetPicture(const QImage& picture) {
  image_size_ = picture.size();
  thumbnail_ = picture.isNull() ? QImage()
                                : picture.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio,
                                                 Qt::FastTransformation);
  // The old outline belongs to the previous picture, so none is drawn until SetVisibleRect is
  // called again.
  visible_ = {};
  update();
}

void MiniImage::Clear() {
  thumbnail_ = {};
  image_size_ = {};
  visible_ = {};
  update();
}

void MiniImage::SetVisibleRect(const QRect& rect) {
  visible_ = rect;
  update();
}

QRect MiniImage::FittedRect() const {
  if (image_size_.isEmpty()) return {};
  // For a 1000 x 500 picture in a 200 x 200 widget the scales are 0.2 and 0.4; 0.2 gives a 200 x
  // 100 place at (0, 50).
  const double scale = std::min(width() / static_cast<double>(image_size_.width()),
                                height() / static_cast<double>(image_size_.height()));
  const int w = std::max(1, static_cast<int>(image_size_.width() * scale));
  const int h = std::max(1, static_cast<int>(image_size_.height() * scale));
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void MiniImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(192, 192, 192));
  if (thumbnail_.isNull()) return;
  const QRect fitted = FittedRect();
  p.drawImage(fitted, thumbnail_);
  if (visible_.isEmpty()) return;
  const double sx = fitted.width() / static_cast<double>(image_size_.width());
  const double sy = fitted.height() / static_cast<double>(image_size_.height());
  const QRectF outline(fitted.left() + visible_.left() * sx, fitted.top() + visible_.top() * sy,
                       visible_.width() * sx, visible_.height() * sy);
  // Drawn by inverting what lies under it, so it shows on any picture.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(Qt::white, 2));
  // Shrunk by one pixel each side so the 2-pixel pen stays inside the outline.
  p.drawRect(outline.adjusted(1, 1, -1, -1));
}

void MiniImage::mousePressEvent(QMouseEvent* event) {
  const QRect fitted = FittedRect();
  if (fitted.isEmpty() || !fitted.contains(event->position().toPoint())) return;
  // Inverse of the fitting: with the 200 x 100 place at (0, 50), a click at (100, 100) gives image
  // pixel (500, 250).
  const double x = (event->position().x() - fitted.left()) * image_size_.width() / fitted.width();
  const double y = (event->position().y() - fitted.top()) * image_size_.height() / fitted.height();
  emit clicked(QPointF(x, y));
}

}  // namespace kel::ui
