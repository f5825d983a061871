// The free lists that keep Bullet's and SQLite's memory: blocks filled ahead serve without the C
// allocator, every block is as large and as aligned as asked, and one past the largest class still
// knows its size (SQLite resizes through it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/block_pool.hpp"
#include "support/alloc_counter.hpp"

namespace {

TEST(BlockPool, FilledAheadItServesThatManyBlocksWithoutTheCAllocator) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  BlockPool pool;
  pool.prefill(700, 5);
  EXPECT_EQ(pool.fetched(), 5u);
  pool.prefill(700, 3);  // already there
  EXPECT_EQ(pool.fetched(), 5u);
  std::vector<void*> blocks;
  blocks.reserve(6);
  alloc_count::allocations = 0;
  alloc_count::counting = true;
  for (int i = 0; i < 5; ++i) blocks.push_back(pool.take(700));
  const long fromPrefill = alloc_count::allocations;
  blocks.push_back(pool.take(700));
  alloc_count::counting = false;
  EXPECT_EQ(fromPrefill, 0);
  EXPECT_EQ(alloc_count::allocations, 1);  // the sixth
  for (void* b : blocks) pool.give(b);
  // Given back, they serve again.
  alloc_count::allocations = 0;
  alloc_count::counting = true;
  for (auto& b : blocks) b = pool.take(650);
  alloc_count::counting = false;
  EXPECT_EQ(alloc_count::allocations, 0);
  for (void* b : blocks) pool.give(b);
}

TEST(BlockPool, EveryBlockIsAsLargeAndAsAlignedAsAsked) {
  BlockPool pool;
  const struct {
    size_t size;
    size_t align;
  } cases[] = {{1, 16}, {16, 16}, {17, 16}, {1000, 16}, {200, 64}, {4096, 128}, {3 << 20, 16}, {9 << 20, 16}};
  for (const auto& c : cases) {
    void* b = pool.take(c.size, c.align);
    ASSERT_NE(b, nullptr) << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % c.align, 0u) << c.size << " at " << c.align;
    EXPECT_GE(BlockPool::usable(b), c.size) << c.size << " at " << c.align;
    std::memset(b, 0x5a, BlockPool::usable(b));  // all of it is the caller's
    pool.give(b);
  }
}

}  // namespace
