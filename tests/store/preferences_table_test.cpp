// The preferences table beside the progress: kept across restarts, left alone by an erase of the
// progress, a bad value costing only its own key, and the store's guarantees (old files, damaged
// files, a read-only device, a second copy) holding for it as for the progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "backends/sqlite/guarded_store.hpp"
#include "backends/sqlite/store_opener.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"
#include "platform/store/preference_keys.hpp"
#include "store/store_test_support.hpp"

namespace fs = std::filesystem;
using storetest::RawDb;
using storetest::TempDir;

namespace {

using Values = std::map<std::string, int32_t, std::less<>>;

// Every preference away from its default.
Preferences chosen() {
  Preferences p;
  p.colourAssist = false;
  p.leftHanded = true;
  p.floatingJoystick = true;
  p.reducedMotion = true;
  p.language = 3;
  return p;
}

class PreferencesTableTest : public ::testing::Test {
 protected:
  void SetUp() override { log.setEcho(false); }
  fs::path file() const { return dir / kProgressFileName; }
  // A closed store with the whole progress at `generation` and the preferences `prefs`.
  void saveAll(int64_t generation, const Preferences& prefs) {
    auto store = SqliteStore::open(file(), log);
    for (const auto& [key, value] : storetest::fullSet(generation)) store->set(key, value);
    writePreferences(*store, prefs);
  }
  std::map<std::string, int32_t> progressOf(const SettingsStore& store) {
    const auto e = store.entries();
    return {e.begin(), e.end()};
  }
  TempDir dir;
  Log log;
};

TEST_F(PreferencesTableTest, RoundTripInTheirOwnTableBesideTheProgress) {
  saveAll(3, chosen());
  {
    auto store = SqliteStore::open(file(), log);
    EXPECT_EQ(readPreferences(*store, log), chosen());
    EXPECT_EQ(progressOf(*store), storetest::fullSet(3));
  }
  RawDb raw(file());
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name = 'preferences'"),
            std::vector<std::string>{"CREATE TABLE preferences(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"});
  EXPECT_EQ(raw.column("SELECT key || '=' || value FROM preferences ORDER BY key"),
            (std::vector<std::string>{"colourAssist=0", "floatingJoystick=1", "language=3", "leftHanded=1",
                                      "reducedMotion=1"}));
  // The progress table holds the 122 keys and nothing of the preferences.
  EXPECT_EQ(raw.column("SELECT count(*) FROM settings"), std::vector<std::string>{"122"});
  EXPECT_EQ(raw.column("SELECT count(*) FROM settings WHERE key IN ('leftHanded', 'language')"),
            std::vector<std::string>{"0"});
}

TEST_F(PreferencesTableTest, FirstStartReadsTheDefaultsAndOnlyAChangeIsWritten) {
  auto store = SqliteStore::open(file(), log);
  EXPECT_EQ(readPreferences(*store, log), Preferences{});
  writePreferences(*store, Preferences{});
  const size_t firstWrite = store->pendingCount();
  store->commit();
  writePreferences(*store, Preferences{});
  EXPECT_EQ(firstWrite, preferenceKeys().size());
  EXPECT_EQ(store->pendingCount(), 0u) << "values already held are not written again";
  Preferences p;
  p.leftHanded = true;
  writePreferences(*store, p);
  EXPECT_EQ(store->pendingCount(), 1u);
}

// Erasing progress deletes the 122 keys of the settings table; the preferences stay.
TEST_F(PreferencesTableTest, ErasingTheProgressLeavesThePreferences) {
  saveAll(5, chosen());
  {
    auto store = SqliteStore::open(file(), log);
    for (const auto& key : storetest::gameKeys()) store->remove(key);
  }
  auto store = SqliteStore::open(file(), log);
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(readPreferences(*store, log), chosen());
}

