// The program as a player or a script starts it: the first headless run leaves a progress file,
// bad arguments and missing scenes give their exit codes, a damaged save is set aside, and the
// autopilot and a recording of it end the test round the same way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "platform/scene_loader.hpp"
#include "program_runner.hpp"

namespace {

using apptest::runProgram;
using apptest::TempDir;

// Rows of the settings table, or -1 when the file has no such table.
int settingsRows(const std::filesystem::path& db) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  int rows = -1;
  if (sqlite3_prepare_v2(h, "SELECT count(*) FROM settings", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    rows = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

TEST(Program, HeadlessFramesLeaveAProgressFileInANewDataFolder) {
  TempDir tmp;
  const auto data = tmp / "nested/data";
  const auto r = runProgram({"--headless", "--frames", "5", "--data-dir", data.string()}, tmp.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(data / "progress.db"));
  EXPECT_GE(settingsRows(data / "progress.db"), 0);
}

TEST(Program, HelpVersionAndBadArguments) {
  TempDir tmp;
  const auto help = runProgram({"--help"}, tmp.path);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--round L-R"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--data-dir DIR"), std::string::npos);

  const auto version = runProgram({"--version"}, tmp.path);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "starlane " STARLANE_VERSION "\n");

  const auto bad = runProgram({"--headless", "--size", "50x50"}, tmp.path);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--size: '50x50'"), std::string::npos) << bad.err;
}

TEST(Program, IndicesPastTheBuildListExitTwoAndMissingAssetsExitOne) {
  TempDir tmp;
  const auto scenes = readBuildList(STARLANE_TEST_ASSETS).size();
  const auto data = (tmp / "d").string();
  const auto scene = runProgram({"--headless", "--frames", "1", "--data-dir", data, "--scene", std::to_string(scenes)}, tmp.path);
  EXPECT_EQ(scene.code, 2);
  EXPECT_NE(scene.err.find("--scene " + std::to_string(scenes)), std::string::npos) << scene.err;
  if (scenes <= 30) {
    const auto round = runProgram({"--headless", "--frames", "1", "--data-dir", data, "--round", "3-10"}, tmp.path);
    EXPECT_EQ(round.code, 2);
    EXPECT_NE(round.err.find("--round 3-10"), std::string::npos) << round.err;
  }
  const auto assets = runProgram({"--headless", "--frames", "1", "--data-dir", data, "--assets", (tmp / "none").string()}, tmp.path);
  EXPECT_EQ(assets.code, 1);
  EXPECT_NE(assets.err.find((tmp / "none").string()), std::string::npos) << assets.err;
}

TEST(Program, DamagedSaveIsSetAsideAndTheGameStillRuns) {
  TempDir tmp;
  const auto data = tmp / "data";
  std::filesystem::create_directories(data);
  { std::ofstream(data / "progress.db") << std::string(4096, 'x'); }
  const auto r = runProgram({"--headless", "--frames", "3", "--data-dir", data.string()}, tmp.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("starlane: Saved progress could not be read"), std::string::npos) << r.err;
  bool asideFound = false;
  for (const auto& e : std::filesystem::directory_iterator(data))
    if (e.path().filename().string().rfind("progress.db.corrupt-", 0) == 0) asideFound = true;
  EXPECT_TRUE(asideFound);
  EXPECT_GE(settingsRows(data / "progress.db"), 0);  // a fresh, usable store in its place
}

TEST(Program, BadRecordingIsRefusedNamingFileAndLine) {
  TempDir tmp;
  const auto rec = tmp / "in.txt";
  { std::ofstream(rec) << "starlane-input 1\n1 0.0166666675 0 0 0 0 0 P 0 B 0\n2 zz\n"; }
  const auto r = runProgram({"--headless", "--data-dir", (tmp / "d").string(), "--input", rec.string()}, tmp.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(rec.string() + ":3:"), std::string::npos) << r.err;
}

// The test round sits at build index 1 once its scene exists.
bool testRoundPresent() {
  if (!std::filesystem::exists(std::filesystem::path(STARLANE_TEST_ASSETS) / "scenes/test_round.json")) return false;
  return readBuildList(STARLANE_TEST_ASSETS).size() > 1;
}

TEST(Program, AutopilotFinishesTheTestRoundAndItsRecordingReplaysExactly) {
  if (!testRoundPresent()) GTEST_SKIP() << "the test round scene is not in the build yet";
  TempDir tmp;
  const auto rec = (tmp / "rec.txt").string();
  const auto played = runProgram({"--headless", "--round", "1-1", "--autoplay", "--data-dir", (tmp / "a").string(),
                                  "--record", rec}, tmp.path);
  ASSERT_EQ(played.code, 0) << played.out << played.err;
  EXPECT_EQ(played.out.rfind("round 1-1: stars ", 0), 0u) << played.out;
  EXPECT_NE(played.out.find(", finish at frame "), std::string::npos) << played.out;

  const auto replayed = runProgram({"--headless", "--round", "1-1", "--input", rec, "--data-dir", (tmp / "b").string()}, tmp.path);
  EXPECT_EQ(replayed.code, played.code) << replayed.err;
  EXPECT_EQ(replayed.out, played.out);  // same stars, time, result and frame

  // The finish was saved: both data folders hold the same progress.
  EXPECT_GT(settingsRows(tmp / "a/progress.db"), 0);
  EXPECT_EQ(settingsRows(tmp / "a/progress.db"), settingsRows(tmp / "b/progress.db"));
}

TEST(Program, RoundsOutOfFramesExitFour) {
  if (!testRoundPresent()) GTEST_SKIP() << "the test round scene is not in the build yet";
  TempDir tmp;
  const auto r = runProgram({"--headless", "--round", "1-1", "--autoplay", "--frames", "3", "--data-dir",
                             (tmp / "d").string()}, tmp.path);
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.out.find("out of frames at frame 3"), std::string::npos) << r.out;
}

}  // namespace
