// The writer the crash tests kill: it saves (or saves and erases in turn) the game's 122 keys in
// a loop, one commit each, and after every commit that returned tells its parent on stdout.
//   store_crash_child FILE saveall|alternate FIRST
// Generation g writes every key at its value of g; in alternate mode the odd generations delete
// every key instead, as the menu's erase does.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backends/sqlite/sqlite_store.hpp"
#include "store/store_test_support.hpp"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[2], "saveall") != 0 && std::strcmp(argv[2], "alternate") != 0)) {
    std::fprintf(stderr, "usage: store_crash_child FILE saveall|alternate FIRST\n");
    return 2;
  }
  const bool alternate = std::strcmp(argv[2], "alternate") == 0;
  Log log;
  std::unique_ptr<SqliteStore> store;
  try {
    store = SqliteStore::open(argv[1], log);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_crash_child: %s\n", e.what());
    return 1;
  }
  const auto& keys = storetest::gameKeys();
  for (long long g = std::stoll(argv[3]);; ++g) {
    if (alternate && g % 2 == 1) {
      for (const auto& key : keys) store->remove(key);
    } else {
      // The game's save-all order: "Level" before "starnumber", then the rounds.
      store->set(keys[1], storetest::valueFor(g, 1));
      store->set(keys[0], storetest::valueFor(g, 0));
      for (size_t i = 2; i < keys.size(); ++i) store->set(keys[i], storetest::valueFor(g, i));
    }
    store->commit();
    if (store->lastCommitFailed()) return 3;  // the log line already says why
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n", g);
    // One write per line: shorter than a pipe's atomic size, so a kill never cuts one in half.
    if (write(STDOUT_FILENO, line, size_t(n)) != n) return 4;
  }
}
