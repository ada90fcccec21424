/*
 * Builds the main window from the command table and keeps every command's state in step with the
 * program. BuildMenus records each row and its actions, BuildToolBar reuses those actions, and
 * each action runs through Trigger, which calls the handler given to SetHandler inside a
 * CommandGuard on the progress channel. UpdateCommandStates recomputes enabled state, ticks and
 * status tips from IsEnabled, IsChecked and DisabledReason; it runs after handlers are set, when
 * the channel turns busy or idle, when a bar or panel is shown or hidden, and when the active
 * window changes. AddImageWindow places image windows, and ConnectWindow wires each one so the
 * mini image, zoom slider, legend and status panes follow the active window. The image record and
 * the progress channel are shared by all commands; the channel's sink is stored in the record so
 * library calls report to the status bar.
 */
#include "mainframe.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "../display/imagewindow.h"
#include "../display/legend.h"
#include "../display/miniimage.h"
#include "icons.h"
#include "progresschannel.h"

namespace kel::ui {
namespace {

// The read-out panes are cleared to 23 blanks.
const QString kBlankPane = QString(23, ' ');

// One tool panel: the command id that keys it in panels_ and ticks it, the dock's object name, and
// its window title.
struct PanelKind {
  int command;
  const char* object_name;  // dialog id
  const char* title;
};
// BuildPanels turns each entry into a hidden dock on the left side.
constexpr PanelKind kPanels[] = {
    {kCmdParamFot, "179", "Parametros Foto"},
    {kCmdZiviDir, "184", "ZiviDir"},
    {kCmdResMono, "185", "Restitucion Monoscopica"},
};

// Actions returns this by reference for an id with no actions, so it has to live as long as any
// caller holds the reference; a namespace-scope constant does.
const std::vector<QAction*> kNoActions;

}  // namespace

// Any id other than the two named ones falls through to kPercent, whether or not it is a stretch
// command; IsChecked compares this with the window's stretch to tick the chosen command.
Stretch StretchOfCommand(int id) {
  if (id == kCmdSinRealce) return Stretch::kNone;
  if (id == kCmdRealceMinMax) return Stretch::kMinMax;
  return Stretch::kPercent;
}

MainFrame::MainFrame(ImgRecord* image, QWidget* parent) : QMainWindow(parent), image_(image) {
  setObjectName("CMainFrame");
  setWindowTitle(QStringLiteral(" KEL "));
  setWindowIcon(ApplicationIcon());
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdi");
  mdi_->setBackground(QColor(128, 128, 128));
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, &MainFrame::OnActiveWindowChanged);

  BuildStatusBar();
  // The channel drives widgets that BuildStatusBar has just created, so the status bar has to be
  // built before this line.
  progress_ = new ProgressChannel(progress_bar_, status_text_, cancel_button_, this);
  // Library calls on the record report progress to this channel through its sink; the destructor
  // clears the pointer again before the record is freed.
  image_->progress_wnd = progress_->window();
  // IsEnabled refuses every command while the channel is busy, so each start and end of an
  // operation re-evaluates all commands.
  connect(progress_, &ProgressChannel::busyChanged, this, [this] { UpdateCommandStates(); });

  // BuildMenus fills rows_ and actions_, which BuildToolBar reads (rows_.at throws for a missing
  // id), so menus come first.
  BuildMenus();
  BuildToolBar();
  BuildZoomBar();
  BuildPanels();
  BuildLegend();
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  // First full pass, made only once every bar and panel exists, because IsChecked reads their
  // visibility.
  UpdateCommandStates();
}

MainFrame::~MainFrame() {
  // Children die after this destructor; their last signals must not reach the frame.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  // Cleared before FreeMemImg so that the record never points at the channel, a child that is
  // destroyed only after this body.
  image_->progress_wnd = nullptr;
  FreeMemImg(image_);
}

