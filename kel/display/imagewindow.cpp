#include "imagewindow.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kel::ui {
namespace {

const QColor kMarginColour(190, 190, 190);
constexpr int kStepChange = 300;

}  // namespace

ImageWindow::ImageWindow(const QImage& picture, const QString& band_path, int band, QWidget* parent)
    : QAbstractScrollArea(parent), picture_(picture), band_path_(band_path), band_(band) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateTitle();
}

int ImageWindow::FittingZoom(QSize client, QSize picture) {
  if (picture.width() <= 0 || picture.height() <= 0) return 100;
  const int zoom = std::min(client.width() * 100 / picture.width(),
                            client.height() * 100 / picture.height());
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

int ImageWindow::ZoomStepUp(int zoom) {
  const int next = zoom + (zoom < kStepChange ? 2 : 4);
  return next > kMaxZoom ? zoom : next;
}

int ImageWindow::ZoomStepDown(int zoom) {
  const int next = zoom - (zoom < kStepChange ? 2 : 4);
  return next < kMinZoom ? zoom : next;
}

void ImageWindow::SetZoom(int zoom) {
  if (zoom < kMinZoom || zoom > kMaxZoom) return;
  zoom_ = zoom;
  UpdateScrollBars();
  UpdateTitle();
  viewport()->update();
  emit zoomChanged(zoom_);
  emit visibleRectChanged(VisibleRect());
}

void ImageWindow::Clean() {
  UpdateScrollBars();
  UpdateTitle();
  viewport()->update();
  emit zoomChanged(zoom_);
}

QSize ImageWindow::DrawnSize() const {
  return {static_cast<int>(static_cast<long long>(zoom_) * picture_.width() / 100),
          static_cast<int>(static_cast<long long>(zoom_) * picture_.height() / 100)};
}

// Where image pixel (0, 0) is drawn: centred when the picture is smaller than the client
// area, else shifted by the scroll position.
QPoint ImageWindow::Origin() const {
  const QSize drawn = DrawnSize(), client = viewport()->size();
  const int ox = (client.width() - drawn.width()) / 2 - horizontalScrollBar()->value();
  const int oy = (client.height() - drawn.height()) / 2 - verticalScrollBar()->value();
  return {ox > 0 ? ox : -horizontalScrollBar()->value(), oy > 0 ? oy : -verticalScrollBar()->value()};
}

void ImageWindow::UpdateScrollBars() {
  const QSize drawn = DrawnSize(), client = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, drawn.width() - client.width()));
  verticalScrollBar()->setRange(0, std::max(0, drawn.height() - client.height()));
  horizontalScrollBar()->setPageStep(client.width() / 2 + 1);
  verticalScrollBar()->setPageStep(client.height() / 2 + 1);
  horizontalScrollBar()->setSingleStep(client.width() / 16 + 1);
  verticalScrollBar()->setSingleStep(client.height() / 16 + 1);
}

void ImageWindow::UpdateTitle() {
  setWindowTitle(QStringLiteral("%1 -%2%").arg(band_path_).arg(zoom_));
}

void ImageWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), kMarginColour);
  if (picture_.isNull()) return;
  const QPoint origin = Origin();
  // Only the source pixels that reach the exposed area are stretched (no blending).
  const QRect exposed = event->rect();
  const double scale = zoom_ / 100.0;
  const int left = std::max(0, static_cast<int>((exposed.left() - origin.x()) / scale));
  const int top = std::max(0, static_cast<int>((exposed.top() - origin.y()) / scale));
  const int right = std::min(picture_.width(), static_cast<int>((exposed.right() - origin.x()) / scale) + 2);
  const int bottom = std::min(picture_.height(), static_cast<int>((exposed.bottom() - origin.y()) / scale) + 2);
  if (right <= left || bottom <= top) return;
  const QRect source(left, top, right - left, bottom - top);
  const QRectF target(origin.x() + left * scale, origin.y() + top * scale, source.width() * scale,
                      source.height() * scale);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, picture_, source);
}

void ImageWindow::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  emit visibleRectChanged(VisibleRect());
}

void ImageWindow::scrollContentsBy(int, int) {
  viewport()->update();
  emit visibleRectChanged(VisibleRect());
}

void ImageWindow::mousePressEvent(QMouseEvent* event) {
  emit buttonsChanged(event->buttons());
  QAbstractScrollArea::mousePressEvent(event);
}

void ImageWindow::mouseReleaseEvent(QMouseEvent* event) {
  emit buttonsChanged(event->buttons());
  QAbstractScrollArea::mouseReleaseEvent(event);
}

QRect ImageWindow::VisibleRect() const {
  const int left = horizontalScrollBar()->value() * 100 / zoom_;
  const int top = verticalScrollBar()->value() * 100 / zoom_;
  const QSize client = viewport()->size();
  return QRect(left, top, client.width() * 100 / zoom_, client.height() * 100 / zoom_)
      .intersected(picture_.rect());
}

}  // namespace kel::ui
