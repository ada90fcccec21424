#include "kel/memory.h"

#include <sys/mman.h>

namespace kel {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this size the heap's own blocks are as good: the array is faulted in a few pages.
constexpr std::size_t kLargeFrom = 2 * kHugePage;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeFrom) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = ::operator new(rounded, std::align_val_t{kHugePage});
  // Only advice: where the system has no huge pages the array works the same.
  madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes < kLargeFrom) {
    ::operator delete(block);
  } else {
    ::operator delete(block, std::align_val_t{kHugePage});
  }
}

}  // namespace kel
