// The line-to-grid model reads DBV text itself: on arbitrary bytes it must return a
// code, never crash or hang, and what it writes must load as an image. The cell size
// comes from the first input byte, so small and large grids are both reached.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kel/image.h"
#include "kel/surface.h"

namespace {
std::string g_dir;

// Grids beyond a million cells are skipped: the model holds its grid in memory, and the
// reading is what is under test.
bool SmallGrid(const uint8_t* data, size_t size, double res) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string word;
  double min_x, max_x, min_y, max_y;
  if (!(in >> word >> min_x >> max_x >> min_y >> max_y)) return true;
  const double cells = (std::fabs(max_x - min_x) / res + 2) * (std::fabs(max_y - min_y) / res + 2);
  return std::isfinite(cells) && cells < 1e6;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_linegrid.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const double res = 0.25 * (1 + data[0] % 64);
  if (!SmallGrid(data + 1, size - 1, res)) return 0;
  const std::string in = g_dir + "IN.DBV", header = g_dir + "OUT.IMX";
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  } else {
    std::abort();
  }
  const int code = DbvToRawMod(nullptr, in.c_str(), header.c_str(), res, -1.0f);
  if (code == kOk) {
    ImgRecord* img = SetMemImg();
    if (CargaImg(img, header.c_str()) != kOk) std::abort();
    DescargaImg(img);
    FreeMemImg(img);
  }
  std::remove(header.c_str());
  std::remove((g_dir + "OUT.RAW").c_str());
  return 0;
}
