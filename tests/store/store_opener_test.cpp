// Opening the progress store at start-up from bad files and bad devices: a clear message naming
// the file and the fault, a bad file set aside whole with its companions, an unusable one left
// alone while the game runs on memory, and nothing saved lost either way.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "backends/sqlite/guarded_store.hpp"
#include "backends/sqlite/store_opener.hpp"
#include "store/store_test_support.hpp"

namespace fs = std::filesystem;
using storetest::RawDb;
using storetest::TempDir;

namespace {

const char* const kParts[] = {"", "-wal", "-shm"};

// The size and a hash of the database and its log, by suffix: enough to see that not one saved
// byte changed, and short enough to read in a failure. The -shm file holds no saved data (SQLite
// rebuilds it from the log on every open), so only its presence counts.
std::map<std::string, std::string> snapshot(const fs::path& file) {
  std::map<std::string, std::string> parts;
  for (const char* suffix : kParts) {
    const fs::path p = file.string() + suffix;
    if (!fs::exists(p)) continue;
    const std::string bytes = storetest::readBytes(p);
    parts[suffix] = std::string(suffix) == "-shm" ? "present"
                                                  : std::to_string(bytes.size()) + " bytes, hash " +
                                                        std::to_string(std::hash<std::string>{}(bytes));
  }
  return parts;
}

// True when every part in `before` is still there as it was; SQLite may add an empty log and
// an index beside a file it only read.
bool keptAsItWas(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  for (const auto& [suffix, what] : before) {
    const auto it = after.find(suffix);
    if (it == after.end() || it->second != what) return false;
  }
  const auto wal = after.find("-wal");
  return before.count("-wal") || wal == after.end() || wal->second.rfind("0 bytes", 0) == 0;
}

// The set-aside databases in `dir` (companions not included).
std::vector<fs::path> asideFiles(const fs::path& dir) {
  static const std::regex name(R"(progress\.db\.corrupt-\d{8}-\d{6}(-\d+)?)");
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (std::regex_match(e.path().filename().string(), name)) found.push_back(e.path());
  return found;
}

// A good database of many pages, cut to half its length.
void writeTruncated(const fs::path& file) {
  {
    RawDb raw(file);
    raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    raw.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO settings SELECT 'key' || i, i FROM n");
  }
  fs::resize_file(file, fs::file_size(file) / 2);
}

// A good store holding every game key at `generation`, closed.
void saveGood(const fs::path& file, int64_t generation) {
  Log log;
  log.setEcho(false);
  auto store = SqliteStore::open(file, log);
  for (const auto& [key, value] : storetest::fullSet(generation)) store->set(key, value);
}

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string b(n, '\0');
  for (auto& c : b) c = char(rng());
  return b;
}

struct BadFile {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* fault;        // what the message must say is wrong
  size_t minRecovered = 0;  // saved values that must still read
};
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class BadFileTest : public ::testing::TestWithParam<BadFile> {
 protected:
  void SetUp() override { log.setEcho(false); }
  TempDir dir;
  Log log;
};

TEST_P(BadFileTest, IsSetAsideWholeAndTheGameStartsAfresh) {
  const fs::path file = dir / kProgressFileName;
  GetParam().make(file);
  const auto before = snapshot(file);
  ASSERT_FALSE(before.empty());

  StoreOpenResult opened = openProgressStore(dir.path, log);

  EXPECT_TRUE(opened.persistent);
  // Whatever still read was carried over, and the player is told how much.
  const auto entries = opened.store->entries();
  const size_t recovered = entries.size();
  EXPECT_GE(recovered, GetParam().minRecovered);
  for (const auto& [key, value] : entries) EXPECT_EQ(key, "key" + std::to_string(value)) << "salvaged wrongly";
  EXPECT_NE(opened.store->notice().find(std::to_string(recovered) + " saved value"), std::string::npos)
      << opened.store->notice();
  EXPECT_NE(opened.message.find(file.string()), std::string::npos) << opened.message;
  EXPECT_NE(opened.message.find(GetParam().fault), std::string::npos) << opened.message;
  const auto aside = asideFiles(dir.path);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(opened.message.find(aside[0].filename().string()), std::string::npos) << opened.message;
  EXPECT_EQ(snapshot(aside[0]), before) << "the file and its companions must move together, unchanged";

  // The fresh store works and keeps what is saved in it.
  opened.store->set("starnumber", 3);
  opened.store.reset();
  EXPECT_EQ(SqliteStore::open(file, log)->get("starnumber", 0), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFile{"RandomBytes", [](const fs::path& f) { storetest::writeBytes(f, randomBytes(8192, 1)); },
                "not a database"},
        BadFile{"RandomBytesWithCompanions",
                [](const fs::path& f) {
                  storetest::writeBytes(f, randomBytes(4096, 2));
                  storetest::writeBytes(f.string() + "-wal", randomBytes(5000, 3));
                  storetest::writeBytes(f.string() + "-shm", randomBytes(32768, 4));
                },
                "not a database"},
        BadFile{"Truncated", writeTruncated, "malformed", 1000},
        BadFile{"NoSettingsTable",
                [](const fs::path& f) { RawDb(f).exec("CREATE TABLE scores(name TEXT, points INTEGER)"); },
                "no settings table"},
        BadFile{"WrongColumns",
                [](const fs::path& f) { RawDb(f).exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)"); },
                "wrong columns"}),
    [](const auto& info) { return std::string(info.param.name); });

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override { log.setEcho(false); }
  fs::path file() const { return dir / kProgressFileName; }
  std::map<std::string, int32_t> entriesOf(const SettingsStore& store) {
    const auto e = store.entries();
    return {e.begin(), e.end()};
  }
  TempDir dir;
  Log log;
};

