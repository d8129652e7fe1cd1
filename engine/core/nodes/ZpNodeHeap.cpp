#include "ZpNodeHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

  // Sets bits [first, last): whole words at once, as the room past the cursor can be a whole chunk.
  static void setBits(std::vector<uint64_t>& bits, size_t first, size_t last) {
    while (first < last && first % 64 != 0) {
      bits[first / 64] |= uint64_t{1} << (first % 64);
      ++first;
    }
    for (; first + 64 <= last; first += 64) bits[first / 64] = ~uint64_t{0};
    for (; first < last; ++first) bits[first / 64] |= uint64_t{1} << (first % 64);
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

  // In the chunks still in use, the pages that hold no block in use go back to the
  // system. The free blocks that touch such a page leave the lists for good: they are
  // not counted as in use, so their chunk still goes whole once its last block is let go.
  void releaseFreePages() {
    static size_t const page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // A page is whole words of the bit map below, tested a word at a time.
    if (chunks.empty() || page % (64 * ZpNodeHeap::alignment) != 0 || chunkSize % page != 0) return;
    constexpr size_t units = chunkSize / ZpNodeHeap::alignment;
    // Per chunk, one bit per 16 bytes that no block in use covers.
    std::vector<std::vector<uint64_t>> freeUnits(chunks.size());
    auto const chunkIndex = [this](void const* at) {
      char const* const chunk = reinterpret_cast<char const*>(headerOf(at));
      return static_cast<size_t>(std::lower_bound(chunks.begin(), chunks.end(), chunk) - chunks.begin());
    };
    auto const mark = [&](char const* from, char const* to) {
      std::vector<uint64_t>& bits = freeUnits[chunkIndex(from)];
      if (bits.empty()) bits.assign(units / 64, 0);
      size_t const first = static_cast<size_t>(from - reinterpret_cast<char const*>(headerOf(from))) / ZpNodeHeap::alignment;
      size_t const last = first + static_cast<size_t>(to - from) / ZpNodeHeap::alignment;
      setBits(bits, first, last);
    };
    std::sort(chunks.begin(), chunks.end());
    for (size_t c = 0; c < free.size(); ++c)
      for (FreeBlock const* block = free[c]; block != nullptr; block = block->next) {
        char const* const at = reinterpret_cast<char const*>(block);
        mark(at, at + (c + 1) * ZpNodeHeap::alignment);
      }
    if (cursor != nullptr && cursor < end) mark(cursor, end);
    // The pages wholly free, as one flag per page of each chunk.
    size_t const pageWords = page / ZpNodeHeap::alignment / 64;
    size_t const pages = chunkSize / page;
    std::vector<std::vector<bool>> released(chunks.size());
    bool any = false;
    for (size_t i = 0; i < chunks.size(); ++i) {
      std::vector<uint64_t> const& bits = freeUnits[i];
      if (bits.empty()) continue;
      released[i].assign(pages, false);
      for (size_t p = 0; p < pages; ++p) {
        bool whole = true;
        for (size_t word = p * pageWords; whole && word < (p + 1) * pageWords; ++word) whole = bits[word] == ~uint64_t{0};
        released[i][p] = whole;
        any = any || whole;
      }
    }
    if (!any) return;
    auto const touchesReleased = [&](char const* from, size_t size) {
      std::vector<bool> const& flags = released[chunkIndex(from)];
      size_t const offset = static_cast<size_t>(from - reinterpret_cast<char const*>(headerOf(from)));
      return flags[offset / page] || flags[(offset + size - 1) / page];
    };
    for (size_t c = 0; c < free.size(); ++c) {
      FreeBlock** link = &free[c];
      while (*link != nullptr) {
        if (touchesReleased(reinterpret_cast<char const*>(*link), (c + 1) * ZpNodeHeap::alignment))
          *link = (*link)->next;
        else
          link = &(*link)->next;
      }
    }
    // Uncut room keeps its place: a page given back reads as zeros when it is cut.
    for (size_t i = 0; i < chunks.size(); ++i) {
      for (size_t p = 0; p < released[i].size(); ++p) {
        if (!released[i][p]) continue;
        size_t q = p;
        while (q < released[i].size() && released[i][q]) ++q;
        madvise(chunks[i] + p * page, (q - p) * page, MADV_DONTNEED);
        p = q;
      }
    }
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
    h.releaseFreePages();
  }
  malloc_trim(0);
}

size_t ZpNodeHeap::chunkBytes() {
  Heap& h = heap();
  std::lock_guard<std::mutex> const lock(h.mutex);
  return h.chunks.size() * chunkSize;
}
