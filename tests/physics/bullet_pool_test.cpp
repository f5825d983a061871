// Bullet's memory is kept in the game's pool once freed: a block freed and asked for again does
// not reach the C allocator.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstring>
#include <functional>

#include "backends/bullet/bullet_physics.hpp"
#include "backends/bullet/bullet_pool.hpp"
#include "support/alloc_counter.hpp"

namespace {

long countedIn(const std::function<void()>& f) {
  const long before = alloc_count::allocations;
  alloc_count::counting = true;
  f();
  alloc_count::counting = false;
  return alloc_count::allocations - before;
}

TEST(BulletPool, AFreedBlockIsReusedWithoutTheCAllocator) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  BulletPhysics physics;  // installs the pool
  // An odd size, so that no other test has left a block of its class in the pool.
  constexpr size_t kSize = 3000;
  void* first = nullptr;
  const long fetched = bullet_pool::blocksFetched();
  countedIn([&] { first = btAlignedAlloc(kSize, 16); });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  std::memset(first, 0xab, kSize);
  btAlignedFree(first);
  void* again = nullptr;
  EXPECT_EQ(countedIn([&] { again = btAlignedAlloc(kSize, 16); }), 0);
  EXPECT_EQ(again, first);
  // A wider alignment than the pool's own is honoured too.
  void* wide = btAlignedAlloc(200, 128);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
  btAlignedFree(wide);
  btAlignedFree(again);
  EXPECT_GE(bullet_pool::blocksFetched(), fetched);
}

}  // namespace
