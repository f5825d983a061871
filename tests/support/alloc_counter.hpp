// Counts the C++ heap allocations made on the calling thread while `counting` is set, for the
// suites that prove a steady frame allocates nothing. Every test program links the counting
// operator new; under AddressSanitizer the sanitizer owns the allocator and nothing is counted.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define STARLANE_COUNTING_NEW 0
#else
#define STARLANE_COUNTING_NEW 1
#endif

namespace alloc_count {
extern thread_local bool counting;
extern thread_local long allocations;
}  // namespace alloc_count
