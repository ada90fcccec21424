// The file-name rule and the band-file prefix.
#include <cstring>
#include <string_view>

#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

// The 12 is the whole file name: an 8-character base, the dot and a 3-letter extension.
constexpr std::size_t kFileNameMax = 12;  // 8-character base, ".", 3-letter extension
// "/.IMX" is exactly five characters: a separator, the dot and the extension.
constexpr std::size_t kMinPath = 5;

// The rule's checks in their order; every failure is the same code 15.
int CheckFileName(const char* path_text, std::string_view extension) {
  if (!path_text) return kErrFileName;
  const std::string_view path(path_text);
  // The length check comes first so that the fixed offsets size()-3 and size()-4 below stay inside
  // the string.
  if (path.size() < kMinPath || path.size() > KEL_PATH_MAX) return kErrFileName;
  if (extension.size() != 3) return kErrFileName;
  if (path.find('.') == std::string_view::npos) return kErrFileName;
  // Both sides are upper-cased, so "a.imx" matches "IMX".
  if (UpperAscii(path.substr(path.size() - 3)) != UpperAscii(extension)) return kErrFileName;
  if (path[path.size() - 4] != '.') return kErrFileName;
  // A path with no separator fails, so a bare file name is rejected.
  if (LastSeparator(path) == std::string_view::npos) return kErrFileName;
  if (FileNamePart(path).size() > kFileNameMax) return kErrFileName;
  return kOk;
}

}  // namespace
}  // namespace kel

using namespace kel;

extern "C" int NomOk(const char* path) {
  return Guarded([&] { return CheckFileName(path, "IMX"); });
}
extern "C" int NomRecOk(const char* path) {
  return Guarded([&] { return CheckFileName(path, "REC"); });
}

extern "C" int NomExtOk(const char* path, const char* extension) {
  // Tested before the call because building a std::string_view from a null pointer is undefined.
  if (!extension) return kErrFileName;
  return Guarded([&] { return CheckFileName(path, extension); });
}

extern "C" int SetFilRef(const char* path, ListRecord* list) {
  return Guarded([&]() -> int {
    if (const int code = CheckFileName(path, "REF")) return code;
    if (!list) return kErrFileName;
    // The name check has already passed, so a rejected path leaves the record untouched.
    list->ref_path = list->ref_path_text;
    return CopyPath(list->ref_path_text, path);
  });
}

// prefix is emptied before any other check, so every failure leaves an empty prefix.
extern "C" int ExtPrefi(const char* path_text, char* prefix) {
  if (!prefix) return kErrFileName;
  prefix[0] = '\0';
  if (!path_text) return kErrFileName;
  const std::string_view path(path_text);
  if (path.size() > KEL_PATH_MAX) return kErrFileName;
  const std::string_view directory = DirectoryPart(path);
  const std::string_view name = FileNamePart(path);
  std::string_view result;
  // A name of up to 11 characters loses its last four: "/d/ABC.IMX" gives "/d/ABC". A longer name
  // keeps only the directory plus seven characters: "/d/ABCDEFGH.IMX" gives "/d/ABCDEFG".
  if (name.size() <= kFileNameMax - 1) {
    // Drop the "." and the extension; a name shorter than that leaves the directory.
    result = path.substr(0, directory.size() + (name.size() > 4 ? name.size() - 4 : 0));
  } else {
    result = path.substr(0, directory.size() + 7);
  }
  // The result is never longer than the path, which is at most KEL_PATH_MAX, so it fits the
  // caller's KEL_PATH_MAX + 1 bytes together with the terminator.
  std::memcpy(prefix, result.data(), result.size());
  prefix[result.size()] = '\0';
  return kOk;
}
