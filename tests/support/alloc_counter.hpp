// Counts the heap allocations made on the calling thread while `counting` is set, for the suites
// and benchmarks that prove a steady frame allocates nothing. The counter sits at the C allocator
// (malloc, calloc, realloc, the aligned forms and free), so that Bullet's, SQLite's and the C++
// runtime's allocations all count. Every test program links it; under AddressSanitizer the
// sanitizer owns the allocator and nothing is counted.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define STARLANE_COUNTING_ALLOCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define STARLANE_COUNTING_ALLOCS 0
#endif
#endif
#ifndef STARLANE_COUNTING_ALLOCS
#define STARLANE_COUNTING_ALLOCS 1
#endif

namespace alloc_count {
extern thread_local bool counting;
extern thread_local long allocations;  // malloc, calloc, realloc and the aligned forms
extern thread_local long frees;        // free of a block, and realloc to size 0
// Of the allocations, those made through operator new: the C++ code's own. A GL driver allocates
// through malloc on the drawing thread as it likes; the renderer's own tests count these.
extern thread_local long cppAllocations;
// Called for each counted allocation (with counting still set), to trace where it comes from;
// whatever it allocates itself is counted too, so it should guard against running twice.
extern void (*onAllocation)(unsigned long size);
// STARLANE_ALLOC_TRACE=N: the call stacks of the first N counted allocations go to standard error,
// to find where they come from. Returns whether tracing is on.
bool traceFromEnvironment();
}  // namespace alloc_count
