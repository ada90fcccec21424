/*
 * Implements a scroll area that draws a picture at a whole-number percentage zoom. It keeps two
 * images: picture_ holds the raw values, and shown_ is rebuilt from it by UpdateShown, either
 * stretched or, for a palette picture, as is. The zoom, the scroll values and Origin together map
 * viewport points to image pixels; paintEvent, ImagePosition, ReadOutAt and VisibleRect all use
 * that mapping. SetZoom and Resize recompute the scroll ranges before anything reads them, and
 * signals report the zoom, the visible part, the mouse buttons, the read-out and picture changes.
 */
#include "imagewindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "kel/text.h"

namespace kel::ui {
namespace {

// Fills the part of the viewport outside the picture.
const QColor kMarginColour(190, 190, 190);
// Band windows step by 2 below this zoom and by 4 from it on.
constexpr int kBandStepChange = 300;
// Composite windows step by 10 up to and including this zoom and by 100 above it.
constexpr int kCompositeStepChange = 200;
// Largest width or height Resize accepts.
constexpr int kLargestSide = 65535;

}  // namespace

// source_ is the title for band windows and empty for composites; zoom_ starts at 100 and shown_
// starts as the unstretched picture.
ImageWindow::ImageWindow(const QImage& picture, const QString& title, const ViewGeometry& geometry,
                         ZoomRule rule, int band, QWidget* parent)
    : QAbstractScrollArea(parent),
      picture_(picture),
      shown_(picture),
      title_(title),
      source_(rule == ZoomRule::kBand ? title : QString()),
      geometry_(geometry),
      rule_(rule),
      band_(band) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // paintEvent fills every exposed pixel itself, so Qt need not clear the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking lets mouseMoveEvent send read-outs without a button held.
  viewport()->setMouseTracking(true);
  setMouseTracking(true);
  UpdateTitle();
}

ImageWindow::~ImageWindow() = default;

void ImageWindow::SetProbe(std::unique_ptr<PixelProbe> probe) { probe_ = std::move(probe); }

