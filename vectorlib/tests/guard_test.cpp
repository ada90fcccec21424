// No exception leaves an exported function: a failed allocation anywhere inside one
// becomes code 54. The allocator of this test program can be told to fail the n-th
// allocation from now on; each call below is run with n = 1, 2, … until a run needs
// fewer allocations than that, so every allocation the call makes fails once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>

#include "fixtures.h"
#include "kel/contour.h"
#include "kel/delone.h"
#include "kel/edit.h"
#include "kel/exchange.h"
#include "kel/helmert.h"
#include "kel/fit.h"
#include "kel/refsys.h"
#include "kel/text.h"
#include "kel/triangulate.h"
#include "kel/vocabulary.h"
#include "testsupport.h"

namespace {

long g_countdown = 0;  // > 0: allocations left before the one that fails
bool g_failed = false;

bool FailNow() {
  if (g_countdown <= 0 || --g_countdown > 0) return false;
  g_failed = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (FailNow()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (FailNow()) throw std::bad_alloc();
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a + (size == 0 ? a : 0))) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every form of the global allocation functions, so that new and delete stay paired on
// malloc and free.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return FailNow() ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return operator new(size, align, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace kel::test {
namespace {

namespace fs = std::filesystem;

struct Call {
  const char* what;
  std::function<int()> run;
  int success;                           // the code of a run whose allocations all succeed
  std::initializer_list<int> also = {};  // other codes a failed allocation may give
  const char* output = nullptr;          // the file the call writes, if any
};

// Temporary files of unfinished outputs start with this.
bool HoldsTemporaryFile(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(".kel-", 0) == 0) return true;
  }
  return false;
}

// Runs the call with each of its allocations failing in turn, and returns how many runs
// had an allocation fail. A run either fails with 54 (or a listed code) or completes; its
// output is then the complete file of an undisturbed run or nothing, never a part.
int FailEachAllocation(const Call& call, const fs::path& dir) {
  const fs::path output = call.output ? dir / call.output : fs::path();
  std::string complete;
  if (call.output) {
    fs::remove(output);
    EXPECT_EQ(call.run(), call.success) << "undisturbed";
    complete = ReadFile(output);
  }
  constexpr int kMostAllocations = 20000;
  for (int n = 1; n <= kMostAllocations; ++n) {
    if (call.output) fs::remove(output);
    g_failed = false;
    g_countdown = n;
    int code = -1;
    try {
      code = call.run();
    } catch (...) {
      g_countdown = 0;
      ADD_FAILURE() << "an exception left the call when allocation " << n << " failed";
      return n;
    }
    g_countdown = 0;
    if (call.output) {
      EXPECT_FALSE(HoldsTemporaryFile(dir)) << "allocation " << n;
      if (code == call.success || fs::exists(output)) {
        EXPECT_EQ(ReadFile(output), complete) << "allocation " << n << ", code " << code;
      }
    }
    if (!g_failed) {
      EXPECT_EQ(code, call.success) << "with every allocation served";
      return n - 1;
    }
    // Bookkeeping after the output is in place may fail without failing the call.
    const bool listed = code == kErrBufferMemory || (call.output && code == call.success) ||
                        std::find(call.also.begin(), call.also.end(), code) != call.also.end();
    EXPECT_TRUE(listed) << "allocation " << n << " failed: code " << code;
    if (!listed) return n;
  }
  ADD_FAILURE() << "more than " << kMostAllocations << " allocations";
  return kMostAllocations;
}

