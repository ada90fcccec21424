// The DBV reader alone on arbitrary bytes, fast enough for long runs: a file that loads
// gives a record whose counters, kinds and first-vertex indices agree with each other; a
// file that does not load leaves the record it was loaded into exactly as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kel/vector.h"

namespace {

std::string g_dir;
VecRecord* g_known = nullptr;  // a small record loaded once, the target of every failed load

void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

void CheckConsistent(const VecRecord& v) {
  if (v.NumEnt == 0) std::abort();
  uint32_t points = 0, lines = 0, polygons = 0;
  uint64_t next = 0;
  for (uint32_t e = 0; e < v.NumEnt; ++e) {
    if (v.IniEnt[e] != next) std::abort();
    next += v.NumPunEnt[e];
    switch (v.Tipo[e]) {
      case kTipoPunto: ++points; break;
      case kTipoLinea: ++lines; break;
      case kTipoPoligono: ++polygons; break;
      default: std::abort();
    }
    if (v.NumPunEnt[e] <= 1 && v.Tipo[e] != kTipoPunto) std::abort();
  }
  if (next != v.NumCoor) std::abort();
  if (static_cast<int32_t>(points) != v.NumPun || static_cast<int32_t>(lines) != v.NumLin ||
      polygons != v.NumPol) {
    std::abort();
  }
  if (std::memchr(v.SisRef, '\0', sizeof v.SisRef) == nullptr || v.SisRef[0] == '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_dbvread.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  const char known[] = "UTM30N\n0 10\n0 10\n1 1\n7 1\n1 2 3\n9 2\n0 0 0\n5 5 5\n0 0\n";
  WriteBytes(g_dir + "KNOWN.DBV", known, sizeof known - 1);
  g_known = SetMemVec();
  if (CargaVec(g_known, (g_dir + "KNOWN.DBV").c_str()) != kOk) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = g_dir + "IN.DBV";
  WriteBytes(in, data, size);
  VecRecord* vec = SetMemVec();
  const int code = CargaVec(vec, in.c_str());
  if (code == kOk) {
    CheckConsistent(*vec);
  } else {
    if (code != kErrReadFileData && code != kErrBufferMemory) std::abort();
    // The failed load must not have touched the record holding the known file.
    const double* x = g_known->X;
    if (CargaVec(g_known, in.c_str()) != code || g_known->X != x || g_known->NumEnt != 2 ||
        g_known->NumCoor != 3 || std::strcmp(g_known->SisRef, "UTM30N") != 0) {
      std::abort();
    }
  }
  DeleteVec(vec);
  return 0;
}
