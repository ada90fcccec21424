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

// Opens (creating or replacing) a file for writing under its exact name. Null on failure.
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

// The paths an operation is writing. Unless Commit() is called, every listed file is
// removed when the owner goes out of scope: a failed or cancelled operation leaves no
// half-written output that looks complete.
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  void Add(std::string path) { paths_.push_back(std::move(path)); }
  void Commit();
  void RemoveAll();

 private:
  std::vector<std::string> paths_;
};

// Writes `content` to a unique temporary file in the target's directory, flushes it and
// renames it over `path`. Returns 0; `open_error` when the temporary file cannot be made,
// `write_error` when writing, flushing or renaming fails. On failure the target is
// untouched and the temporary file removed.
int WriteFileAtomically(std::string_view path, std::string_view content, int open_error,
                        int write_error);

// The files this process has put in place (committed outputs, atomically replaced files),
// in order, so that a front end can list what an operation wrote. TakeWrittenFiles
// returns them and clears the list.
void NoteWritten(std::string_view path);
std::vector<std::string> TakeWrittenFiles();

}  // namespace kel
