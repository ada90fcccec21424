#include "progresschannel.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace kel::ui {
namespace {

// The status text after an operation: 18 blanks.
const QString kClearedText = QString(18, ' ');

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

ProgressChannel::ProgressChannel(QProgressBar* bar, QLabel* text, QPushButton* cancel,
                                 QObject* parent)
    : QObject(parent), bar_(bar), text_(text), cancel_(cancel) {
  sink_.user = this;
  sink_.send = [](void* user, unsigned message, intptr_t w, intptr_t l) {
    return static_cast<ProgressChannel*>(user)->Receive(message, w, l);
  };
  cancel_->setEnabled(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel_requested_ = true; });
}

ProgressChannel::~ProgressChannel() { SetBusy(false); }

int ProgressChannel::Receive(unsigned message, intptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kMsgStart:
      bar_->setValue(0);
      SetBusy(true);
      break;
    case kMsgProgress:
      bar_->setValue(static_cast<int>(wparam));
      if (lparam) SetText(QString::fromLatin1(reinterpret_cast<const char*>(lparam)));
      break;
    case kMsgEnd:
      bar_->setValue(0);
      SetBusy(false);
      SetText(kClearedText);
      break;
    default:
      break;
  }
  KeepPainting();
  return cancel_requested_ ? kSinkStop : kSinkContinue;
}

void ProgressChannel::Reset() {
  bar_->setValue(0);
  SetBusy(false);
  SetText(kClearedText);
  cancel_requested_ = false;
}

void ProgressChannel::SetText(const QString& text) {
  // Compared by content: the same text is not set again.
  if (text == last_text_) return;
  last_text_ = text;
  text_->setText(text);
}

// 1026 and 1027 act as a flag, not a counter: nested operations switch it only once.
void ProgressChannel::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
    cancel_requested_ = false;
    cancel_->setEnabled(true);
  } else {
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    cancel_->setEnabled(false);
  }
  emit busyChanged(busy);
}

void ProgressChannel::KeepPainting() {
  if (busy_) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// While a library call runs only painting and the Cancelar button get through: no other
// command may start, and no window may close under the records in use.
bool ProgressChannel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  if (!IsUserInput(event->type())) return false;
  for (QObject* o = watched; o; o = o->parent()) {
    if (o == cancel_) return false;
  }
  return true;
}

}  // namespace kel::ui
