// Progress survives the program being killed once a round is finished: the finish frame's
// save-all is committed at that frame's end, so neither a kill just after the summary line nor one
// right after the finish frame itself (before the run's closing commit or the exit) loses it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "app/game.hpp"
#include "app/headless_runner.hpp"
#include "program_runner.hpp"

namespace {

using apptest::TempDir;

struct Ended {
  std::string out;  // what the run wrote before it ended
  bool killed = false;
  int exitCode = -1;
};

enum class KillAt { AfterRoundEnd, AfterSummary };

// Plays round 1-1 headless with the autopilot in a forked child and SIGKILLs it at `when`, through
// the runner's hooks: nothing after that point (the closing commit, the store's close) happens.
Ended playAndKill(const std::filesystem::path& dataDir, KillAt when) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFd[0]);
    int code = 127;
    {
      RunOptions o;
      o.assetRoot = STARLANE_TEST_ASSETS;
      o.dataDir = dataDir;
      o.headless = true;
      o.roundLevel = 1;
      o.roundNumber = 1;
      o.autoplay = true;
      Game game(o);
      game.log().setEcho(false);
      std::string error;
      if (game.start(error)) {
        HeadlessHooks hooks;
        const auto die = [] { std::raise(SIGKILL); };
        if (when == KillAt::AfterRoundEnd) hooks.afterRoundEnd = [die](RoundResult) { die(); };
        if (when == KillAt::AfterSummary) hooks.afterSummary = die;
        struct ToPipe : std::stringbuf {
          int fd;
          explicit ToPipe(int f) : fd(f) {}
          int sync() override {
            const std::string text = str();
            if (!text.empty() && write(fd, text.data(), text.size()) < 0) return -1;
            str("");
            return 0;
          }
        } buf(pipeFd[1]);
        std::ostream pipeOut(&buf);
        code = runHeadless(game, pipeOut, hooks);
        pipeOut.flush();
      }
    }
    _exit(code);
  }
  close(pipeFd[1]);
  Ended e;
  char buf[256];
  for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) e.out.append(buf, static_cast<size_t>(n));
  close(pipeFd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  e.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return e;
}

// Every stored key and value; the store's journal left by the kill is read back by SQLite itself.
std::map<std::string, int> storedValues(const std::filesystem::path& db) {
  std::map<std::string, int> values;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return values;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT key, value FROM settings", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      values[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(h);
  return values;
}

// What the finish of round 1-1 with all three stars must have saved.
void expectFinishSaved(const std::filesystem::path& dataDir) {
  const auto v = storedValues(dataDir / "progress.db");
  ASSERT_EQ(v.size(), 122u) << "the save-all writes every key at once";
  EXPECT_EQ(v.at("StarsLevel1Round1"), 3);
  for (const char* flag : {"level1Round1StarBool1", "level1Round1StarBool2", "level1Round1StarBool3"})
    EXPECT_EQ(v.at(flag), 1) << flag;
  EXPECT_GE(v.at("Level"), 1);
  EXPECT_GE(v.at("starnumber"), 3);
}

// The summary line is written before the run's closing commit, so only the finish frame's own
// commit can have saved what it reports.
TEST(KillAfterFinish, KilledRightAfterTheSummaryLineKeepsTheFinish) {
  TempDir tmp;
  const Ended e = playAndKill(tmp.path, KillAt::AfterSummary);
  EXPECT_TRUE(e.killed) << "exit " << e.exitCode << ", output: " << e.out;
  EXPECT_NE(e.out.find("round 1-1: stars 3"), std::string::npos) << e.out;
  expectFinishSaved(tmp.path);
}

TEST(KillAfterFinish, KilledInsideTheFinishFrameKeepsTheFinish) {
  TempDir tmp;
  const Ended e = playAndKill(tmp.path, KillAt::AfterRoundEnd);
  EXPECT_TRUE(e.killed) << "exit " << e.exitCode << ", output: " << e.out;
  EXPECT_EQ(e.out.find("round 1-1: "), std::string::npos) << "the kill comes before the summary: " << e.out;
  expectFinishSaved(tmp.path);
}

}  // namespace