void MainFrame::BuildMenus() {
  // Keyed by the whole path prefix, so two submenus with the same name under different parents
  // stay separate menus.
  std::map<QString, QMenu*> menus;
  for (const CommandRow& row : CommandRows()) {
    // Every row is recorded, also rows without a menu path, so toolbar-only commands can be found;
    // the stored pointers are valid only as long as the rows CommandRows returns.
    rows_.emplace(row.id, &row);
    const QString path = QString::fromUtf8(row.menu);
    if (path.isEmpty()) continue;
    // Menus and submenus in order of first appearance.
    QMenu* menu = nullptr;
    QString prefix;
    // For a path "A > B" the first part makes or reuses the menu-bar menu "A" (prefix "A"), the
    // second makes or reuses submenu "B" inside it (prefix "A > B"); the item goes into the last
    // one.
    for (const QString& part : path.split(" > ")) {
      prefix = prefix.isEmpty() ? part : prefix + " > " + part;
      auto& slot = menus[prefix];
      if (!slot) {
        slot = menu ? menu->addMenu(part) : menuBar()->addMenu(part);
        // Each menu is appended once, when it is created, and always after its parent; UpdateMenus
        // walks this list backwards and depends on that order.
        menus_.push_back(slot);
      }
      slot->setObjectName(prefix);
      menu = slot;
    }
    auto* action = new QAction(QString::fromUtf8(row.text), this);
    action->setObjectName(QString::number(row.id));
    action->setStatusTip(QString::fromUtf8(row.prompt));
    // Only rows with a check kind can be ticked; UpdateCommandStates sets the tick from IsChecked.
    action->setCheckable(row.check != Check::kNoCheck);
    menu->addAction(action);
    // The id is captured by value; Trigger checks the enabled state again, so an action left
    // enabled by a stale state still runs nothing it should not.
    connect(action, &QAction::triggered, this, [this, id = row.id] { Trigger(id); });
    // A vector per id because two rows may share one id; every action of the id gets the same
    // state and shortcut.
    actions_[row.id].push_back(action);
  }
  // Each shortcut goes on every action of its id; the application context lets it fire while a
  // floating dock or another top-level window has the focus.
  for (const Accelerator& a : Accelerators()) {
    for (QAction* action : actions_[a.id]) {
      action->setShortcut(QKeySequence(QString::fromLatin1(a.keys)));
      action->setShortcutContext(Qt::ApplicationShortcut);
    }
  }
}

void MainFrame::BuildToolBar() {
  tool_bar_ = new QToolBar(QStringLiteral("Herramientas"), this);
  tool_bar_->setObjectName("112");
  tool_bar_->setIconSize(QSize(22, 22));
  tool_bar_->setMovable(true);
  addToolBar(Qt::TopToolBarArea, tool_bar_);
  // An id of 0 in the layout stands for a separator.
  for (int id : ToolbarLayout()) {
    if (id == 0) {
      tool_bar_->addSeparator();
      continue;
    }
    // rows_.at throws std::out_of_range when the layout names an id that the command table lacks.
    const CommandRow* row = rows_.at(id);
    // A toolbar button shares its command's action when the command has a menu item.
    QAction* action = nullptr;
    // Sharing the menu's first action gives the button the same enabled state, tick and shortcut;
    // a toolbar-only command gets its own action, which is not checkable.
    if (!actions_[id].empty()) {
      action = actions_[id].front();
    } else {
      action = new QAction(QString::fromUtf8(row->text), this);
      action->setObjectName(QString::number(id));
      action->setStatusTip(QString::fromUtf8(row->prompt));
      connect(action, &QAction::triggered, this, [this, id] { Trigger(id); });
      actions_[id].push_back(action);
    }
    action->setIcon(CommandIcon(id));
    tool_bar_->addAction(action);
  }
  // Hiding or showing the toolbar changes its bar-shown tick, so states are recomputed.
  connect(tool_bar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommandStates(); });
}

void MainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("statusbar");
  // The panes fill the bar; the window's frame resizes it, not a grip inside the bar.
  bar->setSizeGripEnabled(false);
  // Two rows, so that every pane keeps its whole text down to 800 pixels of width: the
  // message pane with the progress of a running operation above, the read-out of the
  // cursor and the mouse buttons below.
  auto* body = new QWidget(bar);
  body->setObjectName("statuspanes");
  // A grid of one column: row 0 holds the top layout, row 1 the bottom one.
  auto* rows = new QGridLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setHorizontalSpacing(6);
  rows->setVerticalSpacing(0);
  progress_bar_ = new QProgressBar(body);
  progress_bar_->setObjectName("50001");
  progress_bar_->setRange(0, 100);
  progress_bar_->setValue(0);
  progress_bar_->setFixedWidth(100);
  progress_bar_->setTextVisible(false);
  status_text_ = new QLabel(body);
  status_text_->setObjectName("50002");
  status_text_->setMinimumWidth(90);
  cancel_button_ = new QPushButton(QStringLiteral("Cancelar"), body);
  cancel_button_->setObjectName("cancelar");
  // Panes 1 and 2 take the cursor read-out; pane 3 the values of the bands under it.
  const char* widest[] = {"", "c :99999       f :99999", "x:99999999.999 y:99999999.999",
                          "R 255  G 255  B 255"};
  // Pane 0 keeps the default font; panes 1 to 3 use a fixed-width font and a minimum width of
  // their widest sample text plus 8 pixels, so a read-out never shifts its neighbours as digits
  // change.
  for (int i = 0; i < 4; ++i) {
    panes_[i] = new QLabel(kBlankPane, body);
    panes_[i]->setObjectName(QStringLiteral("pane%1").arg(i));
    if (i > 0) {
      panes_[i]->setFont(QFont(QStringLiteral("monospace")));
      panes_[i]->setMinimumWidth(QFontMetrics(panes_[i]->font()).horizontalAdvance(widest[i]) + 8);
    }
  }
  // The message pane takes what the row leaves; a long message never widens the frame.
  panes_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  left_button_ = new QLabel(QStringLiteral("IZQUIERDA"), body);
  left_button_->setObjectName("61404");
  right_button_ = new QLabel(QStringLiteral("DERECHA"), body);
  right_button_->setObjectName("61405");
  // Both indicators start greyed; ConnectWindow lights them while the matching mouse button is
  // held.
  for (QLabel* indicator : {left_button_, right_button_}) indicator->setEnabled(false);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  // Stretch factor 1 gives the message pane all width the progress bar, text and button leave
  // over.
  top->addWidget(panes_[0], 1);
  top->addWidget(progress_bar_);
  top->addWidget(status_text_);
  top->addWidget(cancel_button_);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(6);
  for (int i = 1; i < 4; ++i) bottom->addWidget(panes_[i]);
  // The stretch pushes the two button indicators to the right end of the bottom row.
  bottom->addStretch(1);
  bottom->addWidget(left_button_);
  bottom->addWidget(right_button_);
  rows->addLayout(top, 0, 0);
  rows->addLayout(bottom, 1, 0);
  // Stretch 1 lets the two-row body fill the whole width of the status bar.
  bar->addWidget(body, 1);
}

void MainFrame::BuildZoomBar() {
  zoom_bar_ = new QDockWidget(QStringLiteral("Zoom/Pan"), this);
  zoom_bar_->setObjectName("116");
  auto* body = new QWidget(zoom_bar_);
  auto* layout = new QVBoxLayout(body);
  zoom_slider_ = new QSlider(Qt::Horizontal, body);
  zoom_slider_->setObjectName("1012");
  // A provisional range; ShowZoom replaces it with the window limits once an image window becomes
  // active.
  zoom_slider_->setRange(-90, 100);
  zoom_slider_->setFixedWidth(125);
  mini_image_ = new MiniImage(body);
  mini_image_->setFixedSize(125, 110);
  // A click on the mini image centres the active window on that point; with no image window it
  // does nothing.
  connect(mini_image_, &MiniImage::clicked, this, [this](QPointF position) {
    if (ImageWindow* w = ActiveImageWindow()) w->CentreOn(position);
  });
  layout->addWidget(zoom_slider_);
  layout->addWidget(mini_image_);
  layout->addStretch(1);
  zoom_bar_->setWidget(body);
  addDockWidget(Qt::RightDockWidgetArea, zoom_bar_);
  zoom_bar_->setFloating(true);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                       : QRect(0, 0, 1280, 1024);
  // The floating bar is 150 by 190 pixels, 80 pixels from the top and 170 from the right edge of
  // the primary screen; on a 1920-pixel-wide screen it starts at x 1750, and without a screen the
  // 1280-pixel fallback gives x 1110.
  zoom_bar_->setGeometry(screen.width() - 170, 80, 150, 190);
  // Moving the slider zooms the active window; the end of a drag sends nothing new.
  connect(zoom_slider_, &QSlider::valueChanged, this, [this](int value) {
    // The equality check, together with the signal blocker in ShowZoom, keeps a zoom change from
    // bouncing between window and slider.
    if (ImageWindow* w = ActiveImageWindow(); w && value != w->zoom()) w->SetZoom(value);
  });
  connect(zoom_bar_, &QDockWidget::visibilityChanged, this, [this] { UpdateCommandStates(); });
}

