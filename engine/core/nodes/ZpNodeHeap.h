#pragma once

#include <cstddef>

// The memory of nodes and their field blocks. A world holds hundreds of thousands of
// small nodes; taken from the general heap, each fresh page they touch costs a fault,
// and the blocks of a parse freed by the build on another thread scatter the heap.
// Here blocks of up to maxPooled bytes come in size classes of 16 bytes, cut from
// large chunks; a freed block waits in its class's list for the next node of its size.
// Chunks beyond the first few (a large world) are offered to the kernel for huge
// pages. A chunk none of whose blocks is in use goes back to the system when a world is
// let go (returnFreeMemory) or once such chunks make a large part of the heap, so that
// a player that loads world after world does not keep the largest one's memory. Any
// thread may allocate and release. Under AddressSanitizer every block comes from the
// general heap, so that its checks see each node.
class ZpNodeHeap {
public:
  static constexpr size_t maxPooled = 2048;
  static constexpr size_t alignment = 16;

  // A block of size bytes aligned to `alignment`; throws std::bad_alloc when memory
  // is exhausted, as operator new does.
  static void* allocate(size_t size);
  // block came from allocate(size) with the same size; null is ignored.
  static void release(void* block, size_t size) noexcept;

  // Gives the chunks that hold no block in use back to the system, and has the general
  // heap give back what it holds free: called when a world has been let go.
  static void returnFreeMemory();

  // Bytes of chunk memory held from the system (for tests and figures).
  static size_t chunkBytes();
};
