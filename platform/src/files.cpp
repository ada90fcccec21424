#include "kel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "kel/errors.h"
#include "kel/paths.h"

namespace kel {

File OpenForReading(std::string_view path, const char* mode) {
  return File(std::fopen(ResolveForReading(path).c_str(), mode));
}

File OpenForWriting(std::string_view path, const char* mode) {
  return File(std::fopen(NativePath(path).c_str(), mode));
}

bool CloseChecked(File& file) {
  if (!file) return true;
  std::FILE* f = file.release();
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && flushed;
}

bool ReadFullyAt(std::FILE* file, void* data, std::size_t bytes, int64_t offset) {
  if (!file) return false;
  const int fd = ::fileno(file);
  auto* out = static_cast<unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, out, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    bytes -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool WriteFully(std::FILE* file, const void* data, std::size_t bytes) {
  if (!file) return false;
  const int fd = ::fileno(file);
  const auto* in = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, in, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    in += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool RemoveFile(std::string_view path) {
  std::error_code ec;
  std::filesystem::remove(NativePath(path), ec);
  return !ec;
}

namespace {
std::mutex written_mutex;
std::vector<std::string> written_files;
}  // namespace

void NoteWritten(std::string_view path) {
  std::lock_guard lock(written_mutex);
  written_files.emplace_back(NativePath(path));
}

std::vector<std::string> TakeWrittenFiles() {
  std::lock_guard lock(written_mutex);
  return std::exchange(written_files, {});
}

OutputFiles::~OutputFiles() { RemoveAll(); }

void OutputFiles::Commit() {
  for (const auto& p : paths_) NoteWritten(p);
  paths_.clear();
}

void OutputFiles::RemoveAll() {
  for (const auto& p : paths_) RemoveFile(p);
  paths_.clear();
}

int WriteFileAtomically(std::string_view path, std::string_view content, int open_error,
                        int write_error) {
  const std::string target = NativePath(path);
  std::string temp = std::string(DirectoryPart(target)) + ".kel-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return open_error;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // mkstemp creates the file readable by its owner only; a header is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ok = ::fchmod(fd, 0666 & ~mask) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return write_error;
  }
  NoteWritten(target);
  return kOk;
}

}  // namespace kel
