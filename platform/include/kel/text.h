// Text as the system's files hold it: lines ending in LF or CR LF, whitespace-separated
// tokens, and numbers always read and written in the C locale (a Spanish desktop must not
// write decimal commas into a header).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kel {

// Letters a-z become A-Z; every other byte is unchanged (the vocabulary checks' rule).
void UpperAsciiInPlace(char* text);
std::string UpperAscii(std::string_view text);

// Blanks and tabs trimmed from both ends.
std::string_view TrimBlanks(std::string_view text);

// Whole-token number parsing in the C locale; false for empty text, trailing characters,
// or a value outside the type.
bool ParseInt64(std::string_view token, std::int64_t& value);
bool ParseReal(std::string_view token, double& value);

// printf-style formatting in the C locale, whatever the process locale is.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* format, std::va_list args);

// Reads a whole file (at most max_bytes of it) into `out`; false when it cannot be opened
// or read. Files are looked up with ResolveForReading.
bool ReadTextFile(std::string_view path, std::string& out, std::size_t max_bytes = 64u << 20);

// Splits text into lines; a line's final "\n" and a "\r" before it are never part of it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line);
  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads whitespace-separated items in the manner of formatted input ("%s", "%c", "%d",
// "%lf"), but strictly: a number must be the whole token.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}
  bool Word(std::string_view& word);
  // The next non-blank character, as "%c" after a blank reads it.
  bool Char(char& c);
  bool Int(std::int64_t& value);
  bool Real(double& value);

 private:
  void SkipSpace();
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace kel
