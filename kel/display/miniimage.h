// The mini-image: the active image window's whole picture, fitted into the "Zoom/Pan" bar,
// with the outline of the area the window shows; a click moves the window there.
#pragma once

#include <QImage>
#include <QWidget>

namespace kel::ui {

class MiniImage : public QWidget {
  Q_OBJECT

 public:
  explicit MiniImage(QWidget* parent = nullptr);

  // Keeps its own small copy of the picture.
  void SetPicture(const QImage& picture);
  void Clear();
  // The visible rectangle, in image pixels.
  void SetVisibleRect(const QRect& rect);
  // The picture's place in the window: fitted by the smaller of the two scales, centred.
  QRect FittedRect() const;
  bool HasPicture() const { return !thumbnail_.isNull(); }

 signals:
  // The image pixel the user clicked.
  void clicked(QPointF image_position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage thumbnail_;
  QSize image_size_;
  QRect visible_;
};

}  // namespace kel::ui
