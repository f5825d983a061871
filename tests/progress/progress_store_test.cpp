// The progress table's mapping to the settings store: key order of load, save-all and reset,
// defaults on missing keys, unchecked values, a round trip through the real file store, and GameData.
#include <gtest/gtest.h>

#include <climits>

#include "menu/main_menu_manager.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"
#include "platform/store/memory_store.hpp"
#include "progress/progress_scripts.hpp"
#include "progress/progress_store.hpp"
#include "progress/progress_table.hpp"
#include "round/manager.hpp"
#include "store/store_test_support.hpp"

namespace {

using storetest::gameKeys;

// Records every operation in order, over a memory store.
class RecordingStore : public MemoryStore {
 public:
  // Mutable because get is const, yet the order of reads has to be recorded too.
  mutable std::vector<std::string> gets;
  std::vector<std::string> sets, removes;
  void set(std::string_view key, int32_t value) override {
    // The key is copied into the list as a string, so the record stays valid after the caller's
    // view is gone. Repeated keys are kept, which lets a test count writes as well as order them.
    sets.emplace_back(key);
    MemoryStore::set(key, value);
  }
  int32_t get(std::string_view key, int32_t def) const override {
    gets.emplace_back(key);
    return MemoryStore::get(key, def);
  }
  void remove(std::string_view key) override {
    removes.emplace_back(key);
    MemoryStore::remove(key);
  }
};

// The table is one shared state for the whole process, so it is reset both before and after each
// test; otherwise values filled by one test would show up in the next.
struct Progress : ::testing::Test {
  void SetUp() override { progress::resetForTests(); }
  void TearDown() override { progress::resetForTests(); }
  // A distinct value in every stored field.
  static void fillDistinct(int seed) {
    // Seed 7 gives a total of 7, level 8 and round stars 17, 18 and so on. Flags depend only on
    // parity, so two seeds, one odd and one even, differ in every flag as well as in every number.
    progress::Table& t = progress::table();
    t.starsNumber = seed;
    t.defineLevel = seed + 1;
    for (int i = 0; i < progress::kRounds; ++i) {
      t.rounds[i].stars = seed + 10 + i;
      for (int k = 0; k < 3; ++k) t.rounds[i].starBool[k] = (i + k + seed) % 2;
    }
  }
};

TEST_F(Progress, KeyOrderOfLoadSaveAllAndReset) {
  const auto& keys = gameKeys();
  // Two single keys plus four for each of the 30 rounds: 2 + 30 * 4 = 122.
  ASSERT_EQ(keys.size(), 122u);
  EXPECT_EQ(keys.front(), "starnumber");
  EXPECT_EQ(keys[1], "Level");
  EXPECT_EQ(keys[2], "StarsLevel1Round1");
  // A round's keys are consecutive, its stars first and then its three flags, so indices 2 to 5
  // belong to the first round.
  EXPECT_EQ(keys[5], "level1Round1StarBool3");
  EXPECT_EQ(keys.back(), "level3Round10StarBool3");
  EXPECT_EQ(progress::storedKeys(), keys);

  RecordingStore store;
  progress::load(store);
  EXPECT_EQ(store.gets, keys);

  progress::saveAll(store);
  std::vector<std::string> swapped = keys;
  // Saving writes "Level" before "starnumber", the reverse of loading; the rest of the order is
  // the same.
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(store.sets, swapped);

  progress::reset(store);
  EXPECT_EQ(store.removes, keys);
  EXPECT_EQ(store.size(), 0u);
}

TEST_F(Progress, FreshInstallationLoadsZeroes) {
  MemoryStore store;
  // An empty store supplies no values, so the zeroes checked below are those of the freshly reset
  // table.
  progress::load(store);
  const progress::Table& t = progress::table();
  EXPECT_EQ(t.starsNumber, 0);
  EXPECT_EQ(t.defineLevel, 0);
  for (const auto& r : t.rounds) {
    EXPECT_EQ(r.stars, 0);
    EXPECT_EQ(r.starBool[0] + r.starBool[1] + r.starBool[2], 0);
    EXPECT_FALSE(r.active);
    EXPECT_FALSE(r.win);
  }
  EXPECT_FALSE(t.colorName.has_value());
  EXPECT_FALSE(t.gunColorName.has_value());
}

// A missing key keeps the value in memory, star flags included (a flag dropped to 0 would let a
// star already counted be counted again).
TEST_F(Progress, MissingKeysKeepTheValuesInMemory) {
  fillDistinct(7);
  const progress::Table before = progress::table();
  MemoryStore store;
  // Level 2 round 3 is index 10 + 3 - 1 = 12, whose stars were 7 + 10 + 12 = 29 before the load
  // puts 99 there.
  store.set("StarsLevel2Round3", 99);  // one key present among the missing
  progress::load(store);
  const progress::Table& t = progress::table();
  EXPECT_EQ(t.starsNumber, before.starsNumber);
  EXPECT_EQ(t.defineLevel, before.defineLevel);
  for (int i = 0; i < progress::kRounds; ++i) {
    EXPECT_EQ(t.rounds[i].stars, i == 12 ? 99 : before.rounds[i].stars) << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.rounds[i].starBool[k], before.rounds[i].starBool[k]) << i << "/" << k;
  }
}

