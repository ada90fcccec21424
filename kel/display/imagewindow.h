// An image window: one band's 8-bit picture with its colour table, or a colour composite,
// zoomed and scrolled, with the cursor read-out of column, row and map coordinates.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "pixelprobe.h"
#include "stretch.h"

namespace kel::ui {

// Where a window's pixels lie on the ground: kept by each window, so that its read-out
// stays right after the image is closed or the picture resized.
struct ViewGeometry {
  int columns = 0;
  int rows = 0;
  double min_x = 0, min_y = 0;
  double cell_x = 0, cell_y = 0;
  QString ref_system = QStringLiteral("RNDEF");
  QString coord_type = QStringLiteral("CNDEF");
  QString unit = QStringLiteral("UNDEF");
};

class ImageWindow : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kMaxZoom = 1600;
  static constexpr int kMinZoom = 10;

  // Band windows step by 2 % below 300 % and 4 % above; composites by 10 % up to 200 %
  // and 100 % above.
  enum class ZoomRule { kBand, kComposite };

  ImageWindow(const QImage& picture, const QString& title, const ViewGeometry& geometry,
              ZoomRule rule, int band, QWidget* parent = nullptr);
  ~ImageWindow() override;

  int zoom() const { return zoom_; }
  int band() const { return band_; }
  ZoomRule rule() const { return rule_; }
  // The picture with its raw values and colour table: what is read out and saved.
  const QImage& picture() const { return picture_; }
  // The picture as drawn, with the window's display stretch.
  const QImage& shown() const { return shown_; }
  const QString& title() const { return title_; }
  // The band file the picture was read from ("" for a composite); never written over.
  const QString& source() const { return source_; }
  void SetSource(const QString& path) { source_ = path; }
  const ViewGeometry& geometry() const { return geometry_; }
  bool modified() const { return modified_; }

  // The values under the cursor come from the band files through this probe.
  void SetProbe(std::unique_ptr<PixelProbe> probe);

  // The zoom that fits the picture into a client area of this size, within 10..1600.
  static int FittingZoom(QSize client, QSize picture);
  static int ZoomStepUp(int zoom, ZoomRule rule = ZoomRule::kBand);
  static int ZoomStepDown(int zoom, ZoomRule rule = ZoomRule::kBand);

  void SetZoom(int zoom);
  void ZoomUp() { SetZoom(ZoomStepUp(zoom_, rule_)); }
  void ZoomDown() { SetZoom(ZoomStepDown(zoom_, rule_)); }
  // Repaints, removing whatever was drawn over the picture.
  void Clean();
  // Scrolls so that image pixel `point` is at the centre of the window.
  void CentreOn(QPointF point);
  // A new colour table for an 8-bit picture: the picture is then a palette picture, and
  // modified (the same table again changes nothing).
  void SetColorTable(const QList<QRgb>& colours);

  // A palette picture (classes, an edited palette) is drawn in its own colours, never
  // stretched.
  bool paletted() const { return paletted_; }
  void SetPaletted(bool paletted);
  Stretch stretch() const { return stretch_; }
  void SetStretch(Stretch stretch);
  // A one-band palette image shows a legend of its classes, named by `names` where it has
  // names for them.
  bool has_legend() const { return has_legend_; }
  const std::map<int, QString>& class_names() const { return class_names_; }
  void SetLegend(std::map<int, QString> names) {
    has_legend_ = true;
    class_names_ = std::move(names);
  }

  // The zoom at which the whole picture fits the window, and 100 %.
  void FitToWindow();
  void ActualSize() { SetZoom(100); }
  // Resamples the picture to a new size by nearest neighbour; marks it modified.
  bool Resize(QSize size);
  void SetModified(bool modified) { modified_ = modified; }
  // Asked before the window closes; false keeps it open (a modified picture not saved).
  void SetCloseGuard(std::function<bool(ImageWindow&)> guard) { close_guard_ = std::move(guard); }

  // The part of the picture the window shows, in image pixels.
  QRect VisibleRect() const;
  // Where image pixel (0, 0) is drawn in the window.
  QPoint Origin() const;
  // The image position (fractional column and row) under a window position.
  QPointF ImagePosition(QPoint window_position) const;
  // The read-out texts for a window position: column and row, map coordinates, values.
  struct ReadOut {
    QString pixel;
    QString map;
    QString value;
  };
  ReadOut ReadOutAt(QPoint window_position) const;

 signals:
  void zoomChanged(int zoom);
  void visibleRectChanged(const QRect& rect);
  // The mouse buttons held down over the picture, after every press and release.
  void buttonsChanged(Qt::MouseButtons buttons);
  void readOut(const ReadOut& texts);
  // The drawn picture changed (stretch, colour table, size).
  void pictureChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QSize DrawnSize() const;
  void UpdateScrollBars();
  void UpdateTitle();
  void UpdateShown();

  QImage picture_;
  QImage shown_;
  QString title_;
  QString source_;
  ViewGeometry geometry_;
  ZoomRule rule_;
  int band_;
  int zoom_ = 100;
  bool modified_ = false;
  bool paletted_ = false;
  Stretch stretch_ = Stretch::kNone;
  int wheel_delta_ = 0;
  bool has_legend_ = false;
  std::map<int, QString> class_names_;
  std::unique_ptr<PixelProbe> probe_;
  std::function<bool(ImageWindow&)> close_guard_;
};

}  // namespace kel::ui
