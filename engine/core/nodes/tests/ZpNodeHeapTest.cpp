#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "ZpNodeHeap.h"

namespace {

bool aligned(void const* block) { return reinterpret_cast<uintptr_t>(block) % ZpNodeHeap::alignment == 0; }

// Under AddressSanitizer (GCC's macro or clang's feature) blocks come from the general heap.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_SANITIZED 1
#endif
#endif

TEST(NodeHeap, BlocksOfEverySizeAreAlignedSeparateAndHoldTheirBytes) {
  struct Block {
    unsigned char* bytes;
    size_t size;
  };
  std::vector<Block> blocks;
  // Sizes around every class boundary, and blocks too large for a class.
  for (size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{200}, size_t{1000},
                      ZpNodeHeap::maxPooled - 1, ZpNodeHeap::maxPooled, ZpNodeHeap::maxPooled + 1, size_t{40000}}) {
    for (int copy = 0; copy < 3; ++copy) {
      auto* bytes = static_cast<unsigned char*>(ZpNodeHeap::allocate(size));
      ASSERT_TRUE(aligned(bytes)) << size;
      std::memset(bytes, static_cast<int>(blocks.size() & 0xff), size);
      blocks.push_back({bytes, size});
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (size_t j = 0; j < blocks[i].size; ++j) ASSERT_EQ(blocks[i].bytes[j], i & 0xff) << "block " << i;
    ZpNodeHeap::release(blocks[i].bytes, blocks[i].size);
  }
  ZpNodeHeap::release(nullptr, 16);
}

TEST(NodeHeap, AReleasedBlockServesTheNextBlockOfItsClass) {
#if defined(HEAP_SANITIZED)
  GTEST_SKIP() << "under AddressSanitizer blocks come from the general heap";
#endif
  void* const first = ZpNodeHeap::allocate(72);
  ZpNodeHeap::release(first, 72);
  // 72 and 80 bytes share a class; 96 does not.
  void* const other = ZpNodeHeap::allocate(96);
  void* const again = ZpNodeHeap::allocate(80);
  EXPECT_EQ(again, first);
  EXPECT_NE(other, first);
  ZpNodeHeap::release(again, 80);
  ZpNodeHeap::release(other, 96);
}

TEST(NodeHeap, ManyBlocksReuseChunksOnceReleased) {
#if defined(HEAP_SANITIZED)
  GTEST_SKIP() << "under AddressSanitizer blocks come from the general heap";
#endif
  // More than one chunk's worth, twice over: the second round takes no new chunks.
  constexpr size_t size = 240;
  constexpr int count = 20000;
  std::vector<void*> blocks(count);
  for (int round = 0; round < 2; ++round) {
    for (auto& block : blocks) block = ZpNodeHeap::allocate(size);
    size_t const taken = ZpNodeHeap::chunkBytes();
    for (void* block : blocks) ZpNodeHeap::release(block, size);
    for (auto& block : blocks) block = ZpNodeHeap::allocate(size);
    EXPECT_EQ(ZpNodeHeap::chunkBytes(), taken);
    for (void* block : blocks) ZpNodeHeap::release(block, size);
  }
}

// Whether any page of the 2 MB chunk at chunk is mapped.
bool mapped(uintptr_t chunk) {
  unsigned char pages[512];
  return mincore(reinterpret_cast<void*>(chunk), size_t{2} << 20, pages) == 0 || errno != ENOMEM;
}

TEST(NodeHeap, ChunksWithNoBlockInUseGoBackToTheSystem) {
#if defined(HEAP_SANITIZED)
  GTEST_SKIP() << "under AddressSanitizer blocks come from the general heap";
#endif
  // A world's nodes, about 48 MB of them, let go: most of their chunks go back as they
  // empty, all of them once the world is gone.
  constexpr size_t size = 240;
  constexpr int count = 200000;
  std::vector<void*> blocks(count);
  for (auto& block : blocks) block = ZpNodeHeap::allocate(size);
  std::set<uintptr_t> chunks;
  for (void* block : blocks) chunks.insert(reinterpret_cast<uintptr_t>(block) & ~((uintptr_t{2} << 20) - 1));
  ASSERT_GE(chunks.size(), 22u);
  size_t const held = ZpNodeHeap::chunkBytes();
  for (void* block : blocks) ZpNodeHeap::release(block, size);
  EXPECT_LE(ZpNodeHeap::chunkBytes(), held - (size_t{2} << 20) * 12) << "a large free gives chunks back by itself";
  ZpNodeHeap::returnFreeMemory();
  size_t stillMapped = 0;
  for (uintptr_t chunk : chunks) stillMapped += mapped(chunk) ? 1 : 0;
  EXPECT_EQ(stillMapped, 0u) << "of " << chunks.size() << " chunks";
  // The heap serves blocks again after giving its chunks back.
  void* const again = ZpNodeHeap::allocate(size);
  std::memset(again, 1, size);
  ZpNodeHeap::release(again, size);
}

TEST(NodeHeap, BlocksMadeOnOneThreadAreReleasedOnAnother) {
  // The parser makes placeholders and field blocks; the build thread releases them
  // while the parse goes on.
  constexpr int count = 20000;
  std::vector<void*> made(count);
  std::atomic<int> ready{0};
  std::thread releaser([&] {
    for (int i = 0; i < count; ++i) {
      while (ready.load(std::memory_order_acquire) <= i) std::this_thread::yield();
      auto* block = static_cast<int*>(made[static_cast<size_t>(i)]);
      EXPECT_EQ(*block, i);
      ZpNodeHeap::release(block, 48 + (i % 4) * 16);
    }
  });
  for (int i = 0; i < count; ++i) {
    auto* block = static_cast<int*>(ZpNodeHeap::allocate(48 + (i % 4) * 16));
    *block = i;
    made[static_cast<size_t>(i)] = block;
    ready.store(i + 1, std::memory_order_release);
  }
  releaser.join();
}

}  // namespace
