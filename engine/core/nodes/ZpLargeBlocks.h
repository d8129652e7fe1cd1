#pragma once

#include <cstddef>

// Memory blocks whose first touch is cheap when they are large. A block of
// kHugePage bytes or more is a mapping of its own, aligned to a huge page and
// advised to be made of huge pages: its pages are then faulted in 2 MB at a time
// rather than 4 KB, which is most of the cost of filling a list of millions of
// values. Smaller blocks come from malloc. Every call names the block's size, which
// tells the two kinds apart.
class ZpLargeBlocks {
public:
  static constexpr size_t kHugePage = size_t{2} << 20;

  // A block of at least `bytes` bytes aligned to max_align_t; null when out of memory.
  static void* allocate(size_t bytes);
  // realloc's contract: the first min(oldBytes, newBytes) bytes move to the answer,
  // and block is given back unless null is answered. A null block allocates.
  static void* resize(void* block, size_t oldBytes, size_t newBytes);
  // Gives back a block of `bytes` bytes (what it was allocated or last resized to).
  static void release(void* block, size_t bytes);
  // Gives back to the system the pages of a block of `bytes` bytes that lie wholly within
  // bytes [from, to) of it, which read as zeros afterwards; nothing for a block from malloc.
  static void discard(void* block, size_t bytes, size_t from, size_t to);

  static bool isMapped(size_t bytes) { return bytes >= kHugePage; }
};