TEST_F(OpenerTest, GoodAndEmptyFilesOpenWithoutAMessage) {
  StoreOpenResult fresh = openProgressStore(dir / "new" / "folder", log);
  EXPECT_TRUE(fresh.persistent);
  EXPECT_EQ(fresh.message, "");
  EXPECT_TRUE(fs::exists(dir / "new" / "folder" / kProgressFileName));

  storetest::writeBytes(file(), "");  // an empty file is an empty database, not a bad one
  EXPECT_EQ(openProgressStore(dir.path, log).message, "");
  saveGood(file(), 4);
  StoreOpenResult good = openProgressStore(dir.path, log);
  EXPECT_EQ(good.message, "");
  EXPECT_EQ(entriesOf(*good.store), storetest::fullSet(4));
  EXPECT_TRUE(asideFiles(dir.path).empty());
  EXPECT_EQ(log.errorCount(), 0u);
}

// A bad file behind a file's own row in the log only: the log must go aside with it, or the row is lost.
TEST_F(OpenerTest, BadRowHeldOnlyInTheLogGoesAsideWithIt) {
  const TempDir live;
  {
    RawDb raw(live / kProgressFileName);
    raw.exec("PRAGMA journal_mode=WAL");
    raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    raw.exec("PRAGMA wal_autocheckpoint=0");
    raw.exec("DROP TABLE settings");
    raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT)");
    raw.exec("INSERT INTO settings VALUES('starnumber', 'lots')");
    // Copied while the connection is open, as a crash would leave them.
    for (const char* suffix : kParts)
      fs::copy_file(live / (std::string(kProgressFileName) + suffix), file().string() + suffix);
  }
  StoreOpenResult opened = openProgressStore(dir.path, log);
  EXPECT_NE(opened.message.find("wrong columns"), std::string::npos) << opened.message;
  const auto aside = asideFiles(dir.path);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::exists(aside[0].string() + "-wal"));
  EXPECT_EQ(RawDb(aside[0]).column("SELECT value FROM settings"), std::vector<std::string>{"lots"});
}

TEST_F(OpenerTest, SecondBadFileInTheSameMomentGetsItsOwnName) {
  storetest::writeBytes(file(), randomBytes(4096, 5));
  openProgressStore(dir.path, log);
  storetest::writeBytes(file(), randomBytes(4096, 6));
  openProgressStore(dir.path, log);
  const auto aside = asideFiles(dir.path);
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_NE(storetest::readBytes(aside[0]), storetest::readBytes(aside[1]));
}

// Files that are sound but cannot be written stay where they are; the game runs on memory.
struct Unusable {
  const char* name;
  std::function<void(const fs::path&)> arrange;
  SqliteStoreOptions options;
  const char* fault;
  std::map<std::string, int32_t> shown;  // what the game runs on: the saved values it could read
};

SqliteStoreOptions readOnlyDevice() {
  SqliteStoreOptions o;
  o.readOnly = true;
  return o;
}

SqliteStoreOptions fullDevice() {
  SqliteStoreOptions o;
  o.noRoom = true;
  return o;
}

