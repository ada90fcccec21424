// The one reader of sample tables (".SMP" files and the tables in their layout): every
// library that reads such a table goes through it.
//
// The table is read as whitespace-separated tokens; line ends and column widths do not
// count, and CR LF reads as LF. Line 1 is two words, line 2 an integer and a real number,
// line 3 three integers N (rows), M (values per row) and K (classes), then N rows of an
// integer followed by M + 1 numbers (the M values and the class column). Anything after
// the N-th row is not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// Longest token taken (a longer one is not a table's).
inline constexpr std::size_t kSmpTokenMax = 63;

struct SmpTable {
  std::string label, sensor;          // line 1
  std::string delta_text, rate_text;  // line 2 as written
  int32_t delta = 0;                  // line 2's integer
  float rate = 0;                     // line 2's real number
  int32_t rows = 0, values = 0, classes = 0;  // line 3: N, M, K
  std::vector<int32_t> ids;           // N leading integers
  std::vector<float> data;            // N * M values, row by row
  std::vector<double> class_column;   // N class-column numbers, as read
};

// 0; 52 when the text is not such a table: a missing or malformed token, a token longer
// than kSmpTokenMax, a negative count, fewer rows than N (found before anything is
// allocated for them), a value that is not a finite 32-bit float or an integer that does
// not fit in 32 bits. `table` is replaced only on success.
int ParseSmpTable(std::string_view text, SmpTable& table);

// The same from a file (found as ResolveForReading finds it); 16 when it cannot be read.
int ReadSmpTable(std::string_view path, SmpTable& table);

// The class column's number as a class: true when it is an integer within 32 bits.
bool SmpClassNumber(double value, int32_t& cls);

}  // namespace kel
