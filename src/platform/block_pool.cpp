/*
 * Serves blocks from power-of-two free lists, with a header just below each address handed out.
 * take() pops a waiting block of the right class or fetches a new one; give() reads the header to
 * find the raw start and the list to push it on. One mutex guards the lists and counts, and
 * unpooled blocks bypass it.
 */
#include "platform/block_pool.hpp"

#include <cstdlib>

namespace {
constexpr uint32_t kUnpooled = 0xffffffffu;

struct Header {
  uint32_t cls;
  uint32_t offset;  // from the raw block to the user's
  uint64_t bytes;   // usable bytes of an unpooled block
};
}  // namespace

BlockPool::~BlockPool() {
  for (FreeBlock*& list : free_)
    while (FreeBlock* b = list) {
      list = b->next;
      std::free(b);
    }
}

// Worst-case raw size: from a 16-aligned start, a wider alignment skips at most align - 16 bytes.
// Size 100 at align 64 needs 100 + 16 + 48 = 164, so the 256-byte class.
size_t BlockPool::need(size_t size, size_t align) {
  if (align < kHeader) align = kHeader;
  return size + kHeader + (align - kHeader);
}

int BlockPool::classOf(size_t bytes) {
  int c = 0;
  while (c < kClasses && (size_t{1} << (c + kMinShift)) < bytes) ++c;
  return c;
}

void* BlockPool::take(size_t size, size_t align) {
  static_assert(sizeof(Header) <= kHeader);
  if (align < kHeader) align = kHeader;
  const size_t bytes = need(size, align);
  const int c = classOf(bytes);
  char* raw = nullptr;
  if (c == kClasses) {
    raw = static_cast<char*>(std::malloc(bytes));
  } else {
    std::lock_guard<std::mutex> g(lock_);
    if (FreeBlock* b = free_[c]) {
      free_[c] = b->next;
      --freeCount_[c];
      raw = reinterpret_cast<char*>(b);
    } else {
      raw = static_cast<char*>(std::aligned_alloc(kHeader, size_t{1} << (c + kMinShift)));
      if (raw) ++fetched_;
    }
  }
  if (!raw) return nullptr;
  // Leaves room for the header, then rounds up: raw 0x1010 at align 64 gives 0x1040, offset 48.
  const uintptr_t user = (reinterpret_cast<uintptr_t>(raw) + kHeader + align - 1) & ~uintptr_t(align - 1);
  auto* h = reinterpret_cast<Header*>(user - kHeader);
  h->cls = c == kClasses ? kUnpooled : uint32_t(c);
  h->offset = uint32_t(user - reinterpret_cast<uintptr_t>(raw));
  h->bytes = c == kClasses ? bytes - h->offset : 0;
  return reinterpret_cast<void*>(user);
}

void BlockPool::give(void* block) {
  if (!block) return;
  const uintptr_t user = reinterpret_cast<uintptr_t>(block);
  // Copied out because the list link written below overlaps the header when the offset is 16.
  const Header h = *reinterpret_cast<const Header*>(user - kHeader);
  char* raw = reinterpret_cast<char*>(user - h.offset);
  if (h.cls == kUnpooled) {
    std::free(raw);
    return;
  }
  std::lock_guard<std::mutex> g(lock_);
  auto* b = reinterpret_cast<FreeBlock*>(raw);
  b->next = free_[h.cls];
  free_[h.cls] = b;
  ++freeCount_[h.cls];
}

size_t BlockPool::usable(const void* block) {
  const uintptr_t user = reinterpret_cast<uintptr_t>(block);
  const Header h = *reinterpret_cast<const Header*>(user - kHeader);
  if (h.cls == kUnpooled) return size_t(h.bytes);
  return (size_t{1} << (h.cls + kMinShift)) - h.offset;
}

void BlockPool::prefill(size_t size, size_t count, size_t align) {
  const int c = classOf(need(size, align));
  if (c == kClasses) return;
  std::lock_guard<std::mutex> g(lock_);
  // Counts blocks already waiting, so a repeated call tops the list up instead of adding `count`
  // more.
  while (freeCount_[c] < count) {
    auto* b = static_cast<FreeBlock*>(std::aligned_alloc(kHeader, size_t{1} << (c + kMinShift)));
    if (!b) return;
    ++fetched_;
    b->next = free_[c];
    free_[c] = b;
    ++freeCount_[c];
  }
}

size_t BlockPool::fetched() {
  std::lock_guard<std::mutex> g(lock_);
  return fetched_;
}