// The flags of play live only in memory: a load over a full store (every menu visit) must carry
// them through untouched, won flags above all, which the menu's round locks rely on until the
// process ends.
TEST_F(Progress, LoadOverAFullStoreChangesOnlyTheStoredFields) {
  MemoryStore store;
  // Seeds 3 and 60 have opposite parity, so a flag that load skipped would be noticed just like a
  // skipped number.
  fillDistinct(3);
  progress::saveAll(store);
  fillDistinct(60);
  progress::Table& t = progress::table();
  t.gameOverBool = true;
  t.finish = true;
  t.colorName = "red";
  t.gunColorName = "";
  t.boolGun = true;
  t.destroyed = true;
  for (int i = 0; i < progress::kRounds; ++i) {
    t.rounds[i].active = i == 4;
    t.rounds[i].win = i % 3 == 0;
  }
  // Copied after the play flags are set and before the load. Only the stored fields are then
  // changed by hand, so the final comparison also fails if load disturbs one of the play flags.
  progress::Table expected = t;
  progress::load(store);
  expected.starsNumber = 3;
  expected.defineLevel = 4;
  for (int i = 0; i < progress::kRounds; ++i) {
    expected.rounds[i].stars = 3 + 10 + i;
    for (int k = 0; k < 3; ++k) expected.rounds[i].starBool[k] = (i + k + 3) % 2;
  }
  EXPECT_TRUE(progress::table() == expected);
}

TEST_F(Progress, StoredValuesLoadUncheckedIntoTheNamedFields) {
  struct Case {
    const char* key;
    int32_t value;
    int* field;
  } cases[] = {
      {"starnumber", -5, &MainMenuManager::starsNumber},
      {"Level", 31, &MainMenuManager::defineLevel},
      {"StarsLevel1Round10", 7, &Manager::StarsLevel1Round10},
      {"StarsLevel2Round1", INT_MIN, &Manager::StarsLevel2Round1},
      {"level1Round10StarBool2", 2, &Manager::level1Round10StarBool2},
      {"level3Round10StarBool3", INT_MAX, &Manager::level3Round10StarBool3},
      {"level2Round4StarBool1", -1, &Manager::level2Round4StarBool1},
  };
  MemoryStore store;
  // All keys are stored before a single load, so a value landing in another case's field is
  // caught. The flags get 2, -1 and INT_MAX to show that nothing is clamped to 0 or 1.
  for (const Case& c : cases) store.set(c.key, c.value);
  progress::load(store);
  for (const Case& c : cases) EXPECT_EQ(*c.field, c.value) << c.key;
}

TEST_F(Progress, NamedStaticsAreTheRecordsOfTheirRounds) {
  // Addresses are compared, not values: the static and the record must be the same storage, so
  // that a write through either name is seen through the other.
  EXPECT_EQ(&Manager::level2Round1, &progress::record(2, 1).active);
  // Levels and rounds count from 1, ten rounds to a level: (2 - 1) * 10 + 1 = 11. The index into
  // rounds is one less, hence 29 for level 3 round 10.
  EXPECT_EQ(progress::roundNumber(2, 1), 11);
  EXPECT_EQ(&Manager::level1Round10Win, &progress::table().rounds[9].win);
  EXPECT_EQ(&Manager::StarsLevel3Round10, &progress::table().rounds[29].stars);
  EXPECT_EQ(&Manager::level3Round1StarBool3, &progress::table().rounds[20].starBool[2]);
  EXPECT_EQ(&MainMenuManager::starsNumber, &progress::table().starsNumber);
  EXPECT_EQ(&Manager::finish, &progress::table().finish);
}

