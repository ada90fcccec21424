// The mini-image: the active image window's whole picture, fitted into the "Zoom/Pan"
// bar, with the outline of the area the window shows.
#pragma once

#include <QImage>
#include <QWidget>

namespace kel::ui {

class MiniImage : public QWidget {
  Q_OBJECT

 public:
  explicit MiniImage(QWidget* parent = nullptr);

  void SetPicture(const QImage& picture);
  void Clear();
  // The visible rectangle, in image pixels.
  void SetVisibleRect(const QRect& rect);
  QRect FittedRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QRect visible_;
};

}  // namespace kel::ui
