#include "backends/bullet/bullet_pool.hpp"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// Classes of 16 bytes to 8 MiB by powers of two; larger blocks go to the C allocator each time.
// The largest Bullet makes here are its manifold and algorithm pools, about 3 MiB each.
constexpr int kMinShift = 4;
constexpr int kClasses = 20;
constexpr uint32_t kUnpooled = 0xffffffffu;
constexpr size_t kHeader = 16;   // in front of each block: its class and its offset from the raw block

struct Header {
  uint32_t cls;
  uint32_t offset;
};
static_assert(sizeof(Header) <= kHeader);

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex lock;
  FreeBlock* free[kClasses] = {};
  size_t fetched = 0;
};

Pool& pool() {
  static Pool* p = new Pool();   // never destroyed: Bullet objects may outlive static destruction
  return *p;
}

int classOf(size_t bytes) {
  int c = 0;
  while (c < kClasses && (size_t{1} << (c + kMinShift)) < bytes) ++c;
  return c;
}

void* pooledAlloc(size_t size, int alignment) {
  const size_t align = alignment > int(kHeader) ? size_t(alignment) : kHeader;
  const size_t need = size + kHeader + (align - kHeader);
  const int c = classOf(need);
  char* raw = nullptr;
  if (c == kClasses) {
    raw = static_cast<char*>(std::malloc(need));
    if (!raw) return nullptr;
  } else {
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    if (FreeBlock* b = p.free[c]) {
      p.free[c] = b->next;
      raw = reinterpret_cast<char*>(b);
    } else {
      raw = static_cast<char*>(std::aligned_alloc(kHeader, size_t{1} << (c + kMinShift)));
      if (!raw) return nullptr;
      ++p.fetched;
    }
  }
  const uintptr_t user = (reinterpret_cast<uintptr_t>(raw) + kHeader + align - 1) & ~uintptr_t(align - 1);
  auto* h = reinterpret_cast<Header*>(user - kHeader);
  h->cls = c == kClasses ? kUnpooled : uint32_t(c);
  h->offset = uint32_t(user - reinterpret_cast<uintptr_t>(raw));
  return reinterpret_cast<void*>(user);
}

void pooledFree(void* block) {
  if (!block) return;
  const uintptr_t user = reinterpret_cast<uintptr_t>(block);
  const Header h = *reinterpret_cast<const Header*>(user - kHeader);
  char* raw = reinterpret_cast<char*>(user - h.offset);
  if (h.cls == kUnpooled) {
    std::free(raw);
    return;
  }
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.lock);
  auto* b = reinterpret_cast<FreeBlock*>(raw);
  b->next = p.free[h.cls];
  p.free[h.cls] = b;
}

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

size_t blocksFetched() {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.lock);
  return p.fetched;
}

}  // namespace bullet_pool
