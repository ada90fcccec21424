// Files owned from the line that opens them, outputs that vanish when the operation that
// writes them fails or is cancelled, and text files replaced only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing file for reading, finding it case-insensitively when the exact name
// is missing. Null on failure.
File OpenForReading(std::string_view path, const char* mode = "rb");

// Opens (creating or replacing) a file for writing under its exact name, in place; never
// through a symbolic link planted under that name. Null on failure.
File OpenForWriting(std::string_view path, const char* mode = "wb");

// Closes a file and reports whether everything written reached it.
bool CloseChecked(File& file);

// Reads exactly `bytes` at the 64-bit `offset` with one unbuffered read where possible
// (the file's position and buffer are left alone); false on a short read or an error.
bool ReadFullyAt(std::FILE* file, void* data, std::size_t bytes, int64_t offset);

// Writes exactly `bytes` unbuffered at the file's current end of writing; false when the
// file takes fewer. Do not mix with buffered writes to the same file.
bool WriteFully(std::FILE* file, const void* data, std::size_t bytes);

// Removes a file; true when it is gone afterwards (also when it never existed).
bool RemoveFile(std::string_view path);

// The outputs of one operation, as one all-or-nothing set.
//
// Every output is written under a hidden temporary name (".kel-XXXXXX") in its target's
// directory, created exclusively, so that nothing planted under the target's name (a link,
// another image's band) is ever opened for writing. Commit() puts the whole set in place:
// the old headers are removed first, then every other file is renamed over its target,
// then the stale files of the replaced images are removed, then the new headers are
// renamed into place. At every instant the directory holds the old result, the new one or
// no header at all, never a header over foreign bytes. Unless Commit() succeeds, every
// temporary is removed when the owner goes out of scope and the old result stays as it was.
//
// An image header is also locked for the whole run (LockHeader): a second writer of the
// same header, in this process or another, waits until the first has committed or failed,
// so the later commit wins whole.
class OutputFiles {
 public:
  OutputFiles();
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Takes the advisory lock of an output header (case-insensitive: "X.IMX" and "x.imx" share
  // it), waiting while another writer holds it. 0; 66 when a cancel is requested while
  // waiting; 25 when the lock cannot be made (the directory is missing or read-only).
  [[nodiscard]] int LockHeader(std::string_view header_path);

  // Adds `path` to the set and opens a fresh temporary that stands for it; null when the
  // temporary cannot be made (the caller returns its open error).
  [[nodiscard]] File Create(std::string_view path, const char* mode = "wb");

  // The same, for callers that write by name: returns the temporary's path ("" on failure).
  [[nodiscard]] std::string Add(std::string_view path);

  // An image header: committed after everything else, the old one removed before anything
  // is replaced.
  [[nodiscard]] std::string AddHeader(std::string_view path);

  // A file of the image being replaced that the new set does not replace (a band the new
  // image no longer has): removed at commit, before the new header appears.
  void RemoveOnCommit(std::string_view path);

  // Puts the set in place. 0; 66 when a cancel was requested (nothing is replaced); 70 when
  // a file cannot be put in place (the temporaries are removed).
  [[nodiscard]] int Commit();

  // Removes every temporary now and forgets the set.
  void RemoveAll();

 private:
  struct Entry;
  struct HeaderLock;
  std::vector<Entry> entries_;
  std::vector<std::string> stale_;
  std::vector<std::unique_ptr<HeaderLock>> locks_;
};

// Makes an empty temporary file beside `target` (same directory), readable as an ordinary
// output, and remembers it so that RemoveTemporariesNow() can remove it. Returns its
// descriptor (-1 on failure) and sets `temp_path`.
int CreateTemporaryBeside(std::string_view target, std::string& temp_path);

// Forgets a temporary made by CreateTemporaryBeside (after it was renamed or removed).
void ForgetTemporary(std::string_view temp_path);

// Removes every temporary (and header lock file) still remembered. Safe to call from a
// signal handler.
void RemoveTemporariesNow() noexcept;

// Writes `content` to a unique temporary file in the target's directory, flushes it and
// renames it over `path`. Returns 0; `open_error` when the temporary file cannot be made,
// `write_error` when writing, flushing or renaming fails. On failure the target is
// untouched and the temporary file removed.
int WriteFileAtomically(std::string_view path, std::string_view content, int open_error,
                        int write_error);

// The files this process has put in place (committed outputs, atomically replaced files),
// in order, so that a front end can list what an operation wrote. TakeWrittenFiles
// returns them and clears the list.
void NoteWritten(std::string_view path) noexcept;
std::vector<std::string> TakeWrittenFiles();

}  // namespace kel
