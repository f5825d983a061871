// The progress store on a real file with synchronous=FULL: the load at every menu start and the
// save-all at every finish, each with its commit. The save-all must stay well inside one frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include "backends/sqlite/sqlite_store.hpp"
#include "backends/sqlite/store_opener.hpp"
#include "progress/progress_store.hpp"
#include "progress/progress_table.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch folder under /tmp, on the machine's disk, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/starlane-store-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path file() const { return path_ / "progress.db"; }

 private:
  fs::path path_;
};

// Every stored field of the table at a value of `generation`, so no write repeats the one before.
void fillTable(int generation) {
  auto& t = progress::table();
  t.starsNumber = generation;
  t.defineLevel = generation + 1;
  for (int i = 0; i < progress::kRounds; ++i) {
    t.rounds[size_t(i)].stars = generation + i;
    for (int k = 0; k < 3; ++k) t.rounds[size_t(i)].starBool[k] = (generation + i + k) % 2;
  }
}

Log& quietLog() {
  static Log log = [] {
    Log l;
    l.setEcho(false);
    return l;
  }();
  return log;
}

// Open the file (checks included) and read the 122 keys into the table, as a menu start does.
void BM_OpenAndLoad122(benchmark::State& state) {
  const ScratchDir dir;
  {
    auto store = SqliteStore::open(dir.file(), quietLog());
    fillTable(7);
    progress::saveAll(*store);
  }
  for (auto _ : state) {
    auto store = SqliteStore::open(dir.file(), quietLog());
    progress::load(*store);
    benchmark::DoNotOptimize(progress::table().starsNumber);
  }
}
BENCHMARK(BM_OpenAndLoad122)->Unit(benchmark::kMicrosecond);

// The same open as the game makes it at start-up: the folder's lock, every check, the guard.
void BM_OpenProgressStore(benchmark::State& state) {
  const ScratchDir dir;
  {
    auto store = SqliteStore::open(dir.file(), quietLog());
    fillTable(7);
    progress::saveAll(*store);
  }
  for (auto _ : state) {
    StoreOpenResult opened = openProgressStore(dir.file().parent_path(), quietLog());
    benchmark::DoNotOptimize(opened.store->get("Level", 0));
  }
}
BENCHMARK(BM_OpenProgressStore)->Unit(benchmark::kMicrosecond);

// Floors for the open-time check: a bare connection running SQLite's quick check, and the same with
// its full check (what the store runs), on the same 122-key file.
template <bool Full>
void BM_BareOpenWithCheck(benchmark::State& state) {
  const ScratchDir dir;
  {
    auto store = SqliteStore::open(dir.file(), quietLog());
    fillTable(7);
    progress::saveAll(*store);
  }
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir.file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, Full ? "PRAGMA integrity_check" : "PRAGMA quick_check", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
}
BENCHMARK_TEMPLATE(BM_BareOpenWithCheck, false)->Name("BM_BareOpenQuickCheck")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BareOpenWithCheck, true)->Name("BM_BareOpenIntegrityCheck")->Unit(benchmark::kMicrosecond);

// The load alone, on a store already open (what a return to the menu costs once the file is open).
void BM_Load122FromOpenStore(benchmark::State& state) {
  const ScratchDir dir;
  auto store = SqliteStore::open(dir.file(), quietLog());
  fillTable(3);
  progress::saveAll(*store);
  store->commit();
  for (auto _ : state) {
    progress::load(*store);
    benchmark::DoNotOptimize(progress::table().defineLevel);
  }
}
BENCHMARK(BM_Load122FromOpenStore)->Unit(benchmark::kMicrosecond);

// Save-all of 122 changed values and the commit that makes them durable (fsync included).
void BM_SaveAll122AndCommit(benchmark::State& state) {
  const ScratchDir dir;
  auto store = SqliteStore::open(dir.file(), quietLog());
  int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fillTable(++generation);
    state.ResumeTiming();
    progress::saveAll(*store);
    store->commit();
  }
  if (store->lastCommitFailed()) state.SkipWithError("commit failed");
  state.counters["synchronous"] = store->synchronousLevel();
}
BENCHMARK(BM_SaveAll122AndCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// An erase of the 122 keys in one commit, then the save-all that puts them back.
void BM_Reset122ThenSaveAll(benchmark::State& state) {
  const ScratchDir dir;
  auto store = SqliteStore::open(dir.file(), quietLog());
  int generation = 0;
  for (auto _ : state) {
    progress::reset(*store);
    store->commit();
    fillTable(++generation);
    progress::saveAll(*store);
    store->commit();
  }
  if (store->lastCommitFailed()) state.SkipWithError("commit failed");
}
BENCHMARK(BM_Reset122ThenSaveAll)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
