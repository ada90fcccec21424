// The flight file reader on arbitrary text. A flight that reads must write and read back
// to the same text; the first byte picks a photograph, which is then loaded, oriented,
// reported, carried through the collinearity transforms and written back to the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kel/orient.h"
#include "kel/photo.h"
#include "kel/space.h"

namespace {

struct FotDeleter {
  void operator()(FotRecord* f) const { FreeMemFot(f); }
};

std::filesystem::path& WorkDir() {
  static std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                     ("kel-fuzz-fly-" + std::to_string(::getpid()));
  return dir;
}

// The flight file the photograph is loaded from and rewritten to, in a directory of its
// own that is removed when the fuzzer ends.
std::string& FlyPath() {
  static std::string path = [] {
    std::filesystem::create_directories(WorkDir());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkDir(), ec);
    });
    return (WorkDir() / "VUELO.FLY").string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  kel::Flight flight;
  if (kel::ParseFlight(text, flight) == kOk) {
    const std::string written = kel::FormatFlight(flight);
    kel::Flight again;
    if (kel::ParseFlight(written, again) != kOk) std::abort();
    const std::string rewritten = kel::FormatFlight(again);
    kel::Flight third;
    if (kel::ParseFlight(rewritten, third) != kOk || kel::FormatFlight(third) != rewritten) {
      std::abort();
    }
  }

  const std::string& path = FlyPath();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::unique_ptr<FotRecord, FotDeleter> fot(SetMemFot());
  const int strip = 1 + (data[0] >> 6), photo = data[0] & 7;
  if (CargaFot(fot.get(), strip, photo, path.c_str()) != kOk || photo == 0) return 0;
  if (kel::ResectionStart(*fot) == kOk && kel::Resect(*fot, data[0] & 0x38 ? 2 : 0) == kOk) {
    (void)kel::FormatExtReport(*fot);
    double col = 0, row = 0, x = 0, y = 0;
    if (FotToTer(fot.get(), 100, 200, &x, &y, fot->CotaRef) == kOk) {
      (void)TerToFot(fot.get(), x, y, fot->CotaRef, &col, &row);
    }
  }
  SetPunFot(fot.get(), 2, 1, 10.5, 20.25, 0);
  if (SetHfot(fot.get(), path.c_str()) == kOk) {
    std::unique_ptr<FotRecord, FotDeleter> back(SetMemFot());
    if (CargaFot(back.get(), strip, photo, path.c_str()) != kOk) std::abort();
  }
  return 0;
}
