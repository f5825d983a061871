// Two copies of the game on one data folder: the one that holds the folder saves, the other shows
// the saved progress, saves nothing over it, says so and exits non-zero; no star or unlock that
// was saved is ever lost to the other copy.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <map>

#include "backends/sqlite/store_opener.hpp"
#include "program_runner.hpp"

namespace {

using apptest::runProgram;
using apptest::TempDir;

std::map<std::string, int> stored(const std::filesystem::path& db) {
  std::map<std::string, int> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT key, value FROM settings", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

std::vector<std::string> autoplay(const std::string& round, const std::filesystem::path& data) {
  return {"--headless", "--round", round, "--autoplay", "--data-dir", data.string()};
}

const char* const kInUse = "in use by another copy";

// Deterministic: this process holds the folder while a copy finishes a round in it.
TEST(TwoCopies, ACopyOnAHeldFolderFinishesButSavesNothingAndSaysSo) {
  TempDir tmp;
  const auto data = tmp / "data";
  Log log;
  log.setEcho(false);
  {
    StoreOpenResult holder = openProgressStore(data, log);
    ASSERT_TRUE(holder.persistent);
    holder.store->set("starnumber", 12);
    holder.store->set("Level", 4);
    holder.store->commit();
    const auto second = runProgram(autoplay("1-1", data), tmp.path);
    EXPECT_NE(second.out.find("finish"), std::string::npos) << second.out;
    EXPECT_NE(second.err.find(kInUse), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("could not be saved"), std::string::npos) << second.err;
    EXPECT_EQ(second.code, 1) << "unsaved progress fails the run";
    const auto now = stored(data / kProgressFileName);
    EXPECT_EQ(now.at("starnumber"), 12);
    EXPECT_EQ(now.at("Level"), 4);
    EXPECT_EQ(now.count("StarsLevel1Round1"), 0u);
  }
  // With the folder free again the same round saves on top of what was there.
  const auto again = runProgram(autoplay("1-1", data), tmp.path);
  EXPECT_EQ(again.code, 0) << again.err;
  const auto now = stored(data / kProgressFileName);
  EXPECT_EQ(now.at("starnumber"), 15);
  EXPECT_EQ(now.at("Level"), 4);
  EXPECT_EQ(now.at("StarsLevel1Round1"), 3);
}

// Two copies started together, a few times: whichever holds the folder saves its round; the other
// either ran after it (and saved too, on top) or ran beside it and said it saved nothing.
TEST(TwoCopies, TwoCopiesAtOnceNeverLoseASavedStarOrUnlock) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir tmp, a, b;
    const auto data = tmp / "data";
    auto first = std::async(std::launch::async, [&] { return runProgram(autoplay("2-1", data), a.path); });
    auto second = std::async(std::launch::async, [&] { return runProgram(autoplay("1-4", data), b.path); });
    const apptest::Run runs[] = {first.get(), second.get()};
    const char* const rounds[] = {"StarsLevel2Round1", "StarsLevel1Round4"};
    const int numbers[] = {11, 4};
    const auto now = stored(data / kProgressFileName);
    int savedStars = 0, highest = 0, savers = 0;
    for (int i = 0; i < 2; ++i) {
      const bool refused = runs[i].err.find(kInUse) != std::string::npos;
      if (refused) {
        EXPECT_EQ(runs[i].code, 1) << runs[i].err;
        // The other copy's save-all writes every key, this round's with the 0 it had.
        EXPECT_EQ(now.count(rounds[i]) ? now.at(rounds[i]) : 0, 0)
            << "a copy that said it saves nothing saved " << rounds[i];
        continue;
      }
      ++savers;
      EXPECT_EQ(runs[i].code, 0) << runs[i].err;
      ASSERT_EQ(now.count(rounds[i]), 1u) << rounds[i] << " was lost";
      EXPECT_EQ(now.at(rounds[i]), 3);
      savedStars += 3;
      highest = std::max(highest, numbers[i]);
    }
    EXPECT_GE(savers, 1);
    EXPECT_EQ(now.at("starnumber"), savedStars);
    EXPECT_EQ(now.at("Level"), highest);
  }
}

}  // namespace
