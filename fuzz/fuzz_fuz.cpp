// The FUZ membership reader through CalcStatFuz on arbitrary bytes, against one small
// table loaded once: any input gives a code, and statistics only from a file that fits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kel/cluster.h"
#include "kel/errors.h"

namespace {

// The work folder and one loaded table serve every input, so each call must leave the table fit
// for the next.
std::string g_dir;
SmpRecord* g_table = nullptr;

// Aborts on any open, write or close failure, so a run never goes on with a partly written input;
// empty data gives an empty file.
void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_fuz.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  const char table[] =
      "MODA TM\n 5 20.00\n6 1 2\n1 0 1\n2 1 1\n3 2 1\n4 10 2\n5 12 2\n6 15 2\n";
  WriteBytes(g_dir + "T.SMP", table, sizeof table - 1);
  g_table = IniSmp();
  if (!g_table || LoadSmp(g_table, (g_dir + "T.SMP").c_str()) != kOk) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = g_dir + "IN.fuz";
  WriteBytes(in, data, size);
  // Every input runs on the same table, so a success here sets stats_done that a later failed call
  // must clear.
  const int code = CalcStatFuz(g_table, in.c_str());
  if (code == kOk) {
    // A success must leave stats_done at 2 and both determinants positive; the negated test also
    // rejects NaN.
    if (g_table->stats_done != 2 || !(g_table->determinants[1] > 0) || !(g_table->determinants[2] > 0)) {
      std::abort();
    }
  } else if (code != kErrReadFileData && code != kErrSingularMatrix && code != kErrBufferMemory) {
    std::abort();
  } else if (g_table->stats_done != 0) {
    std::abort();
  }
  return 0;
}
