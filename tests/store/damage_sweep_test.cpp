// Every byte of a real progress file damaged in turn, and the file cut at every length: each time
// the game opens it, saves a finished round and opens it again. No damaged file may open without a
// word, every one is set aside with a message, and the save after it must land and stay readable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "backends/sqlite/guarded_store.hpp"
#include "backends/sqlite/store_opener.hpp"
#include "store/store_test_support.hpp"

namespace fs = std::filesystem;
using storetest::RawDb;

namespace {

// A scratch folder on memory when the machine has one: the sweep commits thousands of times.
fs::path scratchRoot() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

struct SweepFigures {
  int cases = 0;
  int damaged = 0;         // SQLite's own full check rejects the file, or cannot open it
  int setAside = 0;        // the game set the file aside and said so
  int silentDamaged = 0;   // a damaged file opened without a word: must stay 0
  int takenForDevice = 0;  // a damaged file blamed on the device (runs on memory): must stay 0
  int asideWithoutMessage = 0;
  int saveFailed = 0;            // the save after the open did not land: must stay 0
  int reopenNotClean = 0;        // the reopen after that save was not clean or lost values: must stay 0
  int valueChangedSilently = 0;  // a sound file whose bytes now say another value: no check can see it
  std::vector<std::string> faults;
};

std::string describe(const SweepFigures& f) {
  return std::to_string(f.cases) + " cases, " + std::to_string(f.damaged) + " damaged, " + std::to_string(f.setAside) +
         " set aside; silent " + std::to_string(f.silentDamaged) + ", blamed on the device " +
         std::to_string(f.takenForDevice) + ", aside without message " + std::to_string(f.asideWithoutMessage) +
         ", save failed " + std::to_string(f.saveFailed) + ", reopen not clean " + std::to_string(f.reopenNotClean) +
         "; sound files with a changed value " + std::to_string(f.valueChangedSilently);
}

bool isAside(const fs::path& p) {
  static const std::regex name(R"(progress\.db\.corrupt-\d{8}-\d{6}(-\d+)?)");
  return std::regex_match(p.filename().string(), name);
}

// What SQLite itself makes of the file: "ok", or why not.
std::string sqliteVerdict(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string verdict;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    verdict = "cannot open";
  } else {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK) {
      verdict = sqlite3_errmsg(db);
    } else {
      const int rc = sqlite3_step(s);
      verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close_v2(db);
  return verdict;
}

class DamageSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    log.setEcho(false);
    log.setMaxKept(50);
    // A real store as the game leaves it: every key saved, closed cleanly.
    {
      StoreOpenResult opened = openProgressStore(make.path, log);
      for (const auto& [k, v] : storetest::fullSet(1)) opened.store->set(k, v);
      opened.store->commit();
    }
    good = storetest::readBytes(make / kProgressFileName);
    ASSERT_GE(good.size(), 4096u);
    ASSERT_FALSE(fs::exists(make / (std::string(kProgressFileName) + "-wal")));
  }

  // One case: `bytes` as the file, then open, a save-all of new values, and a reopen.
  void runCase(const std::string& bytes, const std::string& label, SweepFigures& f) {
    const testsupport::TempDir dir(scratchRoot().string() + "/starlane-sweep");
    (void)dir;
    const fs::path file = dir / kProgressFileName;
    storetest::writeBytes(file, bytes);
    ++f.cases;
    const std::string verdict = sqliteVerdict(file);
    const bool damaged = verdict != "ok";
    if (damaged) ++f.damaged;
    const auto note = [&](const std::string& what) {
      if (f.faults.size() < 20) f.faults.push_back(label + ": " + what + " (SQLite: " + verdict + ")");
    };

    log.clear();
    StoreOpenResult opened = openProgressStore(dir.path, log, options());
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) aside += isAside(e.path());
    if (aside > 0) ++f.setAside;
    if (aside > 0 && opened.message.empty()) ++f.asideWithoutMessage, note("set aside without a message");
    if (damaged && !opened.persistent) ++f.takenForDevice, note("blamed on the device: " + opened.message);
    if (damaged && aside == 0 && opened.persistent) ++f.silentDamaged, note("opened silently");
    if (!damaged && aside == 0) {
      const auto e = opened.store->entries();
      if (std::map<std::string, int32_t>(e.begin(), e.end()) != storetest::fullSet(1)) ++f.valueChangedSilently;
    }

    // A finished round: every key written, committed at the end of the frame.
    const auto next = storetest::fullSet(2);
    for (const auto& [k, v] : next) opened.store->set(k, v);
    opened.store->commit();
    if (opened.store->unsavedCount() != 0 || !opened.persistent) ++f.saveFailed, note("the save did not land");
    opened.store.reset();

    log.clear();
    StoreOpenResult again = openProgressStore(dir.path, log, options());
    const auto e = again.store->entries();
    if (!again.message.empty() || !again.persistent || std::map<std::string, int32_t>(e.begin(), e.end()) != next)
      ++f.reopenNotClean, note("reopen: " + (again.message.empty() ? "values differ" : again.message));
  }

  void expectClean(const SweepFigures& f) {
    std::string faults;
    for (const auto& line : f.faults) faults += line + "\n";
    EXPECT_EQ(f.silentDamaged, 0) << faults;
    EXPECT_EQ(f.takenForDevice, 0) << faults;
    EXPECT_EQ(f.asideWithoutMessage, 0) << faults;
    EXPECT_EQ(f.saveFailed, 0) << faults;
    EXPECT_EQ(f.reopenNotClean, 0) << faults;
    EXPECT_GT(f.damaged, 0);
    RecordProperty("figures", describe(f));
    std::printf("%s\n", describe(f).c_str());
  }

  // Every 16th offset in the suite (the full sweep takes about two minutes: damage_sweep.sh runs
  // it with STARLANE_SWEEP_STEP=1).
  static size_t step() {
    const char* s = std::getenv("STARLANE_SWEEP_STEP");
    return s && std::atoi(s) > 0 ? size_t(std::atoi(s)) : 16;
  }

  static SqliteStoreOptions options() {
    SqliteStoreOptions o;
    o.salvageKeys = storetest::gameKeys();
    return o;
  }

  testsupport::TempDir make;
  Log log;
  std::string good;
};

TEST_F(DamageSweep, EveryByteFlipped) {
  SweepFigures f;
  for (size_t i = 0; i < good.size(); i += step()) {
    std::string bytes = good;
    bytes[i] = char(~uint8_t(bytes[i]));
    runCase(bytes, "byte " + std::to_string(i), f);
  }
  expectClean(f);
}

TEST_F(DamageSweep, CutAtEveryLength) {
  SweepFigures f;
  for (size_t n = 1; n < good.size(); n += step()) runCase(good.substr(0, n), "cut to " + std::to_string(n), f);
  expectClean(f);
}

}  // namespace
