// The progress store against what lies around it: links and special files in place of the
// database, a log left by another database, a bad value among good ones, a second copy of the game
// on the same folder, damage met while saving, and a device that fills up during play.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include "backends/sqlite/guarded_store.hpp"
#include "backends/sqlite/store_opener.hpp"
#include "store/store_test_support.hpp"

namespace fs = std::filesystem;
using storetest::RawDb;
using storetest::TempDir;

namespace {

using Values = std::map<std::string, int32_t>;

Values entriesOf(const SettingsStore& store) {
  const auto e = store.entries();
  return {e.begin(), e.end()};
}

std::vector<fs::path> asideIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("progress.db.corrupt-", 0) == 0 &&
        e.path().filename().string().find("-wal") == std::string::npos &&
        e.path().filename().string().find("-shm") == std::string::npos)
      out.push_back(e.path());
  return out;
}

// A good store at `dir` holding `values`, closed cleanly.
void saveStore(const fs::path& dir, const Values& values) {
  Log log;
  log.setEcho(false);
  StoreOpenResult opened = openProgressStore(dir, log);
  for (const auto& [k, v] : values) opened.store->set(k, v);
  opened.store->commit();
}

class Guard : public ::testing::Test {
 protected:
  void SetUp() override { log.setEcho(false); }
  fs::path file() const { return dir / kProgressFileName; }
  TempDir dir;
  TempDir outside;
  Log log;
};

