// The main frame: the multiple-document window with its menus, toolbar, "Zoom/Pan" bar,
// status bar with progress, the three tool panels, and the one open-image record.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <vector>

#include "../display/stretch.h"
#include "commandtable.h"
#include "kel/image.h"

class QDockWidget;
class QLabel;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolBar;

namespace kel::ui {

class ImageWindow;
class LegendView;
class MiniImage;
class ProgressChannel;

// The display stretch a "Realce de pantalla" command chooses.
Stretch StretchOfCommand(int id);

class MainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Takes ownership of the open-image record (released with FreeMemImg).
  explicit MainFrame(ImgRecord* image, QWidget* parent = nullptr);
  ~MainFrame() override;

  ImgRecord& image() { return *image_; }
  QMdiArea& mdi() { return *mdi_; }
  ProgressChannel& progress() { return *progress_; }

  // Commands: a handler per id; a command without one stays disabled.
  using Handler = std::function<void()>;
  void SetHandler(int id, Handler handler);
  bool HasHandler(int id) const { return handlers_.count(id) != 0; }
  // Runs a command the way a menu click does: enabled check, one guard, states updated.
  void Trigger(int id);
  // Every action shown for an id (two rows may share one).
  const std::vector<QAction*>& Actions(int id) const;
  // Recomputes every command's enabled and ticked state, the status prompts of disabled
  // commands (they say why) and which menus can open; called on every change of state.
  void UpdateCommandStates();
  // Why a command is disabled now ("" when it is enabled).
  QString DisabledReason(int id) const;
  // A message that stays in the message pane until the cursor reads out a picture, a
  // window opens or another message replaces it; menu prompts show over it meanwhile.
  void ShowMessage(const QString& text);

  // Image windows.
  ImageWindow* ActiveImageWindow() const;
  QList<ImageWindow*> ImageWindows() const;
  QMdiSubWindow* AddImageWindow(ImageWindow* window, bool maximized_fit);
  // Closes every image window in one pass; false when one of them refused to close.
  bool CloseAllImageWindows();

  QDockWidget* zoom_bar() const { return zoom_bar_; }
  // The legend of the active window when it shows a one-band palette image.
  QDockWidget* legend_bar() const { return legend_bar_; }
  LegendView* legend() const { return legend_; }
  QToolBar* tool_bar() const { return tool_bar_; }
  QDockWidget* panel(int command_id) const;
  QLabel* pane(int index) const { return panes_[index]; }
  MiniImage* mini_image() const { return mini_image_; }
  QLabel* status_text() const { return status_text_; }
  QProgressBar* progress_bar() const { return progress_bar_; }
  QPushButton* cancel_button() const { return cancel_button_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildZoomBar();
  void BuildPanels();
  void BuildLegend();
  void UpdateLegend();
  void UpdateMenus();
  bool IsEnabled(const CommandRow& row) const;
  bool IsChecked(const CommandRow& row) const;
  void ConnectWindow(ImageWindow* window);
  void OnActiveWindowChanged();
  void ShowZoom(int zoom);

  ImgRecord* image_;
  QMdiArea* mdi_ = nullptr;
  ProgressChannel* progress_ = nullptr;
  QToolBar* tool_bar_ = nullptr;
  QDockWidget* zoom_bar_ = nullptr;
  QSlider* zoom_slider_ = nullptr;
  MiniImage* mini_image_ = nullptr;
  QDockWidget* legend_bar_ = nullptr;
  LegendView* legend_ = nullptr;
  QString standing_message_;
  std::vector<QMenu*> menus_;  // every menu and submenu, parents before their submenus
  std::map<int, QDockWidget*> panels_;
  QLabel* panes_[4] = {};  // message, column and row, map coordinates, values
  QLabel* left_button_ = nullptr;
  QLabel* right_button_ = nullptr;
  QLabel* status_text_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  std::map<int, std::vector<QAction*>> actions_;
  std::map<int, const CommandRow*> rows_;
  std::map<int, Handler> handlers_;
  bool running_ = false;
};

}  // namespace kel::ui
