// The program as a player or a script starts it: the first headless run leaves a progress file,
// bad arguments and missing scenes give their exit codes, a damaged save is set aside, and the
// autopilot and a recording of it end the test round the same way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "app/input_recording.hpp"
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

TEST(Program, WithoutDataDirTheProgressGoesToThePlatformsUserFolder) {
  TempDir tmp;
  const auto r = runProgram({"--headless", "--frames", "2"}, tmp.path,
                            {"XDG_DATA_HOME=" + (tmp / "xdg").string(), "HOME=" + (tmp / "home").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(tmp / "xdg/Starlane/Starlane/progress.db"));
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

TEST(Program, IndicesPastTheBuildListExitTwoAndMissingScenesExitOne) {
  TempDir tmp;
  // A build list of one scene whose file is missing: the indices are checked before any load.
  std::filesystem::create_directories(tmp / "assets");
  { std::ofstream(tmp / "assets/build.json") << R"({"scenes": ["scenes/gone.json"]})"; }
  const auto assets = (tmp / "assets").string();
  const auto data = (tmp / "d").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string mentions;
  } cases[] = {
      {{"--assets", assets, "--scene", "1"}, 2, "--scene 1"},
      {{"--assets", assets, "--round", "1-1"}, 2, "--round 1-1"},
      {{"--assets", assets, "--scene", "0"}, 1, "gone.json"},
      {{"--assets", assets}, 1, "gone.json"},
      {{"--assets", (tmp / "none").string()}, 1, (tmp / "none").string()},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--headless", "--frames", "1", "--data-dir", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = runProgram(args, tmp.path);
    EXPECT_EQ(r.code, c.code) << c.mentions << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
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
  { std::ofstream(rec) << "starlane-input 1\n1 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 0\n2 zz\n"; }
  const auto r = runProgram({"--headless", "--data-dir", (tmp / "d").string(), "--input", rec.string()}, tmp.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(rec.string() + ":3:"), std::string::npos) << r.err;
}

// The test round sits at build index 1 once its scene exists.
bool testRoundPresent() {
  if (!std::filesystem::exists(std::filesystem::path(STARLANE_TEST_ASSETS) / "scenes/test_round.json")) return false;
  return readBuildList(STARLANE_TEST_ASSETS).size() > 1;
}

TEST(Program, AutopilotFinishesReplayMatchesAndSteeringOffLoses) {
  if (!testRoundPresent()) GTEST_SKIP() << "the test round scene is not in the build yet";
  TempDir tmp;
  const auto rec = (tmp / "rec.txt").string();
  const auto played = runProgram(
      {"--headless", "--round", "1-1", "--autoplay", "--data-dir", (tmp / "a").string(), "--record", rec}, tmp.path);
  ASSERT_EQ(played.code, 0) << played.out << played.err;
  EXPECT_EQ(played.out.rfind("round 1-1: stars ", 0), 0u) << played.out;
  EXPECT_NE(played.out.find(", finish at frame "), std::string::npos) << played.out;

  const auto replayed =
      runProgram({"--headless", "--round", "1-1", "--input", rec, "--data-dir", (tmp / "b").string()}, tmp.path);
  EXPECT_EQ(replayed.code, played.code) << replayed.err;
  EXPECT_EQ(replayed.out, played.out);  // same stars, time, result and frame

  // The finish was saved: both data folders hold the same progress.
  EXPECT_GT(settingsRows(tmp / "a/progress.db"), 0);
  EXPECT_EQ(settingsRows(tmp / "a/progress.db"), settingsRows(tmp / "b/progress.db"));

  // The same run with the stick held hard right after the go press leaves the ground: lost.
  std::vector<RecordedFrame> frames = readRecording(rec);
  bool goPressed = false;
  std::ofstream off(tmp / "off.txt");
  off << kInputFileHeader << "\n";
  for (RecordedFrame& f : frames) {
    if (goPressed) f.deviceHorizontal = 1.0f;
    goPressed = goPressed || !f.presses.empty();
    off << formatRecordedFrame(f) << "\n";
  }
  off.close();
  ASSERT_TRUE(goPressed) << "the autopilot never pressed the go button";
  const auto lost = runProgram(
      {"--headless", "--round", "1-1", "--input", (tmp / "off.txt").string(), "--data-dir", (tmp / "c").string()},
      tmp.path);
  EXPECT_EQ(lost.code, 3) << lost.out << lost.err;
  EXPECT_NE(lost.out.find(", lost at frame "), std::string::npos) << lost.out;
}

// Runs one statement on the database; false when it fails.
bool execSql(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  const bool ok =
      sqlite3_open(db.c_str(), &h) == SQLITE_OK && sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(h);
  return ok;
}

int storedValue(const std::filesystem::path& db, const std::string& key) {
  sqlite3* h = nullptr;
  sqlite3_stmt* st = nullptr;
  int value = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(h, "SELECT value FROM settings WHERE key = ?", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return value;
}

TEST(Program, LaunchedRoundKeepsTheOtherRoundsSavedProgress) {
  if (!testRoundPresent()) GTEST_SKIP() << "the test round scene is not in the build yet";
  TempDir tmp;
  const auto data = tmp / "d";
  const auto db = data / "progress.db";
  ASSERT_EQ(runProgram({"--headless", "--frames", "1", "--data-dir", data.string()}, tmp.path).code, 0);
  ASSERT_TRUE(execSql(db,
                      "INSERT OR REPLACE INTO settings VALUES ('StarsLevel2Round5', 2), ('level2Round5StarBool2', 1),"
                      " ('starnumber', 2), ('Level', 15)"));
  // Straight into the round, as from its menu button: the finish's save-all writes every key, so
  // the saved progress must have been read first.
  const auto r = runProgram({"--headless", "--round", "1-1", "--autoplay", "--data-dir", data.string()}, tmp.path);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(storedValue(db, "StarsLevel2Round5"), 2);
  EXPECT_EQ(storedValue(db, "level2Round5StarBool2"), 1);
  EXPECT_EQ(storedValue(db, "Level"), 15);
  EXPECT_EQ(storedValue(db, "starnumber"), 2 + storedValue(db, "StarsLevel1Round1"));
}

TEST(Program, RoundsOutOfFramesExitFour) {
  if (!testRoundPresent()) GTEST_SKIP() << "the test round scene is not in the build yet";
  TempDir tmp;
  const auto r = runProgram(
      {"--headless", "--round", "1-1", "--autoplay", "--frames", "3", "--data-dir", (tmp / "d").string()}, tmp.path);
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.out.find("out of frames at frame 3"), std::string::npos) << r.out;
}

}  // namespace
