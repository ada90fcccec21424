// Paths as the system's files name them: "\" and "/" both separate directories on input,
// every path field holds KEL_PATH_MAX characters, and files made on case-insensitive
// systems are still found when they are opened for reading.
#pragma once

#define KEL_PATH_MAX 1024

#ifdef __cplusplus
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kel {

// Size of a path field in a record: KEL_PATH_MAX characters and the terminator.
inline constexpr std::size_t kPathField = KEL_PATH_MAX + 1;

constexpr bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Index of the last "/" or "\", or npos.
std::size_t LastSeparator(std::string_view path);

// Up to and including the last separator ("" when there is none).
std::string_view DirectoryPart(std::string_view path);

// The text after the last separator (the whole path when there is none).
std::string_view FileNamePart(std::string_view path);

// The path with every "\" turned into "/", as the operating system wants it.
std::string NativePath(std::string_view path);

// The file to open for reading: the exact name when it exists, else the single entry of
// its directory whose name matches case-insensitively, else the exact name again (so the
// open fails as it would have).
std::filesystem::path ResolveForReading(std::string_view path);

// True when a and b name the same existing file (same device and inode), each found as
// the loader finds a file (ResolveForReading): "SCENE.IMX" is "scene.imx" when only the
// latter exists.
bool SameFile(std::string_view a, std::string_view b);

// Copies text into a fixed field of `field_size` bytes (terminator included); false when
// it does not fit, and then the field is left empty.
bool CopyField(char* field, std::size_t field_size, std::string_view text);

// Copies a path into a path field: 0, or kErrFileName when it is longer than KEL_PATH_MAX.
int CopyPath(char* field, std::string_view path);

// Length of a NUL-terminated text within a fixed field (never reads past it).
std::string_view FieldText(const char* field, std::size_t field_size);

}  // namespace kel
#endif
