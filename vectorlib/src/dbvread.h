// The DBV grammar, read as whitespace-separated tokens in one buffered pass: a
// reference-system word, three pairs of numbers, then entity headers (identifier and
// vertex count) each followed by its vertices, until the pair "0 0". Tokens are bounded
// and numbers must be whole tokens, finite, in the C locale.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kel/files.h"

namespace kel::vec {

class DbvTokens {
 public:
  explicit DbvTokens(std::FILE* file) : file_(file), buffer_(kBufferBytes) {}
  // The next token; false at the end of the file or for a token longer than kMaxToken.
  bool Next(std::string_view& token);
  // True when nothing but blanks is left.
  bool AtEnd();
  bool Real(double& value);
  // An entity identifier: 0..2^32-1, or a negative code -2^31..-1 stored modulo 2^32.
  bool Identifier(uint32_t& value);
  // A vertex count: 0..2^32-1, no sign.
  bool Count(uint32_t& value);

  static constexpr std::size_t kMaxToken = 64;

 private:
  bool Fill();
  static constexpr std::size_t kBufferBytes = 1u << 16;
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  char token_[kMaxToken + 1] = {};
};

struct DbvHeader {
  char ref[20] = {};  // at most 19 characters
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0, res_x = 0, res_y = 0;
};

// Reads the four header items; false when one is missing or malformed (or the
// reference word is longer than 19 characters or holds a NUL byte).
bool ReadDbvHeader(DbvTokens& tokens, DbvHeader& header);

// The reference-system word that a DBV written from another vector file or record starts
// with: the source's name, so that thinned points, networks and contours keep the
// georeferencing of the points they come from. A field without a readable word (empty,
// or with blanks inside) gives "RNDEF".
std::string DbvRefWord(const char* field, std::size_t size);

// "Last four characters are .dbv in any case": 0 or 15.
int CheckDbvName(const char* path);

}  // namespace kel::vec