void MainFrame::BuildPanels() {
  for (const PanelKind& kind : kPanels) {
    auto* panel = new QDockWidget(QString::fromUtf8(kind.title), this);
    panel->setObjectName(kind.object_name);
    addDockWidget(Qt::LeftDockWidgetArea, panel);
    // Panels start hidden; the kPanelShown tick of their command follows the dock's visibility
    // through the connection below.
    panel->hide();
    panels_[kind.command] = panel;
    connect(panel, &QDockWidget::visibilityChanged, this, [this] { UpdateCommandStates(); });
  }
}

void MainFrame::BuildLegend() {
  legend_bar_ = new QDockWidget(QStringLiteral("Leyenda"), this);
  legend_bar_->setObjectName("leyenda");
  // Created without a parent; QScrollArea::setWidget reparents it into the scroll area, which then
  // owns it.
  legend_ = new LegendView;
  auto* scroll = new QScrollArea(legend_bar_);
  scroll->setWidget(legend_);
  // The legend widget is resized with the scroll area, so it only scrolls once its minimum height
  // is larger than the dock.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  legend_bar_->setWidget(scroll);
  addDockWidget(Qt::RightDockWidgetArea, legend_bar_);
  legend_bar_->hide();
}

// The legend follows the active window: shown for a palette image, hidden otherwise.
void MainFrame::UpdateLegend() {
  ImageWindow* w = ActiveImageWindow();
  if (!w || !w->has_legend()) {
    legend_->SetEntries({});
    legend_bar_->hide();
    return;
  }
  // Entries come from the window's picture and its class names; an empty entry list is what the
  // hidden state keeps.
  legend_->SetEntries(LegendOf(w->picture(), w->class_names()));
  legend_bar_->setWindowTitle(QStringLiteral("Leyenda"));
  legend_bar_->show();
}

// nullptr for any id that is not one of the kPanels commands.
QDockWidget* MainFrame::panel(int command_id) const {
  const auto it = panels_.find(command_id);
  return it == panels_.end() ? nullptr : it->second;
}

// A second call for the same id replaces the handler; the states are refreshed at once so the
// command turns enabled.
void MainFrame::SetHandler(int id, Handler handler) {
  handlers_[id] = std::move(handler);
  UpdateCommandStates();
}

const std::vector<QAction*>& MainFrame::Actions(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? kNoActions : it->second;
}

// Nothing runs for an id with no handler or no table row, while another command runs (running_),
// or while the command is disabled.
void MainFrame::Trigger(int id) {
  const auto handler = handlers_.find(id);
  const auto row = rows_.find(id);
  if (handler == handlers_.end() || row == rows_.end() || running_ || !IsEnabled(*row->second)) {
    return;
  }
  // Set for the whole handler, so a nested Trigger from inside it, or from events processed while
  // it reports progress, returns at once.
  running_ = true;
  {
    // The guard's destructor resets the channel when this block ends, so bar, cursor, input filter
    // and Cancelar are restored before the states are recomputed.
    CommandGuard guard(*progress_);
    handler->second();
  }
  running_ = false;
  UpdateCommandStates();
}

