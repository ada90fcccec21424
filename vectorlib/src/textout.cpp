/*
 * Writes a text file through a temporary created beside the target, which is renamed over the
 * target only when every write, the flush and the close succeed and no cancellation is pending;
 * any failure removes the temporary. Calls go Open, then any number of Printf, then Commit; the
 * destructor discards a file that was never committed. Printf remembers the first failed write,
 * skips the rest and leaves the error for Commit to report. From the first Open until destruction
 * the thread formats with the C locale, so numbers do not follow the user's locale.
 */
#include "textout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <exception>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/progress.h"
#include "kel/paths.h"

namespace kel::vec {

namespace {
// The stream buffer size that Open passes to setvbuf, so most Printf calls do not reach the file
// descriptor.
constexpr std::size_t kBufferBytes = 1u << 20;
}

TextOutput::~TextOutput() {
  Discard();
  // Restores the thread's locale from before the first Open.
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
  // After a successful Commit, temp_ is already empty, so the renamed target is never unlinked
  // here.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetTemporary(temp_);
    temp_.clear();
  }
}

int TextOutput::Open(std::string_view path) {
  Discard();
  target_ = NativePath(path);
  // A path ending in '/' names a directory, not a file.
  if (target_.empty() || target_.back() == '/') return kErrOpenFile;
  const int fd = CreateTemporaryBeside(target_, temp_);
  if (fd < 0) return kErrOpenFile;
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    Discard();
    return kErrOpenFile;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
  // The locale is created only once per object, so previous_ keeps the locale from before the
  // first Open, even when Open is called again.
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
  // The flush comes before fclose so that buffered write errors are reported as write errors,
  // apart from close errors.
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
  // Cancellation is checked after closing but before the rename, so the target is left untouched.
  if (CancelRequested()) {
    Discard();
    return kErrInterrupted;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    Discard();
    return kErrWriteFile;
  }
  ForgetTemporary(temp_);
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
