/*
 * Carries progress and cancellation from long operations to an optional sink. SendProgress
 * forwards a message to the window's callback and treats a missing window or callback as
 * "continue". One process-wide flag holds a cancel request, set by RequestCancel or by a first
 * SIGINT or SIGTERM. ProgressReporter sends a start message when built, a percent only when the
 * value changes, and an end message when destroyed.
 */
#include "kel/progress.h"

#include <csignal>

#include <atomic>

#include "kel/files.h"

extern "C" int SendProgress(KelWnd wnd, unsigned message, intptr_t wparam, intptr_t lparam) {
  if (!wnd || !wnd->send) return kSinkContinue;
  // Any reply other than kSinkStop counts as continue.
  return wnd->send(wnd->user, message, wparam, lparam) == kSinkStop ? kSinkStop : kSinkContinue;
}

namespace kel {

namespace {
// Lock-free, so that a signal handler may set it.
std::atomic<bool> cancel_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void RequestCancel() noexcept { cancel_requested.store(true); }
bool CancelRequested() noexcept { return cancel_requested.load(); }
void ClearCancel() noexcept { cancel_requested.store(false); }

namespace {
void OnCancelSignal(int signal) {
  // The first signal only sets the flag, so the running operation can stop at its next check.
  if (!CancelRequested()) {
    RequestCancel();
    return;
  }
  RemoveTemporariesNow();
  // The default action is restored before re-raising, so the process ends with that signal's usual
  // status.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

void InstallCancelSignals() {
  struct sigaction action {};
  action.sa_handler = &OnCancelSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

ProgressReporter::ProgressReporter(KelWnd wnd, int32_t* stored) : wnd_(wnd), stored_(stored) {
  // A sink that stops at start, or a cancel already pending, makes every later Step or Percent
  // return false.
  if (SendProgress(wnd_, kMsgStart, 0, 0) == kSinkStop || CancelRequested()) stopped_ = true;
}

ProgressReporter::~ProgressReporter() { SendProgress(wnd_, kMsgEnd, 0, 0); }

bool ProgressReporter::Step(int64_t done, int64_t total) {
  // For example, done 500 of total 1000 gives 50. A total of zero or less gives 0.
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  return Percent(percent);
}

bool ProgressReporter::Percent(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (stored_) *stored_ = percent;
  if (percent != last_) {
    last_ = percent;
    if (SendProgress(wnd_, kMsgProgress, percent, 0) == kSinkStop) stopped_ = true;
  }
  // stopped_ is never cleared, so once set the reporter keeps returning false.
  if (CancelRequested()) stopped_ = true;
  return !stopped_;
}

}  // namespace kel
