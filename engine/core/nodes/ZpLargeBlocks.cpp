#include "ZpLargeBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Beyond this no block is made: its rounding would overflow, and no system holds it.
constexpr size_t kMostBytes = SIZE_MAX / 4;

size_t pageBytes() {
  static size_t const page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) & ~(unit - 1); }

// Whole huge pages when they add at most half to the block, so that its last pages are
// huge too; otherwise whole small pages.
size_t mappedLength(size_t bytes) {
  size_t const huge = roundUp(bytes, ZpLargeBlocks::kHugePage);
  return huge - bytes <= bytes / 2 ? huge : roundUp(bytes, pageBytes());
}

// A fresh mapping of length bytes starting on a huge page boundary, so that each whole
// huge page inside it can be one.
void* mapAligned(size_t length) {
  size_t const slack = ZpLargeBlocks::kHugePage - pageBytes();
  void* const region = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  auto const start = reinterpret_cast<uintptr_t>(region);
  uintptr_t const aligned = (start + ZpLargeBlocks::kHugePage - 1) & ~(ZpLargeBlocks::kHugePage - 1);
  if (aligned > start) munmap(region, aligned - start);
  if (uintptr_t const tail = start + length + slack - (aligned + length); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + length), tail);
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // only advice: 4 KB pages serve as well
  return reinterpret_cast<void*>(aligned);
}

// Moves a mapped block's pages to a larger aligned mapping: no byte is copied, and huge
// pages stay whole.
void* growMapped(void* block, size_t oldLength, size_t newLength) {
  // In place when the addresses after the block are free.
  if (mremap(block, oldLength, newLength, 0) != MAP_FAILED) return block;
  void* const grown = mapAligned(newLength);
  if (grown == nullptr) return nullptr;
  if (mremap(block, oldLength, oldLength, MREMAP_MAYMOVE | MREMAP_FIXED, grown) == MAP_FAILED) {
    std::memcpy(grown, block, oldLength);
    munmap(block, oldLength);
  }
  return grown;
}

}  // namespace

void* ZpLargeBlocks::allocate(size_t bytes) {
  if (!isMapped(bytes)) return std::malloc(bytes);
  if (bytes > kMostBytes) return nullptr;
  return mapAligned(mappedLength(bytes));
}

void ZpLargeBlocks::release(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (isMapped(bytes))
    munmap(block, mappedLength(bytes));
  else
    std::free(block);
}

void ZpLargeBlocks::discard(void* block, size_t bytes, size_t from, size_t to) {
  if (block == nullptr || !isMapped(bytes) || to > mappedLength(bytes)) return;
  size_t const page = pageBytes();
  size_t const first = roundUp(from, page);
  size_t const last = to / page * page;
  if (first < last) madvise(static_cast<char*>(block) + first, last - first, MADV_DONTNEED);
}

void* ZpLargeBlocks::resize(void* block, size_t oldBytes, size_t newBytes) {
  if (block == nullptr) return allocate(newBytes);
  if (newBytes > kMostBytes) return nullptr;
  bool const wasMapped = isMapped(oldBytes);
  bool const mapped = isMapped(newBytes);
  if (!wasMapped && !mapped) return std::realloc(block, newBytes);
  if (wasMapped && mapped) {
    size_t const oldLength = mappedLength(oldBytes);
    size_t const newLength = mappedLength(newBytes);
    if (newLength > oldLength) return growMapped(block, oldLength, newLength);
    if (newLength < oldLength) munmap(static_cast<char*>(block) + newLength, oldLength - newLength);
    return block;
  }
  // Between the two kinds the bytes are copied.
  void* const moved = allocate(newBytes);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(oldBytes, newBytes));
  release(block, oldBytes);
  return moved;
}
