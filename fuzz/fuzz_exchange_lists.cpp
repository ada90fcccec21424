// The X-Y-Z list reader and the IDRISI ".vec" reader on arbitrary bytes: each returns a
// code, and what they write loads as a DBV.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kel/exchange.h"
#include "kel/vector.h"

namespace {
std::string g_dir;

void Put(const std::string& path, const uint8_t* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void MustLoad(const std::string& path) {
  VecRecord* vec = SetMemVec();
  const int code = CargaVec(vec, path.c_str());
  DeleteVec(vec);
  // A list of entities without vertices only may read as an empty file.
  if (code != 0 && code != 52) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_lists.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xyz = g_dir + "IN.TXT", dbv = g_dir + "OUT.DBV";
  Put(xyz, data, size);
  if (XyztoDbv(xyz.c_str(), dbv.c_str()) == 0) MustLoad(dbv);
  std::remove(dbv.c_str());

  const std::string vec = g_dir + "IN.vec", dvc = g_dir + "IN.dvc", back = g_dir + "IN.dbv";
  Put(vec, data, size);
  if (DvctoDbv(dvc.c_str()) == 0) MustLoad(back);
  std::remove(back.c_str());
  return 0;
}
