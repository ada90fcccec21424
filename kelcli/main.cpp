// kelcli: the batch front end. `kelcli <operation> args…` runs one operation of the
// libraries; the exit status is the system's error code (0 on success). An error's
// message goes to stderr with what it concerns; the files a successful run wrote are
// listed on stdout.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "args.h"
#include "kel/errors.h"
#include "kel/progress.h"
#include "kel/files.h"
#include "operations.h"
#include "report.h"

namespace kel::cli {
namespace {

// The progress window of kelcli: a bar on stderr when it is a terminal.
struct TerminalBar {
  static int Send(void*, unsigned message, intptr_t wparam, intptr_t) {
    if (message == kMsgProgress) {
      const int filled = static_cast<int>(wparam) / 5;
      std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "####################", 20 - filled, "",
                   static_cast<int>(wparam));
    } else if (message == kMsgEnd) {
      std::fprintf(stderr, "\r%*s\r", 28, "");
    }
    std::fflush(stderr);
    return kSinkContinue;
  }
};

}  // namespace
}  // namespace kel::cli

int main(int argc, char** argv) {
  using namespace kel::cli;
  using Action = CommandLine::Action;
  std::setlocale(LC_ALL, "");  // messages may use the user's locale; numbers never do
  CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case Action::kHelp:
      std::fputs(Help().c_str(), stdout);
      return line.no_arguments ? kErrBadParameters : 0;
    case Action::kVersion:
      std::printf("kelcli %s\n", KEL_VERSION);
      return 0;
    case Action::kOperationHelp:
      std::fputs(Usage(*line.op).c_str(), stdout);
      return 0;
    case Action::kMisuse:
      if (line.op) {
        std::fprintf(stderr, "kelcli %s: %s\n", line.op->name, line.error.c_str());
        std::fputs(Usage(*line.op).c_str(), stderr);
      } else {
        std::fprintf(stderr, "kelcli: %s\n", line.error.c_str());
      }
      return kErrBadParameters;
    case Action::kRun:
      break;
  }
  const Operation& op = *line.op;
  KelSink bar{TerminalBar::Send, nullptr};
  Context context;
  if (::isatty(STDERR_FILENO)) context.progress = &bar;
  context.subject = SubjectOf(op, line.args);
  kel::ClearErrorDetail();
  kel::TakeWrittenFiles();
  // Ctrl+C or a kill: the operation stops as with Cancelar and removes what it was writing.
  kel::InstallCancelSignals();
  const int code = op.run(line.args, context);
  if (code != 0) {
    std::string message = kel::ErrorLine(code) + " (codigo " + std::to_string(code) + ")";
    const std::string detail = ErrorDetail(code, context.subject);
    if (!detail.empty()) message += ": " + detail;
    std::fprintf(stderr, "kelcli %s: %s\n", op.name, message.c_str());
    return code;
  }
  const std::string written = WrittenFilesReport(kel::TakeWrittenFiles());
  if (!line.quiet) std::fputs(written.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : kErrWriteFile;
}
