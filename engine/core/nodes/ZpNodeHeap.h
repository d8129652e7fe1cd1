#pragma once

#include <cstddef>

// The memory of nodes and their field blocks. A world holds hundreds of thousands of
// small nodes; taken from the general heap, each fresh page they touch costs a fault,
// and the blocks of a parse freed by the build on another thread scatter the heap.
// Here blocks of up to maxPooled bytes come in size classes of 16 bytes, cut from
// large chunks; a freed block waits in its class's list for the next node of its size.
// Chunks are kept for the process's later worlds; chunks beyond the first few (a
// large world) are offered to the kernel for huge pages. Any thread may allocate and
// release. Under AddressSanitizer every block comes from the general heap, so that
// its checks see each node.
class ZpNodeHeap {
public:
  static constexpr size_t maxPooled = 2048;
  static constexpr size_t alignment = 16;

  // A block of size bytes aligned to `alignment`; throws std::bad_alloc when memory
  // is exhausted, as operator new does.
  static void* allocate(size_t size);
  // block came from allocate(size) with the same size; null is ignored.
  static void release(void* block, size_t size) noexcept;

  // Bytes of chunk memory taken from the system so far (for tests and figures).
  static size_t chunkBytes();
};
