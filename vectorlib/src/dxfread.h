// DXF text read as pairs of lines: a group code, then its value trimmed of blanks and CR
// (possibly empty, possibly holding blanks inside).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kel::vec {

class DxfPairs {
 public:
  explicit DxfPairs(std::FILE* file) : file_(file), buffer_(kBufferBytes) {}
  // The next pair: 1, 0 at the end of the file, -1 for a malformed pair (a code that is
  // not an integer, a value line missing or longer than kMaxLine).
  int Next(int& code, std::string_view& value);

  static constexpr std::size_t kMaxLine = 1u << 16;

 private:
  bool Line(std::string& line);
  static constexpr std::size_t kBufferBytes = 1u << 16;
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false, overlong_ = false;
  std::string code_line_, value_line_;
};

// The identifier a layer name stands for: the name's integer value when the whole name
// is one and not 0, otherwise the name's length.
int LayerIdentifier(std::string_view name);

}  // namespace kel::vec
