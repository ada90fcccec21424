/*
 * Picks the reference file: a non-empty KEL_REF_FILE wins, then the installed copy if it exists,
 * otherwise the source-tree path.
 */
#include "kel/settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kel {

std::string RefFilePath() {
  if (const char* env = std::getenv("KEL_REF_FILE"); env && *env) return env;
  std::error_code ec;
  const std::filesystem::path installed = KEL_INSTALLED_REF_FILE;
  if (std::filesystem::exists(installed, ec)) return installed.string();
  return KEL_SOURCE_REF_FILE;
}

}  // namespace kel
