// Progress survives the program being killed once a round is finished: the finish frame's
// save-all is committed at that frame's end, so neither a kill just after the summary line nor one
// inside the finish frame itself (before any later commit or the exit) loses it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using apptest::TempDir;

struct Ended {
  std::string out;     // standard output up to the summary line (or all of it)
  bool sawSummary = false;
  bool killed = false;  // ended by SIGKILL, from us or from itself
  int exitCode = -1;
};

// Runs the program headless on round 1-1 with the autopilot and SIGKILLs it as soon as the
// summary line arrives. `extraEnv` entries are NAME=value.
Ended playAndKill(const std::filesystem::path& dataDir, const std::vector<std::string>& extraEnv) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFd[1], STDOUT_FILENO);
    close(pipeFd[0]);
    close(pipeFd[1]);
    setenv("STARLANE_ASSETS", STARLANE_TEST_ASSETS, 1);
    for (const auto& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
    const std::string data = dataDir.string();
    const char* argv[] = {STARLANE_BINARY, "--headless", "--round", "1-1", "--autoplay", "--data-dir", data.c_str(), nullptr};
    execv(STARLANE_BINARY, const_cast<char* const*>(argv));
    _exit(127);
  }
  close(pipeFd[1]);
  Ended e;
  char buf[256];
  while (!e.sawSummary) {
    const ssize_t n = read(pipeFd[0], buf, sizeof buf);
    if (n <= 0) break;
    e.out.append(buf, static_cast<size_t>(n));
    const size_t at = e.out.find("round 1-1: ");
    e.sawSummary = at != std::string::npos && e.out.find('\n', at) != std::string::npos;
  }
  if (e.sawSummary) kill(pid, SIGKILL);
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

TEST(KillAfterFinish, KilledRightAfterTheSummaryLineKeepsTheFinish) {
  TempDir tmp;
  const Ended e = playAndKill(tmp.path, {});
  ASSERT_TRUE(e.sawSummary) << "output: " << e.out;
  EXPECT_NE(e.out.find("stars 3"), std::string::npos) << e.out;
  // The kill may land after a normal exit; either way nothing after the summary may be needed.
  EXPECT_TRUE(e.killed || e.exitCode == 0) << "exit " << e.exitCode;
  expectFinishSaved(tmp.path);
}

TEST(KillAfterFinish, KilledInsideTheFinishFrameKeepsTheFinish) {
  TempDir tmp;
  const Ended e = playAndKill(tmp.path, {"STARLANE_KILL_AFTER_FINISH=1"});
  EXPECT_TRUE(e.killed) << "exit " << e.exitCode << ", output: " << e.out;
  EXPECT_FALSE(e.sawSummary) << "the kill comes before the summary: " << e.out;
  expectFinishSaved(tmp.path);
}

}  // namespace
