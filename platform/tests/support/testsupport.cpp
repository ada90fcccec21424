/*
 * Test helpers: a temporary directory deleted with its contents, whole-file binary write and read,
 * and a progress sink that logs every message and can answer stop.
 */
#include "testsupport.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kel-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so `pattern` becomes the created
  // directory's path. A failure throws instead of leaving path_ empty.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const { return (path_ / name).string(); }

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RecordingSink::RecordingSink() {
  sink.user = this;
  sink.send = [](void* user, unsigned message, std::intptr_t w, std::intptr_t) {
    auto* self = static_cast<RecordingSink*>(user);
    // The count is taken before this message is appended. So stop_at_progress 0 stops on the first
    // progress message, and the default -1 never matches.
    int progress_seen = self->CountOf(kMsgProgress);
    self->messages.emplace_back(message, w);
    if (message == kMsgProgress && progress_seen == self->stop_at_progress) return int{kSinkStop};
    return int{kSinkContinue};
  };
}

int RecordingSink::CountOf(unsigned message) const {
  int n = 0;
  for (const auto& m : messages) n += m.first == message;
  return n;
}

}  // namespace kel::test