bool MainFrame::IsEnabled(const CommandRow& row) const {
  // A missing handler or a running operation disables every command, whatever its enable kind.
  if (!HasHandler(row.id) || progress_->busy()) return false;
  const bool loaded = image_->loaded != 0;
  switch (row.enable) {
    case Enable::kAlways: return true;
    case Enable::kNever: return false;
    case Enable::kImage: return loaded;
    case Enable::kNoImage: return !loaded;
    // The short-circuit reads the header only when an image is loaded.
    case Enable::kImageTwoBands: return loaded && image_->cab->band_count >= 2;
    case Enable::kActiveWindow: return ActiveImageWindow() != nullptr;
    case Enable::kStretchWindow: {
      const ImageWindow* w = ActiveImageWindow();
      return w && !w->paletted();
    }
  }
  // Reached only for a value outside the enumeration.
  return false;
}

// Follows the same order as IsEnabled: unknown or enabled ids give an empty string, then a missing
// handler or kNever, then a running operation, then the enable kind.
QString MainFrame::DisabledReason(int id) const {
  const auto found = rows_.find(id);
  if (found == rows_.end()) return {};
  const CommandRow& row = *found->second;
  if (IsEnabled(row)) return {};
  if (!HasHandler(id) || row.enable == Enable::kNever) return QStringLiteral("no disponible todavia");
  if (progress_->busy()) return QStringLiteral("espere a que termine el proceso en curso");
  const bool loaded = image_->loaded != 0;
  switch (row.enable) {
    case Enable::kAlways:
    case Enable::kNever: break;
    case Enable::kImage: return QStringLiteral("requiere una imagen abierta");
    case Enable::kNoImage: return QStringLiteral("requiere cerrar antes la imagen abierta (CerrarImx)");
    case Enable::kImageTwoBands:
      // Two reasons for one kind: with nothing open the image is what is missing, otherwise the
      // second band.
      return loaded ? QStringLiteral("requiere una imagen de dos o mas bandas")
                    : QStringLiteral("requiere una imagen abierta");
    case Enable::kActiveWindow:
      return QStringLiteral("requiere una ventana de imagen (VerBanda, VerTodo o VerCombi)");
    case Enable::kStretchWindow:
      // A window that exists but fails kStretchWindow is a palette window, hence the palette text.
      return ActiveImageWindow()
                 ? QStringLiteral("la imagen se muestra con su paleta, sin realce")
                 : QStringLiteral("requiere una ventana de imagen (VerBanda, VerTodo o VerCombi)");
  }
  return {};
}

bool MainFrame::IsChecked(const CommandRow& row) const {
  switch (row.check) {
    case Check::kNoCheck: return false;
    // Looks up the panel by the row's own id, so only ids in kPanels can ever be ticked this way.
    case Check::kPanelShown: return panel(row.id) && panel(row.id)->isVisible();
    case Check::kBarShown:
      // Bar-shown rows other than the status bar and the toolbar all stand for the zoom bar.
      if (row.id == kCmdStatusBar) return statusBar()->isVisible();
      if (row.id == kCmdToolBar) return tool_bar_ && tool_bar_->isVisible();
      return zoom_bar_ && zoom_bar_->isVisible();
    case Check::kStretchChosen: {
      const ImageWindow* w = ActiveImageWindow();
      // A palette window ticks none of the stretch commands.
      return w && !w->paletted() && w->stretch() == StretchOfCommand(row.id);
    }
  }
  return false;
}

void MainFrame::UpdateCommandStates() {
  // Iterates actions_, not rows_: only commands that have a menu item or toolbar button get a
  // state.
  for (auto& [id, actions] : actions_) {
    const CommandRow* row = rows_.at(id);
    const bool enabled = IsEnabled(*row);
    const bool checked = IsChecked(*row);
    const QString prompt = QString::fromUtf8(row->prompt);
    const QString reason = enabled ? QString() : DisabledReason(id);
    // For prompt "P" and reason "R" the tip is "P — R"; an empty prompt leaves "R" alone; an
    // enabled command keeps just its prompt.
    const QString tip = reason.isEmpty()    ? prompt
                        : prompt.isEmpty()  ? reason
                                            : prompt + QStringLiteral(" \u2014 ") + reason;
    for (QAction* action : actions) {
      action->setEnabled(enabled);
      action->setStatusTip(tip);
      // Only checkable actions, that is menu items of rows with a check kind, receive the tick.
      if (action->isCheckable()) action->setChecked(checked);
    }
  }
  UpdateMenus();
}

