// The key-to-integer contract on both stores, and the SQLite store's file: buffering until commit,
// one transaction per commit, the schema, and values surviving a close and reopen.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "backends/sqlite/sqlite_pool.hpp"
#include "backends/sqlite/sqlite_store.hpp"
#include "platform/store/memory_store.hpp"
#include "store/store_test_support.hpp"
#include "support/alloc_counter.hpp"

using storetest::RawDb;
using storetest::TempDir;

namespace {

// Both stores behind the same interface; the SQLite one also checks every case after a reopen.
struct StoreKind {
  const char* name;
  bool onFile;
};

class StoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    log.setEcho(false);
    store = make();
  }
  std::unique_ptr<SettingsStore> make() {
    if (!GetParam().onFile) return std::make_unique<MemoryStore>();
    return SqliteStore::open(dir / "progress.db", log);
  }
  // Commits, and on a file closes and reopens, so every check below also holds for what is durable.
  void persist() {
    store->commit();
    if (!GetParam().onFile) return;
    store.reset();
    store = make();
  }
  TempDir dir;
  Log log;
  std::unique_ptr<SettingsStore> store;
};

TEST_P(StoreContract, GetYieldsTheDefaultOnlyForAbsentKeys) {
  for (const int32_t def : {0, -7, INT32_MIN, INT32_MAX}) EXPECT_EQ(store->get("starnumber", def), def);
  store->set("starnumber", 0);
  persist();
  for (const int32_t def : {-7, INT32_MIN, INT32_MAX}) EXPECT_EQ(store->get("starnumber", def), 0);
}

TEST_P(StoreContract, SetOverwritesAndKeepsEvery32BitValue) {
  const std::pair<const char*, int32_t> cases[] = {
      {"min", INT32_MIN}, {"max", INT32_MAX}, {"minusOne", -1}, {"zero", 0}, {"Level", 31}};
  for (const auto& [key, value] : cases) {
    store->set(key, 12345);
    store->set(key, value);
  }
  persist();
  for (const auto& [key, value] : cases) EXPECT_EQ(store->get(key, 99), value) << key;
  EXPECT_EQ(store->entries().size(), std::size(cases));
}

TEST_P(StoreContract, KeysAreCaseSensitiveAndTakenAsTheyStand) {
  // Keys reach SQL only as bound text: quotes, SQL and non-ASCII are plain key text.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"Level", 1}, {"level", 2},  {"LEVEL", 3},
      {"", 4},      {" Level", 5}, {"x'); DROP TABLE settings;--", 6},
      {"a\"b", 7},  {"ключ", 8},   {std::string(1000, 'k'), 9},
      {"?1", 10}};
  for (const auto& [key, value] : cases) store->set(key, value);
  persist();
  for (const auto& [key, value] : cases) EXPECT_EQ(store->get(key, -1), value) << key;
  EXPECT_EQ(store->entries().size(), cases.size());
}

TEST_P(StoreContract, RemoveDeletesOneKeyAndIgnoresAbsentOnes) {
  store->set("StarsLevel1Round1", 3);
  store->set("StarsLevel1Round2", 2);
  persist();
  store->remove("StarsLevel1Round1");
  store->remove("StarsLevel9Round9");  // never set
  EXPECT_EQ(store->get("StarsLevel1Round1", -1), -1);
  persist();
  EXPECT_EQ(store->get("StarsLevel1Round1", -1), -1);
  EXPECT_EQ(store->get("StarsLevel1Round2", -1), 2);
  // A key set again after its removal, in the same commit, is present.
  store->remove("StarsLevel1Round2");
  store->set("StarsLevel1Round2", 1);
  persist();
  EXPECT_EQ(store->get("StarsLevel1Round2", -1), 1);
}