// Links are never followed and special files never opened: each is set aside as damaged and the
// game starts on a fresh plain file, leaving whatever a link pointed at untouched.
TEST_F(Guard, LinksAndSpecialFilesAreSetAsideNotFollowed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& outside)> make;
    const char* fault;
  };
  const Case cases[] = {
      {"LinkToAGoodStore",
       [](const fs::path& f, const fs::path& o) {
         saveStore(o, storetest::fullSet(1));
         fs::create_symlink(o / kProgressFileName, f);
       },
       "symbolic link"},
      {"LinkToAnEmptyFile",
       [](const fs::path& f, const fs::path& o) {
         storetest::writeBytes(o / "empty", "");
         fs::create_symlink(o / "empty", f);
       },
       "symbolic link"},
      {"LinkToAOneByteFile",
       [](const fs::path& f, const fs::path& o) {
         storetest::writeBytes(o / "one", "x");
         fs::create_symlink(o / "one", f);
       },
       "symbolic link"},
      {"DanglingLink", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o / "nothing", f); },
       "symbolic link"},
      {"OneByteFile", [](const fs::path& f, const fs::path&) { storetest::writeBytes(f, "x"); }, "too small"},
      {"Fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
      {"Folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }, "not a regular file"},
      {"LinkedLog",
       [](const fs::path& f, const fs::path& o) {
         saveStore(f.parent_path(), storetest::fullSet(2));
         storetest::writeBytes(o / "log", "");
         fs::create_symlink(o / "log", f.string() + "-wal");
       },
       "-wal is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir here, away;
    c.make(here / kProgressFileName, away.path);
    std::map<std::string, std::string> awayBefore;
    for (const auto& e : fs::directory_iterator(away.path))
      awayBefore[e.path().filename().string()] = storetest::readBytes(e.path());

    StoreOpenResult opened = openProgressStore(here.path, log);

    EXPECT_TRUE(opened.persistent);
    EXPECT_NE(opened.message.find(c.fault), std::string::npos) << opened.message;
    EXPECT_NE(opened.store->notice().find("set aside"), std::string::npos) << opened.store->notice();
    EXPECT_EQ(asideIn(here.path).size(), 1u);
    opened.store->set("starnumber", 4);
    opened.store->commit();
    opened.store.reset();
    // Nothing was made or changed beside a link's target.
    std::map<std::string, std::string> awayAfter;
    for (const auto& e : fs::directory_iterator(away.path))
      awayAfter[e.path().filename().string()] = storetest::readBytes(e.path());
    EXPECT_EQ(awayAfter, awayBefore);
    struct stat st {};
    ASSERT_EQ(lstat((here / kProgressFileName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    StoreOpenResult again = openProgressStore(here.path, log);
    EXPECT_EQ(again.message, "");
    EXPECT_EQ(again.store->get("starnumber", 0), 4);
  }
}

// A log copied from a live store, as a crash leaves it: `values` are in the log only.
void liveStoreWithLog(const fs::path& dir, const Values& closed, const Values& inLog, const fs::path& copyTo) {
  saveStore(dir, closed);
  Log log;
  log.setEcho(false);
  auto store = SqliteStore::open(dir / kProgressFileName, log);
  for (const auto& [k, v] : inLog) store->set(k, v);
  store->commit();
  fs::create_directories(copyTo);
  for (const char* suffix : {"", "-wal"})
    fs::copy_file(dir / (std::string(kProgressFileName) + suffix), copyTo / (std::string(kProgressFileName) + suffix),
                  fs::copy_options::overwrite_existing);
}

TEST_F(Guard, OwnLogAfterACrashIsReplayed) {
  const TempDir live;
  liveStoreWithLog(live.path, storetest::fullSet(1), storetest::fullSet(2), dir.path);
  StoreOpenResult opened = openProgressStore(dir.path, log);
  EXPECT_EQ(opened.message, "");
  EXPECT_EQ(entriesOf(*opened.store), storetest::fullSet(2));
}

TEST_F(Guard, LogOfAnotherDatabaseIsNotReplayed) {
  // Another store's crash log, left beside a good store that was closed cleanly.
  const TempDir other, crashed;
  liveStoreWithLog(other.path, storetest::fullSet(1), storetest::fullSet(2), crashed.path);
  saveStore(dir.path, storetest::fullSet(3));
  fs::copy_file(crashed / "progress.db-wal", file().string() + "-wal");

  SqliteStoreOptions options;
  options.salvageKeys = storetest::gameKeys();
  StoreOpenResult opened = openProgressStore(dir.path, log, options);

  EXPECT_NE(opened.message.find("written by another database"), std::string::npos) << opened.message;
  EXPECT_EQ(entriesOf(*opened.store), storetest::fullSet(3)) << "the database's own values, and none of the log's";
  EXPECT_NE(opened.store->notice().find("122 saved values recovered"), std::string::npos) << opened.store->notice();
  const auto aside = asideIn(dir.path);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::exists(aside[0].string() + "-wal")) << "the foreign log goes aside with its database";
  opened.store.reset();
  EXPECT_EQ(entriesOf(*openProgressStore(dir.path, log).store), storetest::fullSet(3));
}

TEST_F(Guard, OneBadValueAmongGoodOnesLeavesOnlyThatKeyAbsent) {
  saveStore(dir.path, storetest::fullSet(4));
  {
    RawDb raw(file());
    raw.exec("UPDATE settings SET value = 4294967296 WHERE key = 'Level'");
    raw.exec("UPDATE settings SET value = 'many' WHERE key = 'StarsLevel2Round3'");
  }
  StoreOpenResult opened = openProgressStore(dir.path, log);
  Values expected = storetest::fullSet(4);
  expected.erase("Level");
  expected.erase("StarsLevel2Round3");
  EXPECT_EQ(entriesOf(*opened.store), expected);
  EXPECT_EQ(opened.store->get("Level", -7), -7) << "the default applies";
  EXPECT_TRUE(asideIn(dir.path).empty());
  for (const std::string& text : {opened.message, opened.store->notice()}) {
    EXPECT_NE(text.find("\"Level\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"StarsLevel2Round3\""), std::string::npos) << text;
  }
  // The next save puts good values in their place.
  opened.store->set("Level", 5);
  opened.store->set("StarsLevel2Round3", 2);
  opened.store.reset();
  StoreOpenResult again = openProgressStore(dir.path, log);
  EXPECT_EQ(again.message, "");
  EXPECT_EQ(again.store->get("Level", 0), 5);
  EXPECT_EQ(again.store->get("StarsLevel2Round3", 0), 2);
}

TEST_F(Guard, SecondCopyOnTheFolderShowsTheSaveAndSavesNothing) {
  saveStore(dir.path, storetest::fullSet(5));
  StoreOpenResult first = openProgressStore(dir.path, log);
  ASSERT_TRUE(first.persistent);
  StoreOpenResult second = openProgressStore(dir.path, log);
  EXPECT_FALSE(second.persistent);
  EXPECT_NE(second.message.find("in use by another copy"), std::string::npos) << second.message;
  EXPECT_NE(second.store->notice().find("in use by another copy"), std::string::npos) << second.store->notice();
  EXPECT_EQ(entriesOf(*second.store), storetest::fullSet(5));
  EXPECT_TRUE(asideIn(dir.path).empty());

  second.store->set("starnumber", 99);
  second.store->commit();
  EXPECT_EQ(second.store->unsavedCount(), 1u);
  first.store->set("Level", 7);
  first.store->commit();
  EXPECT_EQ(first.store->unsavedCount(), 0u);
  second.store.reset();
  first.store.reset();

  // The lock goes with the first copy; the next copy owns the folder again.
  StoreOpenResult later = openProgressStore(dir.path, log);
  EXPECT_TRUE(later.persistent);
  EXPECT_EQ(later.store->get("Level", 0), 7);
  EXPECT_EQ(later.store->get("starnumber", 0), storetest::fullSet(5).at("starnumber"));
}

// The key index is wrecked on the device in the middle of play: the next save sets the file aside
// and writes all the progress held in memory to a fresh one, in the same commit.
TEST_F(Guard, DamageMetWhileSavingIsSetAsideAndTheProgressWrittenAfresh) {
  saveStore(dir.path, storetest::fullSet(6));
  StoreOpenResult opened = openProgressStore(dir.path, log);
  ASSERT_TRUE(opened.persistent);
  {
    RawDb raw(file());
    const auto root = raw.column("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_settings_1'");
    ASSERT_EQ(root.size(), 1u);
    const long page = std::stol(root[0]);
    const int fd = ::open(file().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string junk(4096, '\xA5');
    ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), (page - 1) * 4096), 4096);
    close(fd);
  }
  Values expected = storetest::fullSet(7);
  for (const auto& [k, v] : expected) opened.store->set(k, v);
  opened.store->commit();

  EXPECT_EQ(opened.store->unsavedCount(), 0u);
  EXPECT_EQ(asideIn(dir.path).size(), 1u);
  EXPECT_NE(opened.store->notice().find("Damaged"), std::string::npos) << opened.store->notice();
  EXPECT_TRUE(log.contains("found damaged while saving"));
  opened.store.reset();
  StoreOpenResult again = openProgressStore(dir.path, log);
  EXPECT_EQ(again.message, "");
  EXPECT_EQ(entriesOf(*again.store), expected);
}

// The device fills up during play (SQLite's page cap standing in for it): the save waits in memory,
// the player is told, what was saved before stays whole, and the save lands once there is room.
TEST_F(Guard, FullDeviceDuringPlayTellsThePlayerAndKeepsWhatWasSaved) {
  saveStore(dir.path, storetest::fullSet(8));
  StoreOpenResult opened = openProgressStore(dir.path, log);
  SqliteStore* sqlite = static_cast<GuardedStore&>(*opened.store).sqlite();
  ASSERT_NE(sqlite, nullptr);
  sqlite->setNoRoom(true);
  for (const auto& [k, v] : storetest::fullSet(9)) opened.store->set(k, v);
  for (int i = 0; i < 400; ++i) opened.store->set("extra-key-" + std::string(60, 'x') + std::to_string(i), i);
  opened.store->commit();
  opened.store->commit();

  EXPECT_EQ(opened.store->unsavedCount(), 522u);
  EXPECT_NE(opened.store->notice().find("Device full"), std::string::npos) << opened.store->notice();
  EXPECT_TRUE(asideIn(dir.path).empty()) << "a full device is no reason to set a file aside";
  {
    auto seen = SqliteStore::readSaved(file());
    EXPECT_EQ(Values(seen.begin(), seen.end()), storetest::fullSet(8));
  }
  sqlite->setNoRoom(false);
  opened.store->commit();
  EXPECT_EQ(opened.store->unsavedCount(), 0u);
  EXPECT_EQ(opened.store->notice(), "");
  opened.store.reset();
  EXPECT_EQ(openProgressStore(dir.path, log).store->get("Level", 0), storetest::fullSet(9).at("Level"));
}

}  // namespace