// A menu none of whose items can run is shown disabled, up to the menu bar; submenus are
// settled before the menus that hold them.
void MainFrame::UpdateMenus() {
  // Backwards over menus_, so a submenu's menu action is settled before its parent counts it; a
  // submenu with no enabled item thus also disables a parent that holds nothing else.
  for (auto menu = menus_.rbegin(); menu != menus_.rend(); ++menu) {
    bool any = false;
    for (const QAction* action : (*menu)->actions()) any |= !action->isSeparator() && action->isEnabled();
    (*menu)->menuAction()->setEnabled(any);
  }
}

// Kept in standing_message_ so event() can put it back when a menu prompt ends.
void MainFrame::ShowMessage(const QString& text) {
  standing_message_ = text;
  panes_[0]->setText(text.isEmpty() ? kBlankPane : text);
}

ImageWindow* MainFrame::ActiveImageWindow() const {
  // The current subwindow, so that bars and panels with the focus still reach it.
  QMdiSubWindow* sub = mdi_->currentSubWindow();
  // qobject_cast yields nullptr for a subwindow whose widget is not an ImageWindow.
  return sub ? qobject_cast<ImageWindow*>(sub->widget()) : nullptr;
}

QList<ImageWindow*> MainFrame::ImageWindows() const {
  QList<ImageWindow*> windows;
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    if (auto* w = qobject_cast<ImageWindow*>(sub->widget())) windows << w;
  }
  return windows;
}

QMdiSubWindow* MainFrame::AddImageWindow(ImageWindow* window, bool fit) {
  // The legend takes its place beside the windows first, so that the new window is sized
  // to the area that remains.
  if (window->has_legend()) {
    // Filled here, ahead of UpdateLegend, so the minimum height below is taken from this window's
    // entries.
    legend_->SetEntries(LegendOf(window->picture(), window->class_names()));
    // A legend of a dozen classes shows whole beside other docked bars; longer ones scroll.
    legend_bar_->widget()->setMinimumHeight(std::min(legend_->sizeHint().height(), 12 * 20 + 12));
  }
  if (window->has_legend() != legend_bar_->isVisible()) {
    legend_bar_->setVisible(window->has_legend());
    // Activating the layout resizes the MDI area for the new legend state before its viewport is
    // measured below.
    if (layout()) layout()->activate();
  }
  QMdiSubWindow* sub = mdi_->addSubWindow(window);
  // Closing the subwindow deletes it with its image window, which fires the destroyed connection
  // made in ConnectWindow.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(ApplicationIcon());
  // The window fills the client area inset by 20 pixels, at the zoom that fits it.
  const QRect area = mdi_->viewport()->rect();
  // A 1000 by 700 viewport gives a frame at (20, 20) of 960 by 640; very small areas are floored
  // at 200 by 150.
  const QRect frame(20, 20, std::max(200, area.width() - 40), std::max(150, area.height() - 60));
  sub->setGeometry(frame);
  ConnectWindow(window);
  // Opening a window drops the standing message, as the header promises.
  standing_message_.clear();
  panes_[0]->setText(kBlankPane);
  sub->show();
  // The zoom that fits the picture into the window's area without scroll bars.
  if (fit) window->SetZoom(ImageWindow::FittingZoom(window->maximumViewportSize(), window->picture().size()));
  mdi_->setActiveSubWindow(sub);
  // Refreshes the mini image, slider, legend and command states for the new window directly,
  // besides the subWindowActivated connection.
  OnActiveWindowChanged();
  return sub;
}