TEST_P(StoreContract, AllGameKeysRoundTripAndResetLeavesNone) {
  const auto& keys = storetest::gameKeys();
  ASSERT_EQ(keys.size(), 122u);
  for (size_t i = 0; i < keys.size(); ++i) store->set(keys[i], storetest::valueFor(5, i));
  persist();
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(store->get(keys[i], 0), storetest::valueFor(5, i)) << keys[i];
  for (const auto& key : keys) store->remove(key);
  persist();
  EXPECT_TRUE(store->entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fallback when no file can be written: a save of keys it already holds allocates nothing, so
// a player without a writable folder still takes stars without the allocator.
TEST(MemoryStoreTest, SavingKeysItHoldsAllocatesNothing) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  MemoryStore store;
  for (const auto& [key, value] : storetest::fullSet(1)) store.set(key, value);
  const auto values = storetest::fullSet(2);
  alloc_count::allocations = 0;
  alloc_count::counting = true;
  for (const auto& [key, value] : values) store.set(key, value);
  store.commit();
  alloc_count::counting = false;
  EXPECT_EQ(alloc_count::allocations, 0);
  for (const auto& [key, value] : values) EXPECT_EQ(store.get(key, -1), value) << key;
}

TEST(MemoryStoreTest, CountsCommitsAndIsNotPersistent) {
  MemoryStore store;
  store.commit();
  store.commit();
  EXPECT_EQ(store.commits(), 2);
  EXPECT_FALSE(store.persistent());
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { log.setEcho(false); }
  std::filesystem::path file() const { return dir / "progress.db"; }
  std::filesystem::path wal() const { return dir / "progress.db-wal"; }
  std::unique_ptr<SqliteStore> open() { return SqliteStore::open(file(), log); }
  // What another connection sees, key by key.
  std::map<std::string, int32_t> onDisk() {
    RawDb raw(file());
    std::map<std::string, int32_t> m;
    const auto keys = raw.column("SELECT key FROM settings ORDER BY key");
    const auto values = raw.column("SELECT value FROM settings ORDER BY key");
    for (size_t i = 0; i < keys.size(); ++i) m[keys[i]] = std::stoi(values[i]);
    return m;
  }
  void saveAll(SettingsStore& store, int64_t generation) {
    for (const auto& [key, value] : storetest::fullSet(generation)) store.set(key, value);
  }
  TempDir dir;
  Log log;
};

TEST_F(SqliteStoreTest, NewFileHasTheSchemaWalAndFullSync) {
  auto store = open();
  RawDb raw(file());
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE type = 'table'"),
            (std::vector<std::string>{"CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
                                      "CREATE TABLE preferences(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
                                      "CREATE TABLE store_owner(id INTEGER NOT NULL, commits INTEGER NOT NULL)"}));
  EXPECT_EQ(raw.column("PRAGMA user_version"), std::vector<std::string>{"1"});
  EXPECT_EQ(raw.column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(store->synchronousLevel(), 2);  // FULL
  EXPECT_TRUE(store->persistent());
  // Reopening a good file keeps it as it is.
  store.reset();
  store = open();
  // The three tables and the two key indexes.
  EXPECT_EQ(RawDb(file()).column("SELECT count(*) FROM sqlite_master"), std::vector<std::string>{"5"});
  EXPECT_EQ(store->synchronousLevel(), 2);
}

TEST_F(SqliteStoreTest, ChangesStayInMemoryUntilCommit) {
  auto store = open();
  store->set("starnumber", 4);
  store->set("Level", 2);
  EXPECT_EQ(store->get("starnumber", 0), 4);  // reads see the buffer
  EXPECT_EQ(store->pendingCount(), 2u);
  EXPECT_TRUE(onDisk().empty());
  store->commit();
  EXPECT_EQ(store->pendingCount(), 0u);
  EXPECT_EQ(onDisk(), (std::map<std::string, int32_t>{{"Level", 2}, {"starnumber", 4}}));

  store->remove("Level");
  store->set("starnumber", 5);
  EXPECT_EQ(onDisk(), (std::map<std::string, int32_t>{{"Level", 2}, {"starnumber", 4}}));
  store->commit();
  EXPECT_EQ(onDisk(), (std::map<std::string, int32_t>{{"starnumber", 5}}));
}

TEST_F(SqliteStoreTest, EachCommitIsOneTransaction) {
  auto store = open();
  const int before = storetest::walCommits(wal());
  {
    // The log counter itself sees transactions apart: two writes outside one transaction count two.
    RawDb raw(file());
    raw.exec("INSERT INTO settings VALUES('probe1', 1)");
    raw.exec("DELETE FROM settings WHERE key = 'probe1'");
  }
  ASSERT_EQ(storetest::walCommits(wal()), before + 2);
  saveAll(*store, 1);
  store->commit();
  EXPECT_EQ(storetest::walCommits(wal()), before + 3)
      << "a save-all of 122 keys must reach the file in one transaction";
  saveAll(*store, 2);
  store->remove("Level");
  store->commit();
  EXPECT_EQ(storetest::walCommits(wal()), before + 4);
  // Nothing buffered, or only values equal to the stored ones: no transaction at all.
  store->commit();
  store->set("starnumber", storetest::fullSet(2).at("starnumber"));
  store->commit();
  EXPECT_EQ(storetest::walCommits(wal()), before + 4);
  for (const auto& key : storetest::gameKeys()) store->remove(key);
  store->commit();
  EXPECT_EQ(storetest::walCommits(wal()), before + 5) << "a reset of 122 keys must reach the file in one transaction";
  EXPECT_TRUE(onDisk().empty());
}

// The store keeps room for the keys the game stores, and SQLite's pool holds what a save needs
// once the store is open: a save in play allocates nothing, the first on a new file included.
TEST_F(SqliteStoreTest, SavingTheGameKeysAllocatesNothingFromTheFirstSave) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  SqliteStoreOptions options;
  options.salvageKeys = storetest::gameKeys();
  auto store = SqliteStore::open(file(), log, options);
  if (!sqlite_pool::installed()) GTEST_SKIP() << "SQLite was started in this process before any store was opened";
  EXPECT_TRUE(onDisk().empty());  // the warm-up at open wrote nothing
  for (int64_t generation = 1; generation <= 3; ++generation) {
    const auto values = storetest::fullSet(generation);
    alloc_count::allocations = 0;
    alloc_count::counting = true;
    for (const auto& [key, value] : values) store->set(key, value);
    store->commit();
    alloc_count::counting = false;
    EXPECT_EQ(alloc_count::allocations, 0) << "save " << generation;
    EXPECT_EQ(onDisk(), values) << "save " << generation;
  }
  // A key the game does not store still saves, allocating as it must.
  store->set("a key of no round", 5);
  store->commit();
  EXPECT_EQ(onDisk().at("a key of no round"), 5);
}

