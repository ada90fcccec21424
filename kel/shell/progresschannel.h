// The receiving side of the progress channel: the main frame's progress bar, status text,
// busy cursor and Cancelar button, and the rule that nothing but painting and Cancelar
// happens while a library call runs.
#pragma once

#include <QObject>
#include <QString>

#include "kel/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kel::ui {

class ProgressChannel : public QObject {
  Q_OBJECT

 public:
  ProgressChannel(QProgressBar* bar, QLabel* text, QPushButton* cancel, QObject* parent);
  ~ProgressChannel() override;

  // The window to put in a record's `progress_wnd`.
  KelWnd window() { return &sink_; }

  // Handles one message; answers kSinkStop once Cancelar was pressed.
  int Receive(unsigned message, intptr_t wparam, intptr_t lparam);

  // Ends whatever a command left running: bar to 0, status text cleared, cursor restored,
  // input unblocked, Cancelar reset. Every command ends through this.
  void Reset();

  bool busy() const { return busy_; }
  bool cancel_requested() const { return cancel_requested_; }
  const QString& last_text() const { return last_text_; }

 signals:
  void busyChanged(bool busy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetBusy(bool busy);
  void SetText(const QString& text);
  void KeepPainting();

  KelSink sink_;
  QProgressBar* bar_;
  QLabel* text_;
  QPushButton* cancel_;
  bool busy_ = false;
  bool cancel_requested_ = false;
  QString last_text_;
};

// Runs `body` as one command: whatever happens inside, the channel is reset at the end.
class CommandGuard {
 public:
  explicit CommandGuard(ProgressChannel& channel) : channel_(channel) {}
  ~CommandGuard() { channel_.Reset(); }
  CommandGuard(const CommandGuard&) = delete;
  CommandGuard& operator=(const CommandGuard&) = delete;

 private:
  ProgressChannel& channel_;
};

}  // namespace kel::ui
