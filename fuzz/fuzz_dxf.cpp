// The DXF reader on arbitrary bytes, through its three conversions: each returns a code,
// and a DBV written from a drawing loads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kel/exchange.h"
#include "kel/vector.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_dxf.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = g_dir + "IN.DXF", out = g_dir + "OUT.DBV", list = g_dir + "OUT.TXT";
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (DxftoVec(in.c_str(), out.c_str()) == 0) {
    VecRecord* vec = SetMemVec();
    const int code = CargaVec(vec, out.c_str());
    // Only an empty drawing (no entity) writes a DBV that does not load.
    if (code != 0 && code != 52) std::abort();
    DeleteVec(vec);
  }
  DxftoVecPun(in.c_str(), out.c_str());
  DxftoIdXYZ(in.c_str(), list.c_str());
  std::remove(out.c_str());
  std::remove(list.c_str());
  return 0;
}
