// The sample-table reader through LoadSmp on arbitrary bytes: a table that loads gives a
// record whose counts, limits and class sizes agree; a table that does not load leaves
// the record empty. The class statistics of whatever loaded must not crash either.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kel/cluster.h"
#include "kel/errors.h"

namespace {

std::string g_dir;

void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

void CheckConsistent(const SmpRecord& s) {
  if (!s.loaded || s.sample_count < 0 || s.value_count < 0 || s.value_count > KEL_SMP_MAX_VALUES ||
      s.class_count < 0 || s.class_count > KEL_SMP_MAX_CLASSES) {
    std::abort();
  }
  int32_t sizes[KEL_SMP_MAX_CLASSES] = {};
  for (int32_t r = 0; r < s.sample_count; ++r) {
    const int32_t c = s.sample_classes[r];
    if (c >= 1 && c <= s.class_count) ++sizes[c - 1];
    for (int32_t j = 0; j < s.value_count; ++j) {
      volatile float v = s.sample_values[r * s.value_count + j];  // every value is there
      (void)v;
    }
  }
  for (int k = 0; k < KEL_SMP_MAX_CLASSES; ++k) {
    if (sizes[k] != s.class_sizes[k]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_smp.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = g_dir + "IN.SMP";
  WriteBytes(in, data, size);
  SmpRecord* smp = IniSmp();
  if (!smp) std::abort();
  const int code = LoadSmp(smp, in.c_str());
  if (code == kOk) {
    CheckConsistent(*smp);
    const int stats = CalcStatSmp(smp);
    if (stats != kOk && stats != kErrRange && stats != kErrSingularMatrix &&
        stats != kErrCharacteristicsNumber) {
      std::abort();
    }
  } else {
    if (code != kErrReadFileData && code != kErrTooManyClasses && code != kErrCharacteristicsNumber &&
        code != kErrSmpMemory && code != kErrBufferMemory) {
      std::abort();
    }
    if (smp->loaded || smp->sample_values || smp->sample_ids || smp->sample_count) std::abort();
  }
  FreeMemSmp(smp);
  return 0;
}
