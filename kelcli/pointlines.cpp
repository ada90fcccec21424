/*
 * Streams point lines from an input to an output, converting each line's leading numbers with a
 * caller's function and keeping the rest of the line as it is. ConvertPointFile opens the input,
 * or standard input, and a LineOutput, then runs ConvertPointLines and finally Commit. Any failure
 * before Commit leaves the temporary file for LineOutput's destructor to unlink, so the target is
 * untouched. Unconverted points do not stop the run: they are written as "* *" and counted, and
 * the first one's code is returned after the commit.
 */
#include "pointlines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::cli {
namespace {

// Sets a 1 MiB fully buffered stream for file outputs.
constexpr std::size_t kOutputBuffer = 1u << 20;

// Splits on spaces and tabs only, leaving pos just after the token, so the caller can copy the
// rest of the line, separator included, unchanged. It returns an empty view when no token is left.
// For example, "  1.5\t2 x" with pos 0 gives "1.5" and pos 5.
std::string_view NextToken(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
  return line.substr(start, pos - start);
}

// The line as it can be shown in a message: at most 60 characters, controls as '?'.
std::string Shown(std::string_view line) {
  // A 70-character line shows its first 60 characters followed by "...". Tabs and other control
  // characters become '?'.
  std::string text(line.substr(0, 60));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return line.size() > 60 ? text + "..." : text;
}

// getline's growing buffer.
struct LineBuffer {
  // getline allocates and grows this buffer itself. It is freed once, here, and copying is deleted
  // so two owners can never free it.
  char* data = nullptr;
  std::size_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { std::free(data); }
};

}  // namespace

// Only an owned stream is closed. A non-empty temp_ means Commit did not finish, so the partial
// file is removed.
LineOutput::~LineOutput() {
  if (file_ && !borrowed_) std::fclose(file_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void LineOutput::Attach(std::FILE* stream) {
  borrowed_ = true;
  file_ = stream;
}

int LineOutput::Open(const std::string& path) {
  if (path == "-") {
    Attach(stdout);
    return kOk;
  }
  target_ = NativePath(path);
  // The temporary file is created in the target's directory so that rename later moves it within
  // one directory tree. mkstemp replaces the X's in place, which is why temp.data() is passed.
  std::string temp = std::string(DirectoryPart(target_)) + ".kel-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return kErrOpenFile;
  temp_ = temp;
  // mkstemp makes the file readable by its owner only; the output is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "w");
  if (!file_) {
    ::close(fd);
    return kErrOpenFile;
  }
  // setvbuf must come before any write to the stream.
  std::setvbuf(file_, nullptr, _IOFBF, kOutputBuffer);
  return kOk;
}

bool LineOutput::Write(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

int LineOutput::Commit() {
  // A borrowed stream is only flushed; it is never closed or renamed.
  if (borrowed_) return std::fflush(file_) == 0 ? kOk : kErrWriteFile;
  // fsync runs before rename so the data is on disk when the new name appears. The result of
  // fclose is combined into ok, so a failed close also prevents the rename. file_ is nulled so the
  // destructor cannot close the stream a second time.
  bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok || std::rename(temp_.c_str(), target_.c_str()) != 0) return kErrWriteFile;
  temp_.clear();
  NoteWritten(target_);
  return kOk;
}

int ConvertPointLines(std::FILE* in, LineOutput& out, int numbers,
                      const PointConversion& convert, ConvertCount& count) {
  LineBuffer buffer;
  std::string converted;
  ssize_t length;
  // getline returns -1 both at end of file and on error; the ferror test after the loop tells the
  // two apart.
  while ((length = ::getline(&buffer.data, &buffer.capacity, in)) >= 0) {
    std::string_view line(buffer.data, static_cast<std::size_t>(length));
    // The newline is stripped before the carriage return, so CRLF lines are handled.
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++count.lines;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') {
      if (!out.Write(line) || !out.Write("\n")) return kErrWriteFile;
      continue;
    }
    std::size_t pos = 0;
    double v[3] = {0, 0, 0};
    // At most 3 numbers fit in v. A missing or non-numeric token stops the whole run, reporting
    // the line's number and text.
    for (int i = 0; i < numbers; ++i) {
      if (!ParseReal(NextToken(line, pos), v[i])) {
        SetErrorDetail(FormatC("linea %lld: se esperaban %d numeros: \"%s\"", count.lines,
                               numbers, Shown(line).c_str()));
        return kErrReadFileData;
      }
    }
    converted.clear();
    if (const int code = convert(v, converted)) {
      if (count.failed++ == 0) {
        count.first_failed = count.lines;
        count.first_code = code;
      }
      converted = "* *";
    }
    // line.substr(pos) keeps the separator before the rest, so "1 2 name" is written as the
    // converted text followed by " name".
    if (!out.Write(converted) || !out.Write(line.substr(pos)) || !out.Write("\n")) {
      return kErrWriteFile;
    }
  }
  if (std::ferror(in)) return kErrReadFileData;
  return kOk;
}

int ConvertPointFile(const std::string& input, const std::string& output, int numbers,
                     const PointConversion& convert) {
  // For "-" nothing is opened and standard input is read directly.
  File opened = input == "-" ? File(nullptr) : OpenForReading(input);
  std::FILE* in = input == "-" ? stdin : opened.get();
  if (!in) {
    SetErrorDetail("no se puede abrir el archivo de puntos \"" + input + "\"");
    return kErrOpenFile;
  }
  LineOutput out;
  if (const int code = out.Open(output)) {
    SetErrorDetail("no se puede crear un archivo en el directorio de \"" + output + "\"");
    return code;
  }
  ConvertCount count;
  // An error here returns without Commit, so out's destructor deletes the temporary file.
  if (const int code = ConvertPointLines(in, out, numbers, convert, count)) return code;
  if (const int code = out.Commit()) {
    SetErrorDetail("salida \"" + output + "\"");
    return code;
  }
  // The output was already committed. The returned code is the first failure's code, and the
  // detail reports how many points failed.
  if (count.failed > 0) {
    SetErrorDetail(FormatC("%lld puntos sin convertir (escritos * *), el primero en la linea %lld",
                           count.failed, count.first_failed));
    return count.first_code;
  }
  return kOk;
}

}  // namespace kel::cli
