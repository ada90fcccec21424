/*
 * Holds the DBV token reader, the header reader and the name checks. DbvTokens reads 64 KiB blocks
 * with fread and cuts whitespace-separated tokens, which Real, Identifier and Count parse in turn.
 * ReadDbvHeader uses these for the four header items, and callers go on reading entities with the
 * same object.
 */
#include "dbvread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::vec {

namespace {
constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

// Once fread returns nothing, eof_ stays set and later calls never read again.
bool DbvTokens::Fill() {
  if (eof_) return false;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  pos_ = 0;
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool DbvTokens::Next(std::string_view& token) {
  // Skip blanks and line ends.
  for (;;) {
    if (pos_ == end_ && !Fill()) return false;
    while (pos_ < end_ && IsSpace(buffer_[pos_])) ++pos_;
    if (pos_ < end_) break;
  }
  std::size_t length = 0;
  for (;;) {
    while (pos_ < end_ && !IsSpace(buffer_[pos_])) {
      if (length == kMaxToken) return false;
      token_[length++] = buffer_[pos_++];
    }
    // A token that reaches the end of the buffer continues in the next block.
    if (pos_ < end_ || !Fill()) break;
  }
  token = std::string_view(token_, length);
  return true;
}

bool DbvTokens::AtEnd() {
  for (;;) {
    while (pos_ < end_ && IsSpace(buffer_[pos_])) ++pos_;
    if (pos_ < end_) return false;
    if (!Fill()) return true;
  }
}

bool DbvTokens::Real(double& value) {
  std::string_view token;
  return Next(token) && ParseReal(token, value) && std::isfinite(value);
}

bool DbvTokens::Identifier(uint32_t& value) {
  std::string_view token;
  std::int64_t v = 0;
  if (!Next(token) || !ParseInt64(token, v)) return false;
  // Negative codes wrap modulo 2^32: -1 is stored as 4294967295.
  if (v < -2147483648LL || v > 4294967295LL) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool DbvTokens::Count(uint32_t& value) {
  std::string_view token;
  std::int64_t v = 0;
  // A leading '-' is refused before parsing, so "-0" is rejected as well.
  if (!Next(token) || token[0] == '-' || !ParseInt64(token, v)) return false;
  if (v < 0 || v > 4294967295LL) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool ReadDbvHeader(DbvTokens& tokens, DbvHeader& header) {
  std::string_view word;
  // A NUL byte would cut the name short wherever it is used as text.
  if (!tokens.Next(word) || word.size() >= sizeof header.ref ||
      word.find('\0') != std::string_view::npos) {
    return false;
  }
  std::memcpy(header.ref, word.data(), word.size());
  header.ref[word.size()] = '\0';
  return tokens.Real(header.min_x) && tokens.Real(header.max_x) && tokens.Real(header.min_y) &&
         tokens.Real(header.max_y) && tokens.Real(header.res_x) && tokens.Real(header.res_y);
}

std::string DbvRefWord(const char* field, std::size_t size) {
  const std::string_view word = field ? FieldText(field, size) : std::string_view{};
  if (word.empty() || word.size() >= sizeof DbvHeader::ref ||
      std::any_of(word.begin(), word.end(), [](char c) { return IsSpace(c); })) {
    return "RNDEF";
  }
  return std::string(word);
}

int CheckDbvName(const char* path) {
  if (!path) return kErrFileName;
  const std::size_t n = std::strlen(path);
  if (n < 4 || n > KEL_PATH_MAX) return kErrFileName;
  // The last four characters are uppercased first, so ".dbv" and ".Dbv" both pass.
  return UpperAscii(std::string_view(path + n - 4, 4)) == ".DBV" ? kOk : kErrFileName;
}

}  // namespace kel::vec
