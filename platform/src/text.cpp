/*
 * Provides locale-independent text helpers: ASCII upper-casing, blank trimming, whole-token number
 * parsing, printf-style formatting in the C locale, bounded file reading, and two cursors over
 * text held elsewhere. ParseInt64 and ParseReal accept a token only when from_chars consumes all
 * of it. TokenReader builds on them. LineReader splits on '\n' and drops a trailing '\r'. FormatC
 * switches only the calling thread to the C locale during the call, so decimals are written with
 * '.'.
 */
#include "kel/text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "kel/paths.h"

namespace kel {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The C locale, made once; used per call with uselocale so other threads are untouched.
locale_t CLocale() {
  // A function-local static, so the locale is created once, on the first call.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

class CLocaleScope {
 public:
  // The thread's previous locale is saved and restored by the destructor, even on early return.
  CLocaleScope() : previous_(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

void UpperAsciiInPlace(char* text) {
  for (; *text; ++text) {
    // Only 'a' to 'z' change; other bytes, including non-ASCII ones, are left as they are.
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only spaces and tabs are trimmed, not line endings.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseInt64(std::string_view token, std::int64_t& value) {
  if (token.empty()) return false;
  const char* first = token.data();
  const char* last = token.data() + token.size();
  // from_chars does not accept a leading '+', so it is skipped. A lone "+" is passed through and
  // fails.
  if (*first == '+' && token.size() > 1) ++first;
  const auto result = std::from_chars(first, last, value);
  // Requiring ptr == last rejects "12x"; an out-of-range value sets ec and fails.
  return result.ec == std::errc() && result.ptr == last;
}

bool ParseReal(std::string_view token, double& value) {
  if (token.empty()) return false;
  const char* first = token.data();
  const char* last = token.data() + token.size();
  if (*first == '+' && token.size() > 1) ++first;
  // general accepts both fixed and exponent forms, such as "20.00" and "1e39".
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  return result.ec == std::errc() && result.ptr == last;
}

std::string VFormatC(const char* format, std::va_list args) {
  CLocaleScope scope;
  std::va_list copy;
  // The sizing call consumes its va_list, so it works on a copy and args stays usable.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A format error and an empty result both give an empty string.
  if (n <= 0) return {};
  // vsnprintf needs room for its terminator; the resize afterwards removes it.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string FormatC(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string out = VFormatC(format, args);
  va_end(args);
  return out;
}

bool ReadTextFile(std::string_view path, std::string& out, std::size_t max_bytes) {
  std::ifstream in(ResolveForReading(path), std::ios::binary);
  if (!in) return false;
  out.clear();
  std::vector<char> block(64 * 1024);
  // Reading stops at max_bytes or when a short read sets eof.
  while (out.size() < max_bytes && in) {
    const std::size_t want = std::min(block.size(), max_bytes - out.size());
    in.read(block.data(), static_cast<std::streamsize>(want));
    out.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Hitting end of file sets failbit, which is not an error here; only badbit is.
  return !in.bad();
}

bool LineReader::Next(std::string_view& line) {
  // Text ending in '\n' yields no final empty line, so "a\n\nb\n" gives "a", "", "b".
  if (pos_ >= text_.size()) return false;
  const auto end = text_.find('\n', pos_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  line = text_.substr(pos_, stop - pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  // Drops the '\r' of a CR LF ending.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

void TokenReader::SkipSpace() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

bool TokenReader::Word(std::string_view& word) {
  SkipSpace();
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
  word = text_.substr(start, pos_ - start);
  return !word.empty();
}

bool TokenReader::Char(char& c) {
  SkipSpace();
  if (pos_ >= text_.size()) return false;
  // Returns the next non-blank character and moves past it.
  c = text_[pos_++];
  return true;
}

bool TokenReader::Int(std::int64_t& value) {
  std::string_view word;
  return Word(word) && ParseInt64(word, value);
}

bool TokenReader::Real(double& value) {
  std::string_view word;
  return Word(word) && ParseReal(word, value);
}

}  // namespace kel
