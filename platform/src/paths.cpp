/*
 * Splits, normalizes and resolves file paths, and copies text into fixed-size character fields.
 * ResolveForReading turns backslashes into slashes and, when the exact name is absent, falls back
 * to a single case-insensitive match in the same directory. SameFile compares two resolved paths
 * by device and inode. CopyField and FieldText convert between a string_view and a NUL-terminated
 * fixed buffer.
 */
#include "kel/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "kel/errors.h"
#include "kel/text.h"

namespace kel {

// Both '/' and '\\' count as separators; the result is npos when neither appears.
std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

std::string_view DirectoryPart(std::string_view path) {
  const auto pos = LastSeparator(path);
  // The directory part keeps its trailing separator, so "a/b.txt" gives "a/". A name with no
  // separator gives an empty view.
  return pos == std::string_view::npos ? std::string_view{} : path.substr(0, pos + 1);
}

std::string_view FileNamePart(std::string_view path) {
  const auto pos = LastSeparator(path);
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string NativePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::filesystem::path ResolveForReading(std::string_view path) {
  namespace fs = std::filesystem;
  const fs::path exact = NativePath(path);
  std::error_code ec;
  // An existing path, or one with an empty filename such as "dir/", is returned without scanning
  // the directory.
  if (fs::exists(exact, ec) || exact.filename().empty()) return exact;
  const fs::path dir = exact.has_parent_path() ? exact.parent_path() : fs::path(".");
  const std::string wanted = UpperAscii(exact.filename().string());
  fs::path found;
  int matches = 0;
  // A directory that cannot be opened sets ec, so the loop ends with zero matches.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (UpperAscii(it->path().filename().string()) == wanted) {
      found = it->path();
      ++matches;
    }
  }
  // With zero or several matches, such as "Scene2.raw" and "SCENE2.raw", the exact name is kept
  // rather than guessing.
  return matches == 1 ? found : exact;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa {}, sb {};
  if (::stat(ResolveForReading(a).c_str(), &sa) != 0 ||
      ::stat(ResolveForReading(b).c_str(), &sb) != 0) {
    return false;
  }
  // Equal device and inode means one file reached under two names. A name that cannot be stat'ed
  // makes the result false.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CopyField(char* field, std::size_t field_size, std::string_view text) {
  if (field_size == 0) return false;
  // The text plus its terminator must fit: a 4-byte field takes "abc" but refuses "abcd". An
  // embedded NUL is refused because it would cut the text short. On failure the field is left
  // empty rather than holding stale text.
  if (text.size() >= field_size || text.find('\0') != std::string_view::npos) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

int CopyPath(char* field, std::string_view path) {
  return CopyField(field, kPathField, path) ? kOk : kErrFileName;
}

std::string_view FieldText(const char* field, std::size_t field_size) {
  const void* end = std::memchr(field, '\0', field_size);
  // A field with no terminator within field_size is read whole, so the scan never passes its end.
  const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field)
                            : field_size;
  return {field, n};
}

}  // namespace kel