TEST_F(OpenerTest, UnusableStoresAreLeftAloneAndTheGameRunsOnMemory) {
  const Unusable cases[] = {
      {"ReadOnly", [](const fs::path& f) { saveGood(f, 6); }, readOnlyDevice(), "read-only", storetest::fullSet(6)},
      {"ReadOnlyAndMissing", [](const fs::path&) {}, readOnlyDevice(), "unable to open", {}},
      {"NoRoomForANewFile", [](const fs::path&) {}, fullDevice(), "full", {}},
      // A newer game's values may mean other things: not shown.
      {"NewerSchema",
       [](const fs::path& f) {
         saveGood(f, 7);
         RawDb(f).exec("PRAGMA user_version=2");
       },
       {},
       "newer version",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir here;
    const fs::path file = here / kProgressFileName;
    c.arrange(file);
    const auto before = snapshot(file);

    StoreOpenResult opened = openProgressStore(here.path, log, c.options);

    EXPECT_FALSE(opened.persistent);
    EXPECT_FALSE(opened.store->persistent());
    EXPECT_NE(opened.message.find("Progress cannot be saved"), std::string::npos) << opened.message;
    EXPECT_NE(opened.message.find(file.string()), std::string::npos) << opened.message;
    EXPECT_NE(opened.message.find(c.fault), std::string::npos) << opened.message;
    EXPECT_TRUE(asideFiles(here.path).empty());
    EXPECT_EQ(entriesOf(*opened.store), c.shown);
    opened.store->set("starnumber", 1);
    opened.store->commit();
    opened.store.reset();
    EXPECT_TRUE(keptAsItWas(before, snapshot(file))) << "nothing saved on the device may change";
  }
}

TEST_F(OpenerTest, DataFolderThatCannotBeCreatedRunsOnMemory) {
  storetest::writeBytes(dir / "plain-file", "x");
  StoreOpenResult opened = openProgressStore(dir / "plain-file" / "data", log);
  EXPECT_FALSE(opened.persistent);
  EXPECT_NE(opened.message.find((dir / "plain-file" / "data").string()), std::string::npos) << opened.message;
  EXPECT_NE(opened.message.find("cannot be created"), std::string::npos) << opened.message;
}

// The real thing, where the machine allows a mount namespace: a read-only mount (file modes do not
// stop root) and a tiny tmpfs that runs out of room.
TEST_F(OpenerTest, ReadOnlyMountShowsTheSaveAndLeavesItAlone) {
  // A folder name with characters that mean something in a file: URI.
  const fs::path data = dir / "data ?#%41";
  const fs::path file = data / kProgressFileName;
  fs::create_directories(data);
  saveGood(file, 8);
  const auto before = snapshot(file);
  const auto report = storetest::inMountNamespace([&]() -> std::string {
    if (!storetest::bindReadOnly(data)) return "bind mount refused";
    if (FILE* f = fopen((data / "probe").c_str(), "w")) {
      fclose(f);
      return "the mount is not read-only";
    }
    Log childLog;
    childLog.setEcho(false);
    StoreOpenResult opened = openProgressStore(data, childLog);
    if (opened.persistent) return "a read-only folder opened as persistent";
    if (opened.message.find("Progress cannot be saved") == std::string::npos ||
        opened.message.find(file.string()) == std::string::npos)
      return "message: " + opened.message;
    const auto shown = opened.store->entries();
    if (std::map<std::string, int32_t>(shown.begin(), shown.end()) != storetest::fullSet(8))
      return "the saved progress is not shown (" + std::to_string(shown.size()) +
             " values): " + childLog.entries().back().text;
    return "";
  });
  if (!report) GTEST_SKIP() << "no mount namespace on this machine";
  EXPECT_EQ(*report, "");
  EXPECT_TRUE(keptAsItWas(before, snapshot(file)));
  EXPECT_TRUE(asideFiles(data).empty());
}

TEST_F(OpenerTest, FullTmpfsAtStartAndDuringPlay) {
  const auto report = storetest::inMountNamespace([&]() -> std::string {
    if (!storetest::mountTmpfs(dir.path, 256 * 1024)) return "tmpfs mount refused";
    Log childLog;
    childLog.setEcho(false);
    // Full before the first start: no file can be made, the game runs on memory.
    const fs::path filler = storetest::fillDevice(dir.path);
    StoreOpenResult opened = openProgressStore(dir.path, childLog);
    if (opened.persistent || opened.message.find("Progress cannot be saved") == std::string::npos)
      return "full at start: " + opened.message;
    opened.store.reset();
    fs::remove(filler);
    for (const char* suffix : kParts) fs::remove(file().string() + suffix);

    // Full in the middle of play: the save stays buffered and lands once there is room.
    opened = openProgressStore(dir.path, childLog);
    if (!opened.persistent) return "with room: " + opened.message;
    auto* store = static_cast<GuardedStore&>(*opened.store).sqlite();
    for (const auto& [key, value] : storetest::fullSet(1)) store->set(key, value);
    store->commit();
    const fs::path filler2 = storetest::fillDevice(dir.path);
    std::vector<std::string> extra;
    for (int i = 0; i < 300; ++i) extra.push_back(std::string(100, 'k') + std::to_string(i));
    for (const auto& [key, value] : storetest::fullSet(2)) store->set(key, value);
    for (const auto& key : extra) store->set(key, 1);
    store->commit();
    if (!store->lastCommitFailed()) return "a commit on a full device succeeded";
    if (store->pendingCount() != 122 + extra.size()) return "changes lost from the buffer";
    if (!childLog.contains("full")) return "no full-disk message in the log";
    {
      Log l;
      l.setEcho(false);
      auto seen = SqliteStore::open(file(), l)->entries();
      if (std::map<std::string, int32_t>(seen.begin(), seen.end()) != storetest::fullSet(1))
        return "the earlier save is not whole after the failed commit";
    }
    fs::remove(filler2);
    store->commit();
    if (store->lastCommitFailed()) return "commit still failing with room";
    opened.store.reset();
    Log l;
    l.setEcho(false);
    auto reopened = SqliteStore::open(file(), l);
    if (reopened->get("Level", 0) != storetest::fullSet(2).at("Level") || reopened->get(extra.back(), 0) != 1)
      return "the buffered save did not land";
    return "";
  });
  if (!report) GTEST_SKIP() << "no mount namespace on this machine";
  EXPECT_EQ(*report, "");
}

}  // namespace
