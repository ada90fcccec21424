// Arrays owned by the vector records: plain malloc'd blocks, so that FreeMemVec releases
// exactly what the loaders and builders hand over.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "kel/vector.h"

namespace kel::vec {

// A growable array of trivially copyable values that hands its block to a record.
template <typename T>
class Growing {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Growing() = default;
  ~Growing() { std::free(data_); }
  Growing(const Growing&) = delete;
  Growing& operator=(const Growing&) = delete;

  bool Push(T value) {
    if (size_ == capacity_ && !Reserve(capacity_ < 16 ? 16 : capacity_ * 2)) return false;
    data_[size_++] = value;
    return true;
  }
  bool Reserve(std::size_t n) {
    if (n <= capacity_) return true;
    if (n > SIZE_MAX / sizeof(T)) return false;
    void* grown = std::realloc(data_, n * sizeof(T));
    if (!grown) return false;
    data_ = static_cast<T*>(grown);
    capacity_ = n;
    return true;
  }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  T* data() { return data_; }
  // The block, at least one element long, now owned by the caller (null on no memory).
  T* Release() {
    if (!data_ && !Reserve(1)) return nullptr;
    T* out = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return out;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Releases the seven arrays and zeroes the counters; keeps the header fields.
void ReleaseArrays(VecRecord& vec);

// The kind of an entity from its first and last vertex: 1, 2 or 3.
int16_t EntityKind(const double* x, const double* y, const double* z, uint32_t first,
                   uint32_t count);

}  // namespace kel::vec