// Integer division keeps the picture within the client: client 800x600 and picture 1600x400 give
// min(50, 150) = 50. A 20000-pixel-wide picture in 800 pixels gives 4, which is clamped up to 10.
// An empty picture gives 100.
int ImageWindow::FittingZoom(QSize client, QSize picture) {
  if (picture.width() <= 0 || picture.height() <= 0) return 100;
  const int zoom = std::min(client.width() * 100 / picture.width(),
                            client.height() * 100 / picture.height());
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

// The step follows the current zoom, and a step past the maximum leaves the zoom as it is.
// Composite zoom goes 200 → 210 → 310 and so on up to 1510, where +100 would pass 1600 and is
// refused.
int ImageWindow::ZoomStepUp(int zoom, ZoomRule rule) {
  const int step = rule == ZoomRule::kBand ? (zoom < kBandStepChange ? 2 : 4)
                                           : (zoom <= kCompositeStepChange ? 10 : 100);
  return zoom + step > kMaxZoom ? zoom : zoom + step;
}

// Steps down are not mirror images of steps up: a composite at 210 steps by 100 to 110, so 200 →
// 210 → 110. At 10 both rules refuse to go lower.
int ImageWindow::ZoomStepDown(int zoom, ZoomRule rule) {
  const int step = rule == ZoomRule::kBand ? (zoom < kBandStepChange ? 2 : 4)
                                           : (zoom <= kCompositeStepChange ? 10 : 100);
  return zoom - step < kMinZoom ? zoom : zoom - step;
}

// Values outside 10..1600 are ignored without any signal.
void ImageWindow::SetZoom(int zoom) {
  if (zoom < kMinZoom || zoom > kMaxZoom) return;
  // Keep the centre of the view where it was.
  const QPointF centre = ImagePosition(viewport()->rect().center());
  zoom_ = zoom;
  UpdateScrollBars();
  CentreOn(centre);
  UpdateTitle();
  viewport()->update();
  emit zoomChanged(zoom_);
  emit visibleRectChanged(VisibleRect());
}

// Emits zoomChanged even though the zoom is unchanged.
void ImageWindow::Clean() {
  UpdateScrollBars();
  UpdateTitle();
  viewport()->update();
  emit zoomChanged(zoom_);
}

// At zoom 200, point x 300 and a 400-pixel viewport, the value is 600 − 200 = 400. The scroll bars
// clamp this to their range, so points near an edge cannot be centred exactly.
void ImageWindow::CentreOn(QPointF point) {
  const double scale = zoom_ / 100.0;
  horizontalScrollBar()->setValue(static_cast<int>(point.x() * scale - viewport()->width() / 2.0));
  verticalScrollBar()->setValue(static_cast<int>(point.y() * scale - viewport()->height() / 2.0));
}

void ImageWindow::SetColorTable(const QList<QRgb>& colours) {
  // Only 8-bit indexed pictures take a table, and passing the same table again does not mark the
  // picture modified.
  if (picture_.format() != QImage::Format_Indexed8 || colours == picture_.colorTable()) return;
  picture_.setColorTable(colours);
  paletted_ = true;
  modified_ = true;
  UpdateShown();
}

void ImageWindow::SetPaletted(bool paletted) {
  paletted_ = paletted;
  UpdateShown();
}

void ImageWindow::SetStretch(Stretch stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  UpdateShown();
}

void ImageWindow::UpdateShown() {
  // shown_ is rebuilt from picture_ on every call, so any change to picture_ needs this call
  // before it is drawn.
  shown_ = paletted_ ? picture_ : StretchedPicture(picture_, stretch_);
  viewport()->update();
  emit pictureChanged();
}

void ImageWindow::FitToWindow() {
  // maximumViewportSize is the viewport without scroll bars, so a fitted picture needs none.
  SetZoom(FittingZoom(maximumViewportSize(), picture_.size()));
}

// Sizes that are not positive, or larger than 65535 on a side, fail, as does a failed allocation;
// the current size succeeds without marking the picture modified.
bool ImageWindow::Resize(QSize size) {
  if (size.width() <= 0 || size.height() <= 0 || size.width() > kLargestSide ||
      size.height() > kLargestSide) {
    return false;
  }
  if (size == picture_.size()) return true;
  // Nearest neighbour from the real widths: new column j takes old column j * w / w'.
  QImage resized(size, picture_.format());
  if (resized.isNull()) return false;
  if (picture_.format() == QImage::Format_Indexed8) resized.setColorTable(picture_.colorTable());
  // Bytes per pixel: 1 for 8-bit, 4 for 32-bit pictures.
  const int bytes = picture_.depth() / 8;
  for (int i = 0; i < size.height(); ++i) {
    // The products use long long because 65535 × 65535 overflows int. Shrinking 1000 rows to 300
    // makes new row 2 take old row 2 × 1000 / 300 = 6.
    const uchar* from = picture_.constScanLine(static_cast<int>(static_cast<long long>(i) * picture_.height() / size.height()));
    uchar* to = resized.scanLine(i);
    for (int j = 0; j < size.width(); ++j) {
      const int source = static_cast<int>(static_cast<long long>(j) * picture_.width() / size.width());
      std::copy_n(from + source * bytes, bytes, to + j * bytes);
    }
  }
  // The same ground in more or fewer pixels.
  geometry_.cell_x *= static_cast<double>(geometry_.columns) / size.width();
  geometry_.cell_y *= static_cast<double>(geometry_.rows) / size.height();
  geometry_.columns = size.width();
  geometry_.rows = size.height();
  picture_ = resized;
  probe_.reset();  // the band files no longer match the picture's pixels
  modified_ = true;
  UpdateShown();
  // Recomputes the scroll ranges and title for the new size.
  Clean();
  return true;
}

QSize ImageWindow::DrawnSize() const {
  // Truncated: zoom 150 of 333 pixels draws 499.
  return {static_cast<int>(static_cast<long long>(zoom_) * picture_.width() / 100),
          static_cast<int>(static_cast<long long>(zoom_) * picture_.height() / 100)};
}

// A picture narrower than the viewport is centred: client 800, drawn 400 and scroll 0 give x 200.
// Otherwise it starts at minus the scroll value.
QPoint ImageWindow::Origin() const {
  const QSize drawn = DrawnSize(), client = viewport()->size();
  const int ox = (client.width() - drawn.width()) / 2 - horizontalScrollBar()->value();
  const int oy = (client.height() - drawn.height()) / 2 - verticalScrollBar()->value();
  return {ox > 0 ? ox : -horizontalScrollBar()->value(), oy > 0 ? oy : -verticalScrollBar()->value()};
}

// Inverse of Origin and the zoom: window x 300, origin 200 and zoom 200 give image column 50.
QPointF ImageWindow::ImagePosition(QPoint p) const {
  const QPoint origin = Origin();
  return {(p.x() - origin.x()) * 100.0 / zoom_, (p.y() - origin.y()) * 100.0 / zoom_};
}

// Positions left of or above the picture floor to negative columns or rows. Map y counts up from
// the bottom edge: with 100 rows, cell_y 30 and min_y 0, row 0 reads y 3000. The value stays empty
// without a probe, as after Resize.
ImageWindow::ReadOut ImageWindow::ReadOutAt(QPoint window_position) const {
  const QPointF position = ImagePosition(window_position);
  const double c = position.x(), r = position.y();
  const int column = static_cast<int>(std::floor(c)), row = static_cast<int>(std::floor(r));
  const double x = c * geometry_.cell_x + geometry_.min_x;
  const double y = (geometry_.rows - r) * geometry_.cell_y + geometry_.min_y;
  ReadOut texts;
  texts.pixel = QString::fromStdString(FormatC("c :%5d       f :%5d", column, row));
  texts.map = QString::fromStdString(FormatC("x:%12.3lf y:%12.3lf", x, y));
  if (probe_) texts.value = probe_->ValuesAt(column, row);
  return texts;
}

void ImageWindow::UpdateScrollBars() {
  const QSize drawn = DrawnSize(), client = viewport()->size();
  // The range is how far the drawn picture exceeds the viewport; it is 0 when the picture fits.
  horizontalScrollBar()->setRange(0, std::max(0, drawn.width() - client.width()));
  verticalScrollBar()->setRange(0, std::max(0, drawn.height() - client.height()));
  // A line is a sixteenth of the window and a page half of it, up and down alike.
  horizontalScrollBar()->setSingleStep(client.width() / 16 + 1);
  verticalScrollBar()->setSingleStep(client.height() / 16 + 1);
  horizontalScrollBar()->setPageStep(client.width() / 2 + 1);
  verticalScrollBar()->setPageStep(client.height() / 2 + 1);
}

// For example, zoom 150 gives the title, three spaces, then "150%".
void ImageWindow::UpdateTitle() { setWindowTitle(QStringLiteral("%1   %2%").arg(title_).arg(zoom_)); }

void ImageWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), kMarginColour);
  if (shown_.isNull()) {
    painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("Error al dibujar imagen"));
    return;
  }
  // One scale maps image pixels to the screen: the exposed area takes exactly the source
  // pixels under it, stretched without blending.
  const QPoint origin = Origin();
  const double scale = zoom_ / 100.0;
  const QRect exposed = event->rect();
  // Floor on the left and top and ceil on the right and bottom keep partly exposed pixels. At
  // scale 4 and origin 0, exposed x 0..9 gives columns 0 to 2, drawn over x 0..12.
  const int left = std::max(0, static_cast<int>(std::floor((exposed.left() - origin.x()) / scale)));
  const int top = std::max(0, static_cast<int>(std::floor((exposed.top() - origin.y()) / scale)));
  const int right = std::min(picture_.width(), static_cast<int>(std::ceil((exposed.right() + 1 - origin.x()) / scale)));
  const int bottom = std::min(picture_.height(), static_cast<int>(std::ceil((exposed.bottom() + 1 - origin.y()) / scale)));
  // The exposed area lies entirely in the margin.
  if (right <= left || bottom <= top) return;
  const QRect source(left, top, right - left, bottom - top);
  const QRectF target(origin.x() + left * scale, origin.y() + top * scale, source.width() * scale,
                      source.height() * scale);
  // Keeps zoomed pixels as hard-edged blocks.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, shown_, source);
}

