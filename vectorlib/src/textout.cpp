#include "textout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <exception>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"

namespace kel::vec {

namespace {
constexpr std::size_t kBufferBytes = 1u << 20;
}

TextOutput::~TextOutput() {
  Discard();
  if (c_locale_) {
    uselocale(previous_);
    freelocale(c_locale_);
  }
}

void TextOutput::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

int TextOutput::Open(std::string_view path) {
  Discard();
  target_ = NativePath(path);
  if (target_.empty() || target_.back() == '/') return kErrOpenFile;
  temp_ = std::string(DirectoryPart(target_)) + ".kel-XXXXXX";
  const int fd = ::mkstemp(temp_.data());
  if (fd < 0) {
    temp_.clear();
    return kErrOpenFile;
  }
  // mkstemp makes the file readable by its owner only; an output is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    Discard();
    return kErrOpenFile;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
  if (!c_locale_) {
    c_locale_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c_locale_) previous_ = uselocale(c_locale_);
  }
  failed_ = false;
  return kOk;
}

void TextOutput::Printf(const char* format, ...) {
  if (!file_ || failed_) return;
  std::va_list args;
  va_start(args, format);
  if (std::vfprintf(file_, format, args) < 0) failed_ = true;
  va_end(args);
}

int TextOutput::Commit() {
  if (!file_) return kErrWriteFile;
  if (failed_ || std::fflush(file_) != 0 || std::ferror(file_)) {
    Discard();
    return kErrWriteFile;
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) {
    Discard();
    return kErrCloseFile;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    Discard();
    return kErrWriteFile;
  }
  temp_.clear();
  // The file is in place: a list of written files that could not grow must not turn a
  // complete output into a failure.
  try {
    NoteWritten(target_);
  } catch (const std::exception&) {
  }
  return kOk;
}

}  // namespace kel::vec