TEST_F(SqliteStoreTest, ClosingCommitsWhatIsBuffered) {
  {
    auto store = open();
    saveAll(*store, 9);
  }
  EXPECT_EQ(onDisk(), storetest::fullSet(9));
}

TEST_F(SqliteStoreTest, FailedCommitKeepsChangesBufferedUntilOneSucceeds) {
  auto store = open();
  saveAll(*store, 1);
  store->commit();
  store->setNoRoom(true);
  // New keys need new pages, which a full device cannot give.
  std::vector<std::string> extra;
  for (int i = 0; i < 400; ++i) extra.push_back("extraKeyNeedingRoom" + std::string(60, 'x') + std::to_string(i));
  saveAll(*store, 2);
  for (const auto& key : extra) store->set(key, 7);
  store->commit();
  ASSERT_TRUE(store->lastCommitFailed());
  EXPECT_EQ(store->pendingCount(), 122u + extra.size());
  EXPECT_EQ(store->get("Level", 0), storetest::fullSet(2).at("Level"));
  EXPECT_EQ(onDisk(), storetest::fullSet(1)) << "a failed commit must leave the previous save whole";
  store->commit();  // retried every frame: logged once, not every time
  EXPECT_EQ(log.errorCount(), 1u);
  EXPECT_TRUE(log.contains(file().string())) << log.entries().back().text;
  EXPECT_TRUE(log.contains("full"));

  store->setNoRoom(false);
  store->commit();
  EXPECT_FALSE(store->lastCommitFailed());
  EXPECT_EQ(store->pendingCount(), 0u);
  EXPECT_TRUE(log.contains("again"));
  store.reset();
  auto expected = storetest::fullSet(2);
  for (const auto& key : extra) expected[key] = 7;
  EXPECT_EQ(onDisk(), expected);
}

// Only a string literal can become SQL: no runtime text converts to SqlText.
static_assert(!std::is_constructible_v<SqlText, const char*>);
static_assert(!std::is_constructible_v<SqlText, std::string>);
static_assert(std::is_constructible_v<SqlText, const char (&)[7]>);

}  // namespace
