// The copiers' token readers on arbitrary bytes: the input is a DBV text and, after the
// first byte 0xFF, a sample table. Each copier returns a code; what it writes loads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kel/edit.h"
#include "kel/vector.h"

namespace {
std::string g_dir;

void Put(const std::string& path, const uint8_t* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_dbvcopy.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t split = 0;
  while (split < size && data[split] != 0xFF) ++split;
  const std::string in = g_dir + "IN.DBV", smp = g_dir + "IN.SMP", out = g_dir + "OUT.DBV";
  Put(in, data, split);
  Put(smp, data + (split < size ? split + 1 : size), split < size ? size - split - 1 : 0);
  DbvIdToCota(in.c_str(), out.c_str());
  DbvBorraPun(in.c_str(), in.c_str(), out.c_str(), 2);
  for (int column : {1, 2, 5}) DbvSmpToCota(in.c_str(), smp.c_str(), column, out.c_str());
  std::remove(out.c_str());
  return 0;
}