TEST_F(Progress, SaveAllThenLoadThroughTheFileStoreGivesBackEveryValue) {
  storetest::ProgressFile file;
  // A negative seed sends negative numbers through the file, flags included, since the remainder
  // keeps the sign: (0 + 0 - 3) % 2 is -1.
  fillDistinct(-3);
  const progress::Table saved = progress::table();
  {
    // The block ends this handle before the file is opened again, so the later load depends on
    // what commit wrote.
    auto store = file.open();
    progress::saveAll(*store);
    store->commit();
    EXPECT_EQ(store->entries().size(), 122u);
  }
  fillDistinct(500);  // a new process would start from zero; different values prove the load
  auto store = file.open();
  progress::load(*store);
  const progress::Table& t = progress::table();
  EXPECT_EQ(t.starsNumber, saved.starsNumber);
  EXPECT_EQ(t.defineLevel, saved.defineLevel);
  for (int i = 0; i < progress::kRounds; ++i) {
    EXPECT_EQ(t.rounds[i].stars, saved.rounds[i].stars);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.rounds[i].starBool[k], saved.rounds[i].starBool[k]);
  }
}

TEST_F(Progress, SaveAllWritesEveryKeyWithNoRoundActive) {
  MemoryStore store;
  progress::saveAll(store);
  EXPECT_EQ(store.size(), 122u);
  // The default of -1 tells a stored 0 from a key that was never written.
  for (const auto& k : gameKeys()) EXPECT_EQ(store.get(k, -1), 0) << k;
}

TEST_F(Progress, ResetAloneLeavesMemoryAndClearingZeroesOnlyStoredValuesAndWonFlags) {
  MemoryStore store;
  fillDistinct(4);
  progress::record(1, 3).win = true;
  progress::record(2, 2).active = true;
  progress::table().finish = true;
  progress::saveAll(store);
  // Reset empties the store only. A saveAll now would write the old values back, and a load would
  // keep them because missing keys leave memory alone, so wiping progress also takes the clearing
  // call below.
  progress::reset(store);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(progress::table().starsNumber, 4);
  EXPECT_EQ(progress::record(3, 10).stars, 4 + 10 + 29);

  progress::clearStoredValuesInMemory();
  const progress::Table& t = progress::table();
  EXPECT_EQ(t.starsNumber, 0);
  EXPECT_EQ(t.defineLevel, 0);
  for (const auto& r : t.rounds) {
    EXPECT_EQ(r.stars, 0);
    EXPECT_EQ(r.starBool[0] + r.starBool[1] + r.starBool[2], 0);
    // Won flags are cleared although they are never stored, or rounds would still count as won
    // after the wipe.
    EXPECT_FALSE(r.win);
  }
  // What is being played is not progress: the launched round and its finish stay.
  EXPECT_TRUE(progress::record(2, 2).active);
  EXPECT_TRUE(t.finish);
}

struct GameDataScene : Progress {
  ScriptRegistry reg;
  Log log;
  RecordingStore store;
  // Declared last so that it is destroyed first, while the registry, log and store it was given
  // still exist.
  std::unique_ptr<Engine> engine;
  void SetUp() override {
    // This override hides the base SetUp, so the table reset has to be called explicitly.
    Progress::SetUp();
    log.setEcho(false);
    // The scene text names the GameData type, so the scripts are registered before it is loaded.
    registerProgressScripts(reg);
    engine = std::make_unique<Engine>(reg, log);
    engine->setStore(&store);
    engine->setScene(
        loadSceneText(reg, ".", R"({"objects":[{"name":"Data","scripts":[{"type":"GameData"}]}]})", "t.json"));
  }
  void call(const char* method) {
    Script& s = *engine->scene().get(engine->scene().findPath("Data"))->scripts[0];
    engine->callMethod(s, method, std::nullopt);
  }
};

TEST_F(GameDataScene, SaveDataWritesTheStarTotalAlone) {
  MainMenuManager::starsNumber = 17;
  // A round value that saveAll would also write; its absence from the recorded writes shows that
  // SaveData leaves rounds out.
  progress::record(1, 1).stars = 3;
  call("SaveData");
  EXPECT_EQ(store.sets, std::vector<std::string>{"starnumber"});
  EXPECT_EQ(store.get("starnumber", 0), 17);
}

TEST_F(GameDataScene, LoadDataReadsTheStarTotalWithDefaultZeroAndLogsIt) {
  // First on an empty store (the total drops to 0, unlike the full load), then with a value.
  for (std::optional<int> stored : {std::optional<int>{}, std::optional<int>{12}}) {
    // Cleared on each pass so that the second cannot succeed on the first one's message.
    log.clear();
    MainMenuManager::starsNumber = 40;
    MainMenuManager::defineLevel = 6;
    // The store is shared by both passes and the key is never removed, so the empty case has to
    // run first.
    if (stored) store.set("starnumber", *stored);
    call("LoadData");
    EXPECT_EQ(MainMenuManager::starsNumber, stored.value_or(0));
    EXPECT_EQ(MainMenuManager::defineLevel, 6);
    EXPECT_TRUE(log.contains("The Game has been loaded"));
    EXPECT_EQ(log.errorCount(), 0u);
  }
}

}  // namespace
