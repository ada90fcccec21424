#include "kel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <system_error>

#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/text.h"

namespace kel {

File OpenForReading(std::string_view path, const char* mode) {
  return File(std::fopen(ResolveForReading(path).c_str(), mode));
}

File OpenForWriting(std::string_view path, const char* mode) {
  // fopen's "w" and "a" modes, opened without following a link under the name.
  const std::string_view m(mode);
  const bool update = m.find('+') != std::string_view::npos;
  int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  flags |= m.starts_with('a') ? O_APPEND : O_TRUNC;
  const int fd = ::open(NativePath(path).c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  File file(::fdopen(fd, mode));
  if (!file) ::close(fd);
  return file;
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

// Temporaries still alive, in slots that a signal handler can walk without locking or
// allocating: a slot is claimed, its path written, then it is marked ready.
constexpr int kTempSlots = 256;
constexpr std::size_t kTempPathBytes = KEL_PATH_MAX + 64;
struct TempSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};
  char path[kTempPathBytes];
};
TempSlot temp_slots[kTempSlots];

void RememberTemporary(const std::string& path) {
  if (path.size() >= kTempPathBytes) return;
  for (auto& slot : temp_slots) {
    bool expected = false;
    if (slot.claimed.compare_exchange_strong(expected, true)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.ready.store(true);
      return;
    }
  }
}

mode_t OrdinaryFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int CreateTemporaryBeside(std::string_view target, std::string& temp_path) {
  temp_path = std::string(DirectoryPart(NativePath(target))) + ".kel-XXXXXX";
  const int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) {
    temp_path.clear();
    return -1;
  }
  // mkstemp makes the file readable by its owner only; an output is an ordinary file.
  ::fchmod(fd, OrdinaryFileMode());
  RememberTemporary(temp_path);
  return fd;
}

void ForgetTemporary(std::string_view temp_path) {
  for (auto& slot : temp_slots) {
    if (slot.ready.load() && temp_path == slot.path) {
      slot.ready.store(false);
      slot.claimed.store(false);
      return;
    }
  }
}

void RemoveTemporariesNow() noexcept {
  for (auto& slot : temp_slots) {
    if (slot.ready.load()) ::unlink(slot.path);
  }
}

void NoteWritten(std::string_view path) noexcept {
  // The list only informs; a file already in place is never reported as failed for it.
  try {
    std::lock_guard lock(written_mutex);
    written_files.emplace_back(NativePath(path));
  } catch (...) {
  }
}

std::vector<std::string> TakeWrittenFiles() {
  std::lock_guard lock(written_mutex);
  return std::exchange(written_files, {});
}

// ---------------------------------------------------------------------------------------
// The lock of an output header: a hidden file ".NAME.lock" beside it (NAME upper-cased, so
// that names differing only in case share it), held with flock. The holder removes the file
// when it is done; a waiter that obtains the lock of a file already removed tries again.

struct OutputFiles::HeaderLock {
  std::string path;
  int fd = -1;
  ~HeaderLock() {
    if (fd >= 0) {
      ::unlink(path.c_str());
      ForgetTemporary(path);
      ::close(fd);
    }
  }
};

namespace {

// flock belongs to the open file, not the process: two operations of one program that
// write the same header wait for each other as two programs do.
constexpr auto kLockPoll = std::chrono::milliseconds(50);

bool SameInode(int fd, const std::string& path) {
  struct stat by_fd {}, by_name {};
  if (::fstat(fd, &by_fd) != 0 || ::stat(path.c_str(), &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace

struct OutputFiles::Entry {
  std::string target;
  std::string temp;
  bool header = false;
};

OutputFiles::OutputFiles() = default;

OutputFiles::~OutputFiles() { RemoveAll(); }

int OutputFiles::LockHeader(std::string_view header_path) {
  const std::string native = NativePath(header_path);
  auto lock = std::make_unique<HeaderLock>();
  lock->path = std::string(DirectoryPart(native)) + "." + UpperAscii(FileNamePart(native)) + ".lock";
  for (;;) {
    const int fd = ::open(lock->path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return kErrOpenBandWrite;
    bool held = false;
    while (!held) {
      held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (held) break;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        ::close(fd);
        return kErrOpenBandWrite;
      }
      if (CancelRequested()) {
        ::close(fd);
        return kErrInterrupted;
      }
      std::this_thread::sleep_for(kLockPoll);
    }
    if (SameInode(fd, lock->path)) {
      // Listed with the temporaries, so that a process ended by a second signal leaves no
      // lock file behind either.
      RememberTemporary(lock->path);
      lock->fd = fd;
      locks_.push_back(std::move(lock));
      return kOk;
    }
    ::close(fd);  // the previous holder removed the file it locked: lock the new one
  }
}

File OutputFiles::Create(std::string_view path, const char* mode) {
  std::string temp;
  const int fd = CreateTemporaryBeside(path, temp);
  if (fd < 0) return nullptr;
  File file(::fdopen(fd, mode));
  if (!file) ::close(fd);
  entries_.push_back({NativePath(path), std::move(temp), false});
  return file;
}

std::string OutputFiles::Add(std::string_view path) {
  std::string temp;
  const int fd = CreateTemporaryBeside(path, temp);
  if (fd < 0) return {};
  ::close(fd);
  entries_.push_back({NativePath(path), temp, false});
  return temp;
}

std::string OutputFiles::AddHeader(std::string_view path) {
  std::string temp = Add(path);
  if (!temp.empty()) entries_.back().header = true;
  return temp;
}

void OutputFiles::RemoveOnCommit(std::string_view path) { stale_.push_back(NativePath(path)); }

int OutputFiles::Commit() {
  if (CancelRequested()) {
    RemoveAll();
    return kErrInterrupted;
  }
  for (const auto& e : entries_) {
    if (e.header) ::unlink(e.target.c_str());
  }
  for (const int pass : {0, 1}) {
    for (auto& e : entries_) {
      if (e.header != (pass == 1) || e.temp.empty()) continue;
      if (std::rename(e.temp.c_str(), e.target.c_str()) != 0) {
        RemoveAll();
        return kErrWriteFile;
      }
      ForgetTemporary(e.temp);
      e.temp.clear();
    }
    if (pass == 0) {
      for (const auto& path : stale_) ::unlink(path.c_str());
    }
  }
  for (const auto& e : entries_) NoteWritten(e.target);
  entries_.clear();
  stale_.clear();
  locks_.clear();
  return kOk;
}

void OutputFiles::RemoveAll() {
  for (const auto& e : entries_) {
    if (e.temp.empty()) continue;
    ::unlink(e.temp.c_str());
    ForgetTemporary(e.temp);
  }
  entries_.clear();
  stale_.clear();
  locks_.clear();
}

int WriteFileAtomically(std::string_view path, std::string_view content, int open_error,
                        int write_error) {
  const std::string target = NativePath(path);
  std::string temp;
  const int fd = CreateTemporaryBeside(target, temp);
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
  ok = ::close(fd) == 0 && ok;
  ok = ok && !CancelRequested() && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  ForgetTemporary(temp);
  if (!ok) return CancelRequested() ? kErrInterrupted : write_error;
  NoteWritten(target);
  return kOk;
}

}  // namespace kel