void MainFrame::ConnectWindow(ImageWindow* window) {
  // Each connection compares its window with the active one, so a window in the background never
  // overwrites the slider, mini image or legend.
  connect(window, &ImageWindow::zoomChanged, this, [this, window](int zoom) {
    if (window == ActiveImageWindow()) ShowZoom(zoom);
  });
  connect(window, &ImageWindow::visibleRectChanged, this, [this, window](const QRect& rect) {
    if (window == ActiveImageWindow()) mini_image_->SetVisibleRect(rect);
  });
  // IZQUIERDA and DERECHA are lit while their button is down over a picture.
  connect(window, &ImageWindow::buttonsChanged, this, [this](Qt::MouseButtons buttons) {
    // Taken from any window's signal, not only the active one's.
    left_button_->setEnabled(buttons & Qt::LeftButton);
    right_button_->setEnabled(buttons & Qt::RightButton);
  });
  connect(window, &ImageWindow::pictureChanged, this, [this, window] {
    if (window != ActiveImageWindow()) return;
    mini_image_->SetPicture(window->shown());
    mini_image_->SetVisibleRect(window->VisibleRect());
    UpdateLegend();
    UpdateCommandStates();
  });
  connect(window, &ImageWindow::readOut, this, [this](const ImageWindow::ReadOut& texts) {
    // A read-out ends the standing message.
    standing_message_.clear();
    panes_[0]->setText(kBlankPane);
    panes_[1]->setText(texts.pixel);
    panes_[2]->setText(texts.map);
    panes_[3]->setText(texts.value.isEmpty() ? kBlankPane : texts.value);
  });
  connect(window, &QObject::destroyed, this, [this] {
    // Clears the message pane and both coordinate panes; pane 3 keeps its last text.
    for (int i = 0; i < 3; ++i) panes_[i]->setText(kBlankPane);
    UpdateCommandStates();
  });
}

// The slider follows the active window's zoom without zooming it again.
void MainFrame::ShowZoom(int zoom) {
  // Blocks valueChanged so setting the slider does not call SetZoom back on the window.
  const QSignalBlocker quiet(zoom_slider_);
  // The range is set to the window limits each time, replacing the provisional one.
  zoom_slider_->setRange(ImageWindow::kMinZoom, ImageWindow::kMaxZoom);
  zoom_slider_->setValue(zoom);
}

void MainFrame::OnActiveWindowChanged() {
  if (ImageWindow* w = ActiveImageWindow()) {
    mini_image_->SetPicture(w->shown());
    mini_image_->SetVisibleRect(w->VisibleRect());
    ShowZoom(w->zoom());
  } else {
    // With no image window the mini image is emptied; UpdateLegend then hides the legend as well.
    mini_image_->Clear();
  }
  UpdateLegend();
  UpdateCommandStates();
}

bool MainFrame::CloseAllImageWindows() {
  // One pass: a window that refuses to close stays, and the caller's command ends.
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    // A subwindow whose close is refused stops the loop; windows closed before it stay closed.
    if (!sub->close()) return false;
  }
  standing_message_.clear();
  // All four panes are blanked, also the value pane that the destroyed connection leaves.
  for (QLabel* pane : panes_) pane->setText(kBlankPane);
  OnActiveWindowChanged();
  return true;
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // Never while a library call runs, and not when an image window refuses to close.
  if (progress_->busy() || !CloseAllImageWindows()) {
    event->ignore();
    return;
  }
  event->accept();
}

bool MainFrame::event(QEvent* event) {
  // Status prompts go to the message pane; the bar keeps its other panes in place.
  if (event->type() == QEvent::StatusTip) {
    // An empty tip arrives when the pointer leaves a menu item or a button with a prompt.
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (tip.isEmpty()) {
      panes_[0]->setText(standing_message_.isEmpty() ? kBlankPane : standing_message_);
    } else {
      panes_[0]->setText(tip);
    }
    // Handled here so QMainWindow does not show the tip as a status bar message, which would cover
    // the panes.
    return true;
  }
  return QMainWindow::event(event);
}

}  // namespace kel::ui
