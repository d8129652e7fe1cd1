#include "ZpNodeHeap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Under AddressSanitizer every block is the general heap's, so that its checks see each node
// and the leak checker scans what nodes hold (it never scans our own chunks). GCC says so by
// __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZP_NODE_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_NODE_HEAP_SANITIZED 1
#endif
#endif
#if defined(ZP_NODE_HEAP_SANITIZED)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

constexpr size_t chunkSize = size_t{2} << 20;
// Chunks before this many stay in ordinary pages: a small world keeps its small
// footprint, since a huge page is resident whole.
constexpr size_t plainChunks = 4;
constexpr size_t classCount = ZpNodeHeap::maxPooled / ZpNodeHeap::alignment;
// Free chunks are given back by themselves once there are this many, and they are a
// quarter of all: a world's release frees chunk after chunk, and each giving back walks
// every free block.
constexpr size_t freeChunksToTrim = 8;

struct FreeBlock {
  FreeBlock* next;
};

// At the start of each chunk: how many of its blocks are in use.
struct ChunkHeader {
  size_t live;
};
constexpr size_t headerBytes = (sizeof(ChunkHeader) + ZpNodeHeap::alignment - 1) & ~(ZpNodeHeap::alignment - 1);

ChunkHeader* headerOf(void const* block) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(block) & ~(chunkSize - 1));
}

struct Heap {
  std::mutex mutex;
  std::array<FreeBlock*, classCount> free{};
  char* cursor = nullptr;
  char* end = nullptr;
  std::vector<char*> chunks;
  // Chunks with no block in use.
  size_t emptyChunks = 0;

  // A fresh chunk aligned to its size, so that it can be one huge page and its header
  // found from any of its blocks.
  bool addChunk() {
    size_t const mapped = chunkSize * 2;
    void* const region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return false;
    auto const start = reinterpret_cast<uintptr_t>(region);
    uintptr_t const aligned = (start + chunkSize - 1) & ~(chunkSize - 1);
    if (aligned > start) munmap(region, aligned - start);
    if (uintptr_t const tail = start + mapped - (aligned + chunkSize); tail > 0)
      munmap(reinterpret_cast<void*>(aligned + chunkSize), tail);
    if (chunks.size() >= plainChunks) madvise(reinterpret_cast<void*>(aligned), chunkSize, MADV_HUGEPAGE);
    // What is left of the previous chunk serves the free lists.
    while (end - cursor >= static_cast<ptrdiff_t>(ZpNodeHeap::alignment)) {
      size_t const rest = static_cast<size_t>(end - cursor);
      size_t const size = rest < ZpNodeHeap::maxPooled ? rest : ZpNodeHeap::maxPooled;
      push(cursor, size);
      cursor += size;
    }
    char* const chunk = reinterpret_cast<char*>(aligned);
    reinterpret_cast<ChunkHeader*>(chunk)->live = 0;
    chunks.push_back(chunk);
    ++emptyChunks;
    cursor = chunk + headerBytes;
    end = chunk + chunkSize;
    return true;
  }

  static size_t classOf(size_t size) { return (size - 1) / ZpNodeHeap::alignment; }

  void push(void* block, size_t size) {
    auto* const entry = static_cast<FreeBlock*>(block);
    FreeBlock*& head = free[classOf(size)];
    entry->next = head;
    head = entry;
  }

  void taken(void* block) {
    if (headerOf(block)->live++ == 0) --emptyChunks;
  }

  void given(void* block, size_t size) {
    push(block, size);
    if (--headerOf(block)->live == 0 && ++emptyChunks >= freeChunksToTrim && emptyChunks * 4 >= chunks.size())
      trim();
  }

  // Unmaps every chunk with no block in use, after taking its blocks out of the lists.
  void trim() {
    if (emptyChunks == 0) return;
    auto const isEmpty = [](void const* block) { return headerOf(block)->live == 0; };
    for (FreeBlock*& head : free) {
      FreeBlock** link = &head;
      while (*link != nullptr) {
        if (isEmpty(*link))
          *link = (*link)->next;
        else
          link = &(*link)->next;
      }
    }
    if (cursor != nullptr && cursor < end && isEmpty(cursor)) cursor = end = nullptr;
    std::erase_if(chunks, [](char* chunk) {
      if (reinterpret_cast<ChunkHeader*>(chunk)->live != 0) return false;
      munmap(chunk, chunkSize);
      return true;
    });
    emptyChunks = 0;
  }
};

Heap& heap() {
  // Never destroyed: nodes may be released by static destructors of other libraries.
  static Heap* const instance = new Heap;
  return *instance;
}

size_t roundUp(size_t size) {
  if (size == 0) size = 1;
  return (size + ZpNodeHeap::alignment - 1) & ~(ZpNodeHeap::alignment - 1);
}

}  // namespace

void* ZpNodeHeap::allocate(size_t size) {
  size = roundUp(size);
  if (!pooled || size > maxPooled) return ::operator new(size, std::align_val_t{alignment});
  Heap& h = heap();
  std::lock_guard<std::mutex> const lock(h.mutex);
  if (FreeBlock*& head = h.free[Heap::classOf(size)]; head != nullptr) {
    FreeBlock* const block = head;
    head = block->next;
    h.taken(block);
    return block;
  }
  if (h.end - h.cursor < static_cast<ptrdiff_t>(size) && !h.addChunk()) throw std::bad_alloc();
  void* const block = h.cursor;
  h.cursor += size;
  h.taken(block);
  return block;
}

void ZpNodeHeap::release(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  size = roundUp(size);
  if (!pooled || size > maxPooled) {
    ::operator delete(block, std::align_val_t{alignment});
    return;
  }
  Heap& h = heap();
  std::lock_guard<std::mutex> const lock(h.mutex);
  h.given(block, size);
}

void ZpNodeHeap::returnFreeMemory() {
  if (pooled) {
    Heap& h = heap();
    std::lock_guard<std::mutex> const lock(h.mutex);
    h.trim();
  }
  malloc_trim(0);
}

size_t ZpNodeHeap::chunkBytes() {
  Heap& h = heap();
  std::lock_guard<std::mutex> const lock(h.mutex);
  return h.chunks.size() * chunkSize;
}