// Each bad value costs its own key only, with a line naming it; the other keys and the progress load.
TEST_F(PreferencesTableTest, ADamagedOrOutOfRangeValueFallsBackToItsDefault) {
  struct Case {
    const char* key;
    const char* sql;     // the stored value, as SQL
    const char* logged;  // what the log line must say
  };
  const Case cases[] = {
      {"leftHanded", "7", "\"leftHanded\" holds 7, outside 0 to 1"},
      {"floatingJoystick", "-1", "\"floatingJoystick\" holds -1, outside 0 to 1"},
      {"language", "4", "\"language\" holds 4, outside 0 to 3"},
      {"language", "-2147483648", "\"language\" holds -2147483648"},
      {"colourAssist", "'yes'", "\"colourAssist\" holds a value that is not a 32-bit integer"},
      {"reducedMotion", "1099511627776", "\"reducedMotion\" holds a value that is not a 32-bit integer"},
      {"reducedMotion", "0.5", "\"reducedMotion\" holds a value that is not a 32-bit integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.sql);
    const TempDir here;
    const fs::path f = here / kProgressFileName;
    {
      auto store = SqliteStore::open(f, log);
      for (const auto& [key, value] : storetest::fullSet(2)) store->set(key, value);
      writePreferences(*store, chosen());
    }
    RawDb(f).exec(std::string("UPDATE preferences SET value = ") + c.sql + " WHERE key = '" + c.key + "'");
    Log seen;
    seen.setEcho(false);
    auto store = SqliteStore::open(f, seen);
    const Preferences got = readPreferences(*store, seen);

    Preferences expected = chosen();
    const Preferences defaults;
    const std::string key = c.key;
    if (key == "leftHanded") expected.leftHanded = defaults.leftHanded;
    if (key == "floatingJoystick") expected.floatingJoystick = defaults.floatingJoystick;
    if (key == "language") expected.language = defaults.language;
    if (key == "colourAssist") expected.colourAssist = defaults.colourAssist;
    if (key == "reducedMotion") expected.reducedMotion = defaults.reducedMotion;
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(seen.contains(c.logged)) << (seen.entries().empty() ? "" : seen.entries().back().text);
    EXPECT_TRUE(seen.contains("using its default"));
    EXPECT_EQ(progressOf(*store), storetest::fullSet(2));
    // The next save of the preferences mends the bad row.
    writePreferences(*store, got);
    store.reset();
    Log quiet;
    quiet.setEcho(false);
    auto again = SqliteStore::open(f, quiet);
    EXPECT_EQ(readPreferences(*again, quiet), expected);
    EXPECT_FALSE(quiet.contains("using its default"));
  }
}

// A file from before the preferences existed opens as it is and gains the table.
TEST_F(PreferencesTableTest, OldDatabaseWithoutTheTableOpensAndGainsIt) {
  {
    RawDb raw(file());
    raw.exec("PRAGMA journal_mode=WAL");
    raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    raw.exec("PRAGMA user_version=1");
    raw.exec("INSERT INTO settings VALUES('starnumber', 17), ('Level', 9)");
  }
  StoreOpenResult opened = openProgressStore(dir.path, log);
  EXPECT_TRUE(opened.persistent);
  EXPECT_EQ(opened.message, "");
  EXPECT_EQ(progressOf(*opened.store), (std::map<std::string, int32_t>{{"Level", 9}, {"starnumber", 17}}));
  EXPECT_EQ(readPreferences(*opened.store, log), Preferences{});
  writePreferences(*opened.store, chosen());
  opened.store->commit();
  opened.store.reset();
  EXPECT_EQ(RawDb(file()).column("SELECT count(*) FROM preferences"), std::vector<std::string>{"5"});
  StoreOpenResult again = openProgressStore(dir.path, log);
  EXPECT_EQ(readPreferences(*again.store, log), chosen());
  EXPECT_EQ(log.errorCount(), 0u);
}

// A preferences table of the wrong shape is replaced; the progress beside it is not set aside.
TEST_F(PreferencesTableTest, PreferencesTableOfTheWrongShapeIsReplacedAndTheProgressKept) {
  saveAll(4, chosen());
  {
    RawDb raw(file());
    raw.exec("DROP TABLE preferences");
    raw.exec("CREATE TABLE preferences(name TEXT, setting TEXT)");
    raw.exec("INSERT INTO preferences VALUES('leftHanded', 'on')");
  }
  StoreOpenResult opened = openProgressStore(dir.path, log);
  EXPECT_TRUE(opened.persistent);
  EXPECT_EQ(progressOf(*opened.store), storetest::fullSet(4));
  EXPECT_EQ(readPreferences(*opened.store, log), Preferences{});
  EXPECT_TRUE(log.contains("preferences table with the wrong columns"));
  writePreferences(*opened.store, chosen());
  opened.store.reset();
  EXPECT_EQ(readPreferences(*openProgressStore(dir.path, log).store, log), chosen());
}

// A damaged file is set aside; what still reads of both tables comes back in the fresh one.
TEST_F(PreferencesTableTest, DamagedFileGivesBackItsPreferencesWithItsProgress) {
  saveAll(6, chosen());
  {
    RawDb raw(file());
    // A progress table of the wrong columns: the file is not ours as it stands and goes aside.
    raw.exec("PRAGMA writable_schema=ON");
    raw.exec(
        "UPDATE sqlite_master SET sql = replace(sql, 'value INTEGER NOT NULL', 'value TEXT') "
        "WHERE name = 'settings'");
  }
  StoreOpenResult opened = openProgressStore(dir.path, log);
  ASSERT_TRUE(opened.persistent) << opened.message;
  EXPECT_NE(opened.message.find("could not be read"), std::string::npos) << opened.message;
  EXPECT_EQ(readPreferences(*opened.store, log), chosen());
}

// A folder another copy of the game holds, and a device that refuses writes: the saved preferences
// are shown, and a change made there reaches nothing on the device.
TEST_F(PreferencesTableTest, SecondCopyAndReadOnlyDeviceShowThemAndSaveNothing) {
  saveAll(7, chosen());
  StoreOpenResult first = openProgressStore(dir.path, log);
  ASSERT_TRUE(first.persistent);
  for (const bool readOnlyDevice : {false, true}) {
    SCOPED_TRACE(readOnlyDevice ? "read-only device" : "second copy");
    SqliteStoreOptions options;
    options.readOnly = readOnlyDevice;
    if (readOnlyDevice) first.store.reset();  // the folder is free; the device refuses
    StoreOpenResult other = openProgressStore(dir.path, log, options);
    EXPECT_FALSE(other.persistent);
    EXPECT_EQ(readPreferences(*other.store, log), chosen());
    Preferences changed = chosen();
    changed.leftHanded = false;
    writePreferences(*other.store, changed);
    other.store->commit();
    EXPECT_EQ(other.store->unsavedCount(), 1u);
    other.store.reset();
    EXPECT_EQ(RawDb(file()).column("SELECT value FROM preferences WHERE key = 'leftHanded'"),
              std::vector<std::string>{"1"});
  }
}

// A commit that meets a damaged file writes a fresh one from memory: the preferences go with it.
TEST_F(PreferencesTableTest, FileDamagedDuringPlayIsRewrittenWithThePreferences) {
  saveAll(8, chosen());
  StoreOpenResult opened = openProgressStore(dir.path, log);
  ASSERT_TRUE(opened.persistent);
  {
    // Junk over the progress table's key index, behind the store's back.
    RawDb raw(file());
    const auto root = raw.column("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_settings_1'");
    ASSERT_EQ(root.size(), 1u);
    const int fd = ::open(file().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string junk(4096, '\xA5');
    ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), (std::stol(root[0]) - 1) * 4096), 4096);
    close(fd);
  }
  opened.store->set("starnumber", 99);
  opened.store->commit();
  EXPECT_TRUE(log.contains("found damaged while saving"));
  opened.store.reset();
  StoreOpenResult again = openProgressStore(dir.path, log);
  EXPECT_EQ(again.message, "");
  EXPECT_EQ(readPreferences(*again.store, log), chosen());
  EXPECT_EQ(again.store->get("starnumber", 0), 99);
}

