// Bullet's memory, kept: every block Bullet allocates (bodies, shapes, broadphase proxies and tree
// nodes, contact manifolds past its own pool, the pair cache's arrays) comes from free lists by size
// class, and a freed block goes back to its list instead of to the C allocator. A world built again
// on a scene load, or a body built again for a spawned copy, reuses the room of the last one, so
// steady play makes no allocation in Bullet.
#pragma once
#include <cstddef>
#include <initializer_list>

namespace bullet_pool {
// Routes Bullet's allocations through the pool; idempotent. Called before the first Bullet object
// is made. Under AddressSanitizer Bullet keeps its own allocator, so that the sanitizer still sees
// each block.
void install();
// Makes sure that blocks wait in their lists for what a scene is known to build: `count` sets of
// blocks of the given sizes (one each), and on top `growthCount` blocks of every class up to one of
// `growthBytes`, for arrays that grow by doubling up to that size.
void prefill(size_t count, std::initializer_list<size_t> sizes, size_t growthBytes, size_t growthCount);
// Blocks fetched from the C allocator so far (tests and benchmarks).
size_t blocksFetched();
}  // namespace bullet_pool
