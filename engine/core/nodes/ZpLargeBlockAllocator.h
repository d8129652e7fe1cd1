/*
 * Turns a container's element counts into byte sizes for ZpLargeBlocks, and its null answer into
 * the exception containers expect.
 */
#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include "ZpLargeBlocks.h"

// A standard allocator over ZpLargeBlocks, for vectors that may hold millions of
// elements.
template <typename T>
class ZpLargeBlockAllocator {
public:
  static_assert(alignof(T) <= alignof(std::max_align_t), "blocks are aligned to max_align_t");
  using value_type = T;

  ZpLargeBlockAllocator() = default;
  template <typename U>
  ZpLargeBlockAllocator(ZpLargeBlockAllocator<U> const&) noexcept {}

  T* allocate(size_t n) {
    // Without this test the product could wrap: with 64-bit sizes, 2^61 elements of 8 bytes would
    // ask for 0 bytes.
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* const block = ZpLargeBlocks::allocate(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  // n must be the count given to allocate: the byte size picks munmap or free.
  void deallocate(T* block, size_t n) noexcept { ZpLargeBlocks::release(block, n * sizeof(T)); }

  template <typename U>
  bool operator==(ZpLargeBlockAllocator<U> const&) const noexcept {
    return true;
  }
};
