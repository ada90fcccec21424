// Small helpers for the tests of every library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kel/progress.h"

namespace kel::test {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as text.
  std::string operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view content);
std::string ReadFile(const std::filesystem::path& path);

// A progress window that records what it receives and can answer "stop" at the
// n-th percentage message.
struct RecordingSink {
  RecordingSink();
  std::vector<std::pair<unsigned, std::intptr_t>> messages;
  int stop_at_progress = -1;  // answer stop on this 1025 message (counted from 0)
  KelSink sink;
  KelWnd wnd() { return &sink; }
  int CountOf(unsigned message) const;
};

}  // namespace kel::test
