// The progress channel: a long operation tells the window its caller named how far it
// has come, and that window may answer that the user pressed Cancelar.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KelProgressMessage {
  kMsgProgress = 1025,  // percentage 0..100 in wparam
  kMsgStart = 1026,     // the operation starts
  kMsgEnd = 1027        // the operation ends, on every exit
};

enum KelSinkAnswer { kSinkContinue = 0, kSinkStop = 1 };

// A receiver of progress messages. The sink answers kSinkStop to ask the running
// operation to stop at its next chunk; it then removes its outputs and returns 66.
typedef struct KelSink {
  int (*send)(void* user, unsigned message, intptr_t wparam, intptr_t lparam);
  void* user;
} KelSink;

// The progress window of a record: a sink owned by the caller, or null for none.
typedef KelSink* KelWnd;

// Sends one message; a null window (or a sink without a function) receives nothing and
// always answers kSinkContinue.
int SendProgress(KelWnd wnd, unsigned message, intptr_t wparam, intptr_t lparam);

#ifdef __cplusplus
}

namespace kel {

// A request to stop that does not come through a window: kelcli turns SIGINT and SIGTERM
// into it. Safe to call from a signal handler. Every ProgressReporter then answers as if
// its sink had asked to stop, and no output set is committed while it stands.
void RequestCancel() noexcept;
bool CancelRequested() noexcept;
void ClearCancel() noexcept;

// Makes SIGINT and SIGTERM a cancel request: the running operation stops at its next
// chunk (or at its commit), removes its outputs and returns 66. A second signal ends the
// process at once, after removing every temporary output still alive.
void InstallCancelSignals();

// One operation's use of the channel: 1026 on construction, 1025 only when the percentage
// changes, and 1027 when the reporter goes out of scope, whatever the exit.
class ProgressReporter {
 public:
  // `stored` (may be null) receives each percentage, as a record's `progress` field does.
  explicit ProgressReporter(KelWnd wnd, int32_t* stored = nullptr);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Reports `done` of `total` steps as a percentage; false once the sink asked to stop.
  bool Step(int64_t done, int64_t total);
  bool Percent(int percent);
  bool Stopped() const { return stopped_; }

 private:
  KelWnd wnd_;
  int32_t* stored_;
  int last_ = -1;
  bool stopped_ = false;
};

}  // namespace kel
#endif
