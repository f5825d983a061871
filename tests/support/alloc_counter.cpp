#include "support/alloc_counter.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace alloc_count {
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long frees = 0;
thread_local long cppAllocations = 0;
void (*onAllocation)(unsigned long size) = nullptr;

namespace {
long traceLeft = 0;
thread_local bool inTrace = false;

void traceAllocation(unsigned long size) {
  if (traceLeft <= 0 || inTrace) return;
  inTrace = true;
  --traceLeft;
  char head[64];
  const int len = std::snprintf(head, sizeof head, "---- allocation of %lu bytes\n", size);
  (void)!write(2, head, static_cast<size_t>(len));
  void* frames[32];
  backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
  inTrace = false;
}
}  // namespace

bool traceFromEnvironment() {
  const char* n = std::getenv("STARLANE_ALLOC_TRACE");
  if (!n || std::atol(n) <= 0) return false;
  traceLeft = std::atol(n);
  void* first[1];
  backtrace(first, 1);  // loads the unwinder before anything is counted
  onAllocation = traceAllocation;
  return true;
}
}  // namespace alloc_count

#if STARLANE_COUNTING_ALLOCS
// The C library's own allocator under its internal names. Defining the public names in the program
// replaces them for every library it loads (the C library supports this): each call is counted
// here and then served by the same allocator as before. operator new reaches malloc and so is
// counted once, through it.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}

namespace {
inline void noteAllocation(std::size_t n) {
  if (!alloc_count::counting) return;
  ++alloc_count::allocations;
  if (alloc_count::onAllocation) alloc_count::onAllocation(static_cast<unsigned long>(n));
}
inline void noteFree(void* p) {
  if (p && alloc_count::counting) ++alloc_count::frees;
}
inline bool validAlignment(std::size_t a) { return a != 0 && (a & (a - 1)) == 0; }
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  noteAllocation(n);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  noteAllocation(n * size);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  if (p && n == 0) noteFree(p);
  else noteAllocation(n);
  return __libc_realloc(p, n);
}
void* reallocarray(void* p, std::size_t n, std::size_t size) {
  if (size != 0 && n > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, n * size);
}
void free(void* p) {
  noteFree(p);
  __libc_free(p);
}
void cfree(void* p) { free(p); }
void* memalign(std::size_t align, std::size_t n) {
  noteAllocation(n);
  return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
  if (!validAlignment(align)) {
    errno = EINVAL;
    return nullptr;
  }
  noteAllocation(n);
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  if (!validAlignment(align) || align % sizeof(void*) != 0) return EINVAL;
  noteAllocation(n);
  void* p = __libc_memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t n) {
  noteAllocation(n);
  return __libc_valloc(n);
}
void* pvalloc(std::size_t n) {
  noteAllocation(n);
  return __libc_pvalloc(n);
}
}

// operator new is replaced only to tell the C++ allocations apart; each still reaches malloc above
// and counts there as well.
namespace {
void* newBlock(std::size_t n) {
  if (alloc_count::counting) ++alloc_count::cppAllocations;
  if (void* p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* newAligned(std::size_t n, std::align_val_t a) {
  if (alloc_count::counting) ++alloc_count::cppAllocations;
  void* p = nullptr;
  const std::size_t align = std::max(static_cast<std::size_t>(a), sizeof(void*));
  if (posix_memalign(&p, align, n ? n : 1) == 0) return p;
  throw std::bad_alloc();
}
}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) { return newBlock(n); }
void* operator new[](std::size_t n) { return newBlock(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (alloc_count::counting) ++alloc_count::cppAllocations;
  return malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return newAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return newAligned(n, a); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free(p); }
#endif
