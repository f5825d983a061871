// Memory kept in free lists by size class, for the libraries whose allocator can be replaced
// (Bullet, SQLite): a freed block goes back to its list, not to the C allocator, so that what one
// scene or one save needed is there for the next without allocating. Lists can be filled ahead
// (prefill) for what a scene is known to need, so that even its first play allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

class BlockPool {
 public:
  // Under AddressSanitizer the libraries keep the C allocator, so that the sanitizer sees each block.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kInUse = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr bool kInUse = false;
#else
  static constexpr bool kInUse = true;
#endif
#else
  static constexpr bool kInUse = true;
#endif

  // Classes of 16 bytes to 8 MiB by powers of two; larger blocks go to the C allocator each time.
  static constexpr int kMinShift = 4;
  static constexpr int kClasses = 20;

  BlockPool() = default;
  // Frees the blocks waiting in the lists. The libraries' pools are never destroyed, since a
  // library may free into its pool late in the process's exit.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A block of at least `size` usable bytes aligned to `align` (a power of two); null when the C
  // allocator has no room.
  void* take(size_t size, size_t align = kHeader);
  void give(void* block);
  // Usable bytes of a block from take().
  static size_t usable(const void* block);
  // Makes sure `count` blocks able to hold `size` bytes at `align` wait in their list.
  void prefill(size_t size, size_t count, size_t align = kHeader);
  // The class a block of `size` bytes at the default alignment falls in (kClasses: none, too large),
  // and the most such a class's blocks hold.
  static int classFor(size_t size) { return classOf(need(size, kHeader)); }
  static size_t classBytes(int cls) { return (size_t{1} << (cls + kMinShift)) - kHeader; }
  // Blocks fetched from the C allocator so far (tests and benchmarks).
  size_t fetched();

 private:
  static constexpr size_t kHeader = 16;  // in front of each block: its class and its offset from the raw block
  struct FreeBlock {
    FreeBlock* next;
  };
  std::mutex lock_;
  FreeBlock* free_[kClasses] = {};
  size_t freeCount_[kClasses] = {};
  size_t fetched_ = 0;

  static size_t need(size_t size, size_t align);
  static int classOf(size_t bytes);
};
