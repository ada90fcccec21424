// Point lines: the coordinate files of proyecta, fotoaterreno and terrenoafoto. Each line
// holds a point's numbers followed by anything (kept as it is); blank lines and lines
// starting with "#" pass through. They are read, converted and written one line at a
// time, so that memory stays the same whatever the file's length.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kel::cli {

// Where converted lines go: standard output ("-"), or a temporary file in the target's
// directory that is renamed over the target only when everything was written (and
// removed otherwise).
class LineOutput {
 public:
  LineOutput() = default;
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;
  ~LineOutput();

  int Open(const std::string& path);  // 0 or 16 ("Open File")
  // Writes to a stream the caller keeps open (standard output, a test's memory stream).
  void Attach(std::FILE* stream);
  bool Write(std::string_view text);
  // Flushes, and for a file renames it into place and notes it as written; 0 or 70.
  int Commit();

 private:
  std::FILE* file_ = nullptr;
  bool borrowed_ = false;
  std::string target_, temp_;
};

struct ConvertCount {
  long long lines = 0;          // lines read
  long long failed = 0;         // points written as "* *"
  long long first_failed = 0;   // the line of the first of them
  int first_code = 0;           // and its code
};

// Converts `numbers` values (2 or 3) into the text that replaces them; 0 or a code, and
// the point is then written as "* *".
using PointConversion = std::function<int(const double* values, std::string& out)>;

// Reads every line of `in`, converts its point and writes it to `out`. A line without
// `numbers` numbers stops the run with 52 ("Read File data"), its number and text given
// as the error's detail; otherwise returns 0 (unconverted points are counted in `count`).
int ConvertPointLines(std::FILE* in, LineOutput& out, int numbers,
                      const PointConversion& convert, ConvertCount& count);

// Opens the input ("-": standard input), converts it into the output and commits it;
// the first unconverted point's code, with a detail that counts them, when some were.
int ConvertPointFile(const std::string& input, const std::string& output, int numbers,
                     const PointConversion& convert);

}  // namespace kel::cli
