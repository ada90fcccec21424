// Reading the sample tables that the recoding operations take: two label lines, a count
// line "N M K", then N rows of an integer key and M + 1 numbers. Tokens, not columns or
// line ends, count; CR LF is read as LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kel/text.h"

namespace kel {

class SampleTableText {
 public:
  // Reads the file and its three header lines. 0; 16 when it cannot be opened; 52 for a
  // missing or malformed header, negative counts, or
  // counts the file cannot hold (fewer rows than N, checked before anything is sized).
  int Open(std::string_view path);

  int64_t rows() const { return rows_; }
  int64_t values() const { return values_; }

  // The next token of a row: an integer (keys, "%d" classes) or a number.
  bool Int(int64_t& value);
  bool Real(double& value);

 private:
  std::string text_;
  TokenReader tokens_{std::string_view()};
  int64_t rows_ = 0, values_ = 0;
};

}  // namespace kel
