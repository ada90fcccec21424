// Large working arrays. An array of a few megabytes or more is placed on 2 MB boundaries
// and offered to the kernel as transparent huge pages: a freshly written array then takes
// one page fault per 2 MB instead of one per 4 KB, which on a virtual machine is a large
// part of the time of a pass over it. Smaller arrays come from the ordinary heap.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace kel {

void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes) noexcept;

template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { FreeLarge(block, count * sizeof(T)); }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace kel
