// No exported function lets an exception out: an allocation that cannot be satisfied
// becomes code 54. This test program replaces the global allocator with one that refuses
// any single request above a limit, as a machine with little memory would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "fixtures.h"
#include "kel/arith.h"
#include "kel/enhance.h"
#include "kel/errors.h"
#include "kel/filters.h"

namespace {
std::atomic<std::size_t> allocation_limit{static_cast<std::size_t>(-1)};

void* Allocate(std::size_t bytes) {
  if (bytes > allocation_limit.load()) throw std::bad_alloc();
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kel::test {
namespace {

// The widest image a header can describe: 2147483647 x 1 BYTE, its band a sparse file.
std::string WidestImage(const TempDir& dir) {
  const ImageSpec shape{.columns = 2147483647, .rows = 1};
  const std::string header = dir / "WIDE.IMX";
  WriteFile(header, HeaderText({.name = "WIDE", .columns = shape.columns, .rows = 1}));
  WriteFile(dir / "WIDE1.RAW", "");
  std::filesystem::resize_file(dir / "WIDE1.RAW", 2147483647);
  return header;
}

class LimitedMemory : public ::testing::Test {
 protected:
  void SetUp() override { allocation_limit = 64u << 20; }
  void TearDown() override { allocation_limit = static_cast<std::size_t>(-1); }
};

TEST_F(LimitedMemory, OperationsOnTheWidestImageReturn54) {
  TempDir dir;
  Img img = Load(WidestImage(dir));
  MaskRecord mask{};
  const int32_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  CargaMask(&mask, ones, 3);
  const std::string out = dir / "OUT.IMX";
  struct Case { const char* what; std::function<int()> run; };
  const Case cases[] = {
      {"band expression", [&] { return CalculaBandas(img.get(), "A*2", out.c_str(), 0); }},
      {"type conversion", [&] { return ConvTip(img.get(), "REAL", out.c_str()); }},
      {"linear stretch", [&] { return TrLineal(img.get(), 1, 0, 255, 0, 255, out.c_str()); }},
      {"convolution", [&] { return Convoluciona(img.get(), mask, 1, out.c_str()); }},
      {"median", [&] { return FMediana(img.get(), 1, 3, out.c_str()); }},
      {"slope and aspect", [&] { return FPendOri(img.get(), 1, out.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), kErrBufferMemory);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace kel::test
