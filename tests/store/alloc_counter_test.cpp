// The allocation counter sees the C allocator itself, so that allocations made inside SQLite (and
// Bullet, and the C library) count as well as the C++ ones.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "support/alloc_counter.hpp"

namespace {

long countedIn(const std::function<void()>& f) {
  const long before = alloc_count::allocations;
  alloc_count::counting = true;
  f();
  alloc_count::counting = false;
  return alloc_count::allocations - before;
}

void* volatile tSink = nullptr;  // keeps the probe allocations from being optimised away

TEST(AllocCounter, EveryWayIntoTheCAllocatorCounts) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"malloc",
       [] {
         tSink = std::malloc(40);
         std::free(tSink);
       }},
      {"calloc",
       [] {
         tSink = std::calloc(5, 8);
         std::free(tSink);
       }},
      {"realloc of null",
       [] {
         tSink = std::realloc(nullptr, 40);
         std::free(tSink);
       }},
      {"aligned_alloc",
       [] {
         tSink = std::aligned_alloc(64, 128);
         std::free(tSink);
       }},
      {"posix_memalign",
       [] {
         void* p = nullptr;
         ASSERT_EQ(posix_memalign(&p, 64, 128), 0);
         tSink = p;
         std::free(p);
       }},
      {"strdup, inside the C library",
       [] {
         tSink = strdup("a string of some length");
         std::free(tSink);
       }},
      {"operator new",
       [] {
         auto* a = new int[25];
         tSink = a;
         delete[] a;
       }},
      // Past the largest block SQLite's pool keeps, so that it reaches the C allocator either way.
      {"sqlite3_malloc, inside SQLite",
       [] {
         tSink = sqlite3_malloc(12 << 20);
         sqlite3_free(tSink);
       }},
  };
  ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);  // its own first-use set-up is not the probe
  for (const auto& c : cases) EXPECT_EQ(countedIn(c.make), 1) << c.what;
  // Frees count apart, and realloc to a size is one allocation.
  const long freesBefore = alloc_count::frees;
  EXPECT_EQ(countedIn([] {
              void* p = std::malloc(8);
              p = std::realloc(p, 4000);
              std::free(p);
            }),
            2);
  EXPECT_EQ(alloc_count::frees - freesBefore, 1);
}

}  // namespace
