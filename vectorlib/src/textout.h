// Text outputs of the vector library: written in the C locale to a temporary file beside
// the target and renamed over it only when every write and the close succeeded, so a
// failed or cancelled operation never leaves a truncated file under the target's name.
#pragma once

#include <locale.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace kel::vec {

class TextOutput {
 public:
  TextOutput() = default;
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Creates the temporary file: 0, or 16 when it cannot be made.
  int Open(std::string_view path);
  // printf in the C locale; a failed write is remembered and reported by Commit.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes, closes and renames over the target: 0, 70 (write) or 27 (close).
  int Commit();

 private:
  void Discard();
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
  bool failed_ = false;
  locale_t c_locale_ = nullptr;
  locale_t previous_ = nullptr;
};

}  // namespace kel::vec
