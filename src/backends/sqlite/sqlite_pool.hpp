// SQLite's memory, kept: SQLite allocates through free lists by size class (its page cache, which
// each save reads afresh, its statements' cursors, the log's buffers), so a save in play reuses the
// room the save before it, or the warm-up at open, left there, instead of calling the C allocator.
#pragma once
#include <cstddef>

namespace sqlite_pool {
// Routes SQLite's allocations through the pool; idempotent, and called before SQLite is first used.
// It takes effect only if nothing in the process has started SQLite before. Under AddressSanitizer
// SQLite keeps the C allocator, so that the sanitizer still sees each block.
void install();
// Whether SQLite allocates from the pool.
bool installed();
}  // namespace sqlite_pool