TEST(Guards, EveryFailedAllocationGives54) {
  TempDir dir;
  auto at = [&](const char* name) { return dir / name; };
  std::string points = "UTM30N\n0 50\n0 50\n1 1\n";
  int id = 1;
  for (int i = 0; i <= 40; i += 10) {
    for (int j = 0; j <= 40; j += 10) {
      points += FormatC("%d 1\n%d %d %d\n", id++, i + j % 3, j, 100 + (i * j) % 23);
    }
  }
  WriteFile(at("P.DBV"), points + "0 0\n");
  ASSERT_EQ(SetQuiktri(at("P.DBV").c_str(), at("TIN.DBV").c_str(), 0, 0), 0);
  ASSERT_EQ(SetCurFile(at("TIN.DBV").c_str(), at("CUR.DBV").c_str(), 5), 0);
  std::string rec_text = "Sis_Ref : UTM30N\nTipo_coord : PLANAS\nUnidad : METRO\nNpuntos : 6\n";
  for (int i = 0; i < 6; ++i) {
    rec_text += FormatC("%d %d %d %d %d\n", i + 1, i * 10, (i * i) % 7 * 10, i * 20 + 5, (i * i) % 7 * 20 - 3);
  }
  WriteFile(at("PUNTOS.REC"), rec_text);

  Vec vec = LoadDbv(at("P.DBV"));
  std::unique_ptr<DeloneRecord, decltype(&FreeMemDelone)> delone(SetMemDelone(), FreeMemDelone);
  std::unique_ptr<FitRecord, decltype(&FreeMemFit)> fit(SetMemFit(), FreeMemFit);
  std::unique_ptr<RefRecord, decltype(&FreeMemRef)> ref(SetMemRef(), FreeMemRef);
  std::unique_ptr<ListRecord, decltype(&FreeMemList)> list(SetMemList(), FreeMemList);
  ASSERT_EQ(CargaDelone(delone.get(), vec.get()), 0);
  ASSERT_EQ(CargaFit(fit.get(), at("PUNTOS.REC").c_str(), 1), 0);
  char geo_ed50[] = "GEO_ED50", ed50_lcc1[] = "ED50_LCC1";
  ASSERT_EQ(VectoDxf(at("CUR.DBV").c_str(), at("CUR.DXF").c_str(), 1), 0);
  HelmRecord helm{};
  helm.X0 = 10;
  helm.Kappa = 30;

  // Paths made here: the calls below allocate nothing of their own.
  const std::string p_dbv = at("P.DBV"), out_dbv = at("OUT.DBV"), tin_dbv = at("TIN.DBV");
  const std::string cur_dbv = at("CUR.DBV"), rec = at("PUNTOS.REC");
  const std::string cur_dxf = at("CUR.DXF"), out_dxf = at("OUT.DXF"), out_x = at("OUT.X");
  const std::string out_rec = at("OUT.REC"), out_txt = at("OUT.TXT");
  // A file whose stream buffer could not be allocated reads as one that cannot be opened.
  const Call calls[] = {
      {"CargaVec", [&] { return CargaVec(vec.get(), p_dbv.c_str()); }, 0},
      {"GrabaVec", [&] { return GrabaVec(vec.get(), out_dbv.c_str()); }, 0, {}, "OUT.DBV"},
      {"SetDbvforTri",
       [&] {
         return SetDbvforTri(p_dbv.c_str(), out_dbv.c_str(), 5, 10000, -100, 1000,
                             nullptr, nullptr, nullptr);
       },
       0, {}, "OUT.DBV"},
      {"SetQuiktri", [&] { return SetQuiktri(p_dbv.c_str(), out_dbv.c_str(), 1, 0); }, 0, {},
       "OUT.DBV"},
      {"SetCurFile", [&] { return SetCurFile(tin_dbv.c_str(), out_dbv.c_str(), 5); }, 0, {},
       "OUT.DBV"},
      {"DbvBlend", [&] { return DbvBlend(0.25, cur_dbv.c_str(), out_dbv.c_str()); }, 0, {},
       "OUT.DBV"},
      {"SetTrian", [&] { return SetTrian(delone.get(), 1000); }, 0},
      {"PrintDelone", [&] { return PrintDelone(delone.get(), vec.get(), out_dbv.c_str()); }, 0,
       {}, "OUT.DBV"},
      {"CargaFit", [&] { return CargaFit(fit.get(), rec.c_str(), 1); }, 0,
       {kErrOpenRecFile}},
      {"Fileadjustlib", [&] { return Fileadjustlib(fit.get()); }, 0, {}, "PUNTOS.FIT"},
      {"CargaRef", [&] { return CargaRef(ref.get(), geo_ed50); }, 0, {kErrOpenFile}},
      {"NomRefOk", [&] { return NomRefOk(ed50_lcc1); }, 0, {kErrOpenFile}},
      {"GetListRef", [&] { return GetListRef(list.get()); }, 0, {kErrOpenFile}},
      {"DbvIdToCota", [&] { return DbvIdToCota(cur_dbv.c_str(), out_dbv.c_str()); }, 0, {},
       "OUT.DBV"},
      {"DbvBorraPun", [&] { return DbvBorraPun(p_dbv.c_str(), p_dbv.c_str(), out_dbv.c_str(), 1); },
       0, {}, "OUT.DBV"},
      {"VectoDxf", [&] { return VectoDxf(cur_dbv.c_str(), out_dxf.c_str(), 1); }, 0, {}, "OUT.DXF"},
      {"DxftoVec", [&] { return DxftoVec(cur_dxf.c_str(), out_dbv.c_str()); }, 0, {}, "OUT.DBV"},
      {"DbvToXfile", [&] { return DbvToXfile(p_dbv.c_str(), out_x.c_str(), 1.0); }, 0, {}, "OUT.X"},
      {"DbvtoRec", [&] { return DbvtoRec(p_dbv.c_str(), p_dbv.c_str(), out_rec.c_str()); }, 0, {},
       "OUT.REC"},
      {"TraiVecHelm", [&] { return TraiVecHelm(&helm, p_dbv.c_str(), out_dbv.c_str(), 0); }, 0, {},
       "OUT.DBV"},
      {"FileInfoPlaFit",
       [&] {
         PlanoRecord plane{};
         return FileInfoPlaFit(p_dbv.c_str(), out_txt.c_str(), &plane);
       },
       // The report is created empty first; the list of written files may fail after it.
       0, {kOk}},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    EXPECT_GT(FailEachAllocation(call, dir.path()), 0) << "the call allocates nothing: no test";
  }
}

}  // namespace
}  // namespace kel::test
