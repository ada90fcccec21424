// Entry point of gdal_KELIMX.so: GDAL's plugin loader calls GDALRegister_KELIMX, which
// registers both drivers of the plugin.
#include <filesystem>
#include <system_error>

#include "cpl_error.h"
#include "drivers.h"
#include "kel/errors.h"

namespace kel::gdal {

// If `absolute` fails, the name is returned unchanged. Otherwise "." and ".." are folded:
// "a/./b/../c.IMX" from /w gives /w/a/c.IMX.
std::string AbsolutePath(const char* name) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  return ec ? std::string(name) : absolute.lexically_normal().string();
}

// Taking the detail empties it, so it is not reported twice. Failures use `CPLE_OpenFailed` and
// warnings `CPLE_AppDefined`.
void ReportKelError(CPLErr level, int code, const std::string& file) {
  const std::string detail = TakeErrorDetail();
  const std::string message = ErrorText(code);
  CPLError(level, level == CE_Failure ? CPLE_OpenFailed : CPLE_AppDefined, "%s: %s (KEL %d)%s%s",
           file.c_str(), message.c_str(), code, detail.empty() ? "" : ": ", detail.c_str());
}

}  // namespace kel::gdal

extern "C" __attribute__((visibility("default"))) void GDALRegister_KELIMX() {
  // Skips registration when the running GDAL differs from the one built against.
  if (!GDAL_CHECK_VERSION("KELIMX")) return;
  kel::gdal::RegisterImxDriver();
  kel::gdal::RegisterDbvDriver();
}
