#include "backends/sqlite/sqlite_pool.hpp"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

#include "platform/block_pool.hpp"

namespace {

constexpr bool kPooled = BlockPool::kInUse;

// SQLite wants 8-byte alignment; the pool gives 16.
BlockPool& pool() {
  static BlockPool* p = new BlockPool();  // never destroyed: a connection may close during exit
  return *p;
}

void* poolMalloc(int n) { return n <= 0 ? nullptr : pool().take(size_t(n)); }
void poolFree(void* p) { pool().give(p); }
int poolSize(void* p) { return p ? int(BlockPool::usable(p)) : 0; }
int poolRoundup(int n) { return (n + 7) & ~7; }
int poolInit(void*) { return SQLITE_OK; }
void poolShutdown(void*) {}

void* poolRealloc(void* p, int n) {
  if (!p) return poolMalloc(n);
  const size_t has = BlockPool::usable(p);
  // A block large enough already stays; SQLite asks for its size through xSize.
  if (has >= size_t(n) && n > 0) return p;
  void* q = poolMalloc(n);
  if (!q) return nullptr;
  std::memcpy(q, p, has < size_t(n) ? has : size_t(n));
  poolFree(p);
  return q;
}

bool installedFlag = false;

}  // namespace

namespace sqlite_pool {

void install() {
  if (!kPooled) return;
  static std::once_flag once;
  std::call_once(once, [] {
    static const sqlite3_mem_methods methods = {poolMalloc,  poolFree, poolRealloc,  poolSize,
                                                poolRoundup, poolInit, poolShutdown, nullptr};
    pool();
    // Refused once SQLite has started (another part of the process used it first): it then keeps
    // its own allocator, which is always correct.
    installedFlag = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  });
}

bool installed() { return installedFlag; }

}  // namespace sqlite_pool
