// Floor for the store's save-all: a bare SQLite transaction with the store's pragmas (WAL,
// synchronous=FULL) writing 122 integer keys into the same table, prepared once, and nothing else.
//
//   sqlite_floor [--repeat N]
// prints "sqlite_floor: commit_us C", the median wall time of N transactions (default 200), each
// with its fsync, on a scratch file under /tmp.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite_floor: %s: %s\n", sql, err ? err : "?");
  sqlite3_free(err);
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  int repeat = 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  char dir[] = "/tmp/starlane-sqlite-floor-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string file = std::string(dir) + "/floor.db";
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 1;
  if (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=FULL") ||
      !exec(db, "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"))
    return 1;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(
      db, "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", -1,
      &upsert, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < 122; ++i) keys.push_back("key" + std::to_string(i));
  std::vector<double> us;
  for (int r = 0; r < repeat + 1; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    exec(db, "BEGIN IMMEDIATE");
    for (int i = 0; i < 122; ++i) {
      sqlite3_bind_text(upsert, 1, keys[size_t(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(upsert, 2, r * 1000 + i);
      sqlite3_step(upsert);
      sqlite3_reset(upsert);
    }
    exec(db, "COMMIT");
    const double t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (r > 0) us.push_back(t);  // the first creates the rows
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  unlink(file.c_str());
  unlink((file + "-wal").c_str());
  unlink((file + "-shm").c_str());
  rmdir(dir);
  std::sort(us.begin(), us.end());
  std::printf("sqlite_floor: commit_us %.1f\n", us[us.size() / 2]);
  return 0;
}