// The game's side: read at start into the engine, written back by the frame that changed them.
TEST_F(PreferencesTableTest, EngineLoadsThemAtStartAndSavesAChangeAtTheEndOfItsFrame) {
  saveAll(1, chosen());
  ScriptRegistry reg;
  {
    StoreOpenResult opened = openProgressStore(dir.path, log);
    Engine engine(reg, log);
    engine.setStore(opened.store.get());
    engine.setScene(loadSceneText(reg, ".", R"({"objects":[]})", "t.json"));
    engine.loadPreferences();
    EXPECT_EQ(engine.preferences(), chosen());
    engine.preferences().leftHanded = false;
    engine.preferences().language = 1;
    engine.frame(1 / 60.0f);
    // Committed with the frame, not only at close.
    EXPECT_EQ(
        RawDb(file()).column("SELECT value FROM preferences WHERE key IN ('leftHanded', 'language') ORDER BY key"),
        (std::vector<std::string>{"1", "0"}));
  }
  StoreOpenResult again = openProgressStore(dir.path, log);
  Engine engine(reg, log);
  engine.setStore(again.store.get());
  engine.loadPreferences();
  Preferences expected = chosen();
  expected.leftHanded = false;
  expected.language = 1;
  EXPECT_EQ(engine.preferences(), expected);
}

}  // namespace
