// kelcli's command line on arbitrary words: the input, split at NUL bytes, is the
// argument list after the program name. Parsing must end in an action or a misuse, and
// whatever is accepted must describe itself (usage, subject) without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "args.h"
#include "report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"kelcli"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const auto line = kel::cli::ParseCommandLine(static_cast<int>(words.size()), argv.data());
  using Action = kel::cli::CommandLine::Action;
  if (line.action == Action::kMisuse && line.error.empty()) std::abort();
  if ((line.action == Action::kRun || line.action == Action::kOperationHelp) && !line.op) std::abort();
  if (line.op) (void)kel::cli::Usage(*line.op);
  if (line.action == Action::kRun) (void)kel::cli::SubjectOf(*line.op, line.args);
  return 0;
}