void ImageWindow::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll ranges depend on the viewport size.
  UpdateScrollBars();
  emit visibleRectChanged(VisibleRect());
}

void ImageWindow::scrollContentsBy(int, int) {
  // Nothing is moved on screen; the whole viewport is redrawn, because Origin reads the scroll
  // values directly.
  viewport()->update();
  emit visibleRectChanged(VisibleRect());
}

void ImageWindow::mousePressEvent(QMouseEvent* event) {
  // Reports the buttons after the change, so a release reports the buttons still held.
  emit buttonsChanged(event->buttons());
  QAbstractScrollArea::mousePressEvent(event);
}

void ImageWindow::mouseReleaseEvent(QMouseEvent* event) {
  emit buttonsChanged(event->buttons());
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void ImageWindow::mouseMoveEvent(QMouseEvent* event) {
  emit readOut(ReadOutAt(event->position().toPoint()));
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ImageWindow::wheelEvent(QWheelEvent* event) {
  // The wheel zooms one step per notch, as "+" and "-" do; with Ctrl held it scrolls as
  // usual. Fine-grained wheels send parts of a notch, which add up.
  if (event->modifiers() & Qt::ControlModifier) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  constexpr int kNotch = 120;
  // The remainder carries over between events: three events of 40 give one ZoomUp on the third,
  // and −130 gives one ZoomDown and keeps −10.
  wheel_delta_ += event->angleDelta().y();
  for (; wheel_delta_ >= kNotch; wheel_delta_ -= kNotch) ZoomUp();
  for (; wheel_delta_ <= -kNotch; wheel_delta_ += kNotch) ZoomDown();
  event->accept();
}

void ImageWindow::closeEvent(QCloseEvent* event) {
  // Without a guard the window closes normally.
  if (close_guard_ && !close_guard_(*this)) {
    event->ignore();
    return;
  }
  QAbstractScrollArea::closeEvent(event);
}

QRect ImageWindow::VisibleRect() const {
  const QPointF top_left = ImagePosition(QPoint(0, 0));
  const QPointF bottom_right = ImagePosition(QPoint(viewport()->width(), viewport()->height()));
  // Aligning rounds outwards, and the intersection cuts it to the picture; a picture smaller than
  // the window gives its whole rectangle.
  return QRectF(top_left, bottom_right).toAlignedRect().intersected(picture_.rect());
}

}  // namespace kel::ui
