#include "backends/bullet/bullet_pool.hpp"

#include <LinearMath/btAlignedAllocator.h>

#include <mutex>

#include "platform/block_pool.hpp"

namespace {

constexpr bool kPooled = BlockPool::kInUse;

constexpr size_t kSmallArray = 16384;

BlockPool& pool() {
  static BlockPool* p = new BlockPool();  // never destroyed: Bullet objects may outlive static destruction
  return *p;
}

void* pooledAlloc(size_t size, int alignment) { return pool().take(size, size_t(alignment > 0 ? alignment : 16)); }
void pooledFree(void* block) { pool().give(block); }

}  // namespace

namespace bullet_pool {

void install() {
  if (!kPooled) return;
  static std::once_flag once;
  std::call_once(once, [] {
    pool();
    btAlignedAllocSetCustomAligned(pooledAlloc, pooledFree);
  });
}

void prefill(size_t count, std::initializer_list<size_t> sizes, size_t growthBytes, size_t growthCount) {
  if (!kPooled) return;
  size_t perClass[BlockPool::kClasses] = {};
  for (size_t s : sizes)
    if (const int c = BlockPool::classFor(s); c < BlockPool::kClasses) perClass[c] += count;
  // Many arrays grow through the small classes at once (the world's body lists, islands, pair
  // tables, the island callback's lists), few through the large ones: the small classes get eight
  // times the blocks, the middling ones twice.
  for (int c = 0; c <= BlockPool::classFor(growthBytes) && c < BlockPool::kClasses; ++c) {
    const size_t bytes = BlockPool::classBytes(c);
    perClass[c] += bytes < kSmallArray ? 8 * growthCount : bytes < 4 * kSmallArray ? 2 * growthCount : growthCount;
  }
  for (int c = 0; c < BlockPool::kClasses; ++c)
    if (perClass[c]) pool().prefill(BlockPool::classBytes(c), perClass[c]);
}

size_t blocksFetched() { return pool().fetched(); }

}  // namespace bullet_pool
