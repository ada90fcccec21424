// The DBV reader on arbitrary bytes. A file that loads must write and load back to the
// same bytes; the triangulation, contouring and smoothing that start from such a file
// must return a code, never crash or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kel/contour.h"
#include "kel/triangulate.h"
#include "kel/vector.h"

namespace {

std::string g_dir;

std::string Slurp(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_dbv.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = g_dir + "IN.DBV", out = g_dir + "OUT.DBV", again = g_dir + "AGAIN.DBV";
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    std::abort();
  }
  VecRecord* vec = SetMemVec();
  if (CargaVec(vec, in.c_str()) == kOk) {
    if (vec->NumPun + vec->NumLin + static_cast<int32_t>(vec->NumPol) != static_cast<int32_t>(vec->NumEnt)) std::abort();
    if (GrabaVec(vec, out.c_str()) != kOk) std::abort();
    VecRecord* back = SetMemVec();
    // A record whose entities all carry identifier 0 and no vertices writes an empty list.
    if (CargaVec(back, out.c_str()) == kOk) {
      if (GrabaVec(back, again.c_str()) != kOk || Slurp(out) != Slurp(again)) std::abort();
    }
    DeleteVec(back);
    if (vec->NumCoor <= 2000) {
      SetQuiktri(in.c_str(), (g_dir + "TIN.DBV").c_str(), 0, 0);
      SetQuiktri(in.c_str(), (g_dir + "EDGES.DBV").c_str(), 1, 0);
    }
    DbvBlend(0.5, in.c_str(), (g_dir + "BLEND.DBV").c_str());
  }
  DeleteVec(vec);
  SetCurFile(in.c_str(), (g_dir + "CURVES.DBV").c_str(), 10);
  return 0;
}
