// An image window: one band's 8-bit picture with its colour table, zoomed and scrolled.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

namespace kel::ui {

class ImageWindow : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kMaxZoom = 1600;
  static constexpr int kMinZoom = 10;

  ImageWindow(const QImage& picture, const QString& band_path, int band, QWidget* parent = nullptr);

  int zoom() const { return zoom_; }
  int band() const { return band_; }
  const QImage& picture() const { return picture_; }
  const QString& band_path() const { return band_path_; }

  // The zoom that fits the picture into a client area of this size, within 10..1600.
  static int FittingZoom(QSize client, QSize picture);
  // The next zoom up or down: steps of 2 below 300 and of 4 from 300 on; the same zoom
  // when the step would leave 10..1600.
  static int ZoomStepUp(int zoom);
  static int ZoomStepDown(int zoom);

  void SetZoom(int zoom);
  void ZoomUp() { SetZoom(ZoomStepUp(zoom_)); }
  void ZoomDown() { SetZoom(ZoomStepDown(zoom_)); }
  // Repaints, removing whatever was drawn over the picture.
  void Clean();

   // The part of the picture the window shows, in image pixels.
  QRect VisibleRect() const;

 signals:
  void zoomChanged(int zoom);
  void visibleRectChanged(const QRect& rect);
  // The mouse buttons held down over the picture, after every press and release.
  void buttonsChanged(Qt::MouseButtons buttons);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSize DrawnSize() const;
  QPoint Origin() const;
  void UpdateScrollBars();
  void UpdateTitle();

  QImage picture_;
  QString band_path_;
  int band_;
  int zoom_ = 100;
};

}  // namespace kel::ui
